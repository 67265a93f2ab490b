/*
 * Enforces per-user access rules on translated batches in two stages. admitBatch checks every
 * statement's facts before anything runs, then swaps each password digest for a slow hash.
 * admitRow runs inside the request's transaction and looks up client ownership in the database.
 * Writes pass refusedChange first, then own-row, public-query and client-row rules that bind only
 * non-administrators.
 */
#include "guard.h"

#include "common/password_hash.h"
#include "schema/sql_text.h"
#include "table_rights.h"
#include "tsql/lexer.h"

namespace qm {

namespace {

using tsql::equalsIgnoreCase;

Error refused(std::string text) { return Error{std::move(text), wire::ErrorCode::Rights}; }

// Accepts only decimal digits after trimming spaces (not tabs), at most 18 of them, so v*10 never
// overflows int64. " 42 " gives 42; "-1", "4a" or an empty optional gives nullopt.
std::optional<std::int64_t> wholeNumber(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string_view s = *text;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The value an INSERT gives `column`, when it is a literal.
const std::optional<std::string> *valueOf(const StatementFacts &facts, std::string_view column) {
    // Pairs columns with values by position, stopping at the shorter list. A column that is not
    // inserted gives nullptr; an empty optional means the value has no text.
    for (std::size_t i = 0; i < facts.columns.size() && i < facts.values.size(); ++i)
        if (equalsIgnoreCase(facts.columns[i], column))
            return &facts.values[i];
    return nullptr;
}

// Rows that name the user who made them: a user who is no administrator adds
// them only in his own name.
struct OwnRow {
    std::string_view table;
    std::string_view column;
};
constexpr OwnRow kOwnRows[] = {
    {"Client", "UUID"}, {"ClientFav", "SUID"}, {"xSql", "UUID"}, {"xLog", "UUID"}, {"SMsLog", "UUID"},
};

// Rows that belong to a client: added only to clients the user may change.
constexpr std::string_view kClientRows[] = {"ClientLink", "ClientRec", "ClientSale", "ClientShare"};

bool isClientRow(const std::string &table) {
    for (auto t : kClientRows)
        if (equalsIgnoreCase(t, table))
            return true;
    return false;
}

const std::string kNotOwner = "非管理员只能修改删除本人所属的客户 (only the owner changes a client)";

Result<void> admitWrite(const Principal &who, const StatementFacts &facts) {
    // A password write needs both the literal password and the index of the parameter that will
    // get its hash, and an UPDATE must name one row by ID. Updating only that one column on one's
    // own row returns here, before refusedChange, so it needs no table right.
    if (facts.writesSecret) {
        if (!facts.password || !facts.passwordParam)
            return refused("密码只能写为 HashBytes('md5','密码') (a password is written only as "
                           "HashBytes('md5','...'))");
        if (facts.verb == Verb::Update && !facts.keyId)
            return refused("密码一次只能修改一个用户 (a password changes for one user, WHERE ID=n)");
        // Every user changes his own password, and nothing else with it.
        if (facts.verb == Verb::Update && *facts.keyId == who.id && facts.columns.size() == 1)
            return {};
    }
    if (auto why = refusedChange(who, facts))
        return refused(*why);
    if (who.isAdmin || facts.verb != Verb::Insert)
        return {};
    for (const auto &own : kOwnRows) {
        if (!equalsIgnoreCase(own.table, facts.table))
            continue;
        const auto *value = valueOf(facts, own.column);
        if (!value || wholeNumber(*value) != who.id)
            return refused("只能以本人的名义新增 " + facts.table + " (rows of " + facts.table +
                           " are added in the user's own name: " + std::string(own.column) + "=" +
                           std::to_string(who.id) + ")");
    }
    // A right below zero means no public queries. IsPub may then be absent or literal 0. A
    // non-literal value gives nullopt, which differs from 0, so it is refused too.
    if (equalsIgnoreCase(facts.table, "xSql") && who.rights(kPublicQueries) < 0) {
        const auto *isPub = valueOf(facts, "IsPub");
        if (isPub && wholeNumber(*isPub) != 0)
            return refused("没有权限: 需要权限 \"公共查询定义\" (only \"公共查询定义\" saves a public query)");
    }
    // isUse 2 lifts the owner rule, the same test that sets RowScope::ownerRule. Here only a
    // literal CID is required; whether the client belongs to the user is checked by admitRow
    // against the database.
    if (isClientRow(facts.table) && who.isUse != 2) {
        const auto *cid = valueOf(facts, "CID");
        if (!cid || !wholeNumber(*cid))
            return refused(kNotOwner);
    }
    return {};
}

} // namespace

// Administrators get a default-constructed scope. Others read All when isSearchAll, else
// Department when isSearchOrg, else Own; fewClients applies only below All.
RowScope rowScopeOf(const Principal &who) {
    RowScope scope;
    if (who.isAdmin)
        return scope;
    scope.userId = who.id;
    scope.orgId = who.orgId;
    scope.searchRoleId = who.searchRoleId;
    scope.reads = who.isSearchAll ? RowScope::Reads::All
                  : who.isSearchOrg ? RowScope::Reads::Department
                                    : RowScope::Reads::Own;
    scope.fewClients = scope.reads != RowScope::Reads::All && who.fewClients;
    scope.ownerRule = who.isUse != 2;
    scope.transferVisible = who.rights(kTransfer) >= 0;
    scope.selfRows = true;
    return scope;
}

// Names findProcedure does not know are admitted. A conversion right of 0 is refused as well as a
// negative one.
Result<void> admitProcedure(const Principal &who, std::string_view name) {
    const ProcedureName *p = findProcedure(name);
    if (p && p->opensSession)
        return refused("PP_Login 只能单独调用 (PP_Login is called on its own)");
    if (p && (p->id == ProcedureId::OrgStats || p->id == ProcedureId::UserStats) &&
        who.rights(kConversion) <= 0)
        return refused("没有权限: 需要权限 \"客户转化率\" (no right to the conversion statistics)");
    return {};
}

// The first pass refuses the whole batch at the first failing statement. A read operation (GetSql,
// GetValue, GetProc) may hold only SELECTs and calls. The second pass uses items[i] as the
// Statement that facts[i] describes, and passwordParam as an index into its params.
Result<void> admitBatch(const Principal &who, wire::Operation operation, Batch &batch) {
    const bool reads = operation == wire::Operation::GetSql || operation == wire::Operation::GetValue ||
                       operation == wire::Operation::GetProc;
    for (std::size_t i = 0; i < batch.facts.size(); ++i) {
        const StatementFacts &facts = batch.facts[i];
        if (facts.readsSecret)
            return refused("密码不能读取 (the password digest UserInfo.Pwd is never read)");
        if (facts.verb == Verb::Call) {
            if (auto r = admitProcedure(who, facts.table); !r)
                return r;
            continue;
        }
        if (facts.verb == Verb::Select)
            continue;
        if (reads)
            return refused("读取调用不能修改数据 (a read call cannot change data)");
        if (auto r = admitWrite(who, facts); !r)
            return r;
    }
    // Only what every check let through is hashed: each hash costs real time.
    for (std::size_t i = 0; i < batch.facts.size(); ++i) {
        const StatementFacts &facts = batch.facts[i];
        if (!facts.writesSecret)
            continue;
        auto &statement = std::get<Statement>(batch.items[i]);
        const std::string hash = hashPassword(*facts.password);
        if (hash.empty())
            return Error{"out of memory hashing a password", wire::ErrorCode::Internal};
        statement.params.at(*facts.passwordParam) = wire::Bytes(hash.begin(), hash.end());
    }
    return {};
}

// The client must exist and be owned by the user or by kSharedOwnerId. A database error is passed
// up, and a COUNT that is not an int64 or is 0 is refused. Example: CID 17 owned by user 5 passes
// for user 5 and fails for user 6.
Result<void> admitRow(Connection &c, const Principal &who, const StatementFacts &facts) {
    if (facts.verb != Verb::Insert || who.isAdmin || who.isUse == 2 || !isClientRow(facts.table))
        return {};
    const auto *cid = valueOf(facts, "CID");
    const auto id = cid ? wholeNumber(*cid) : std::nullopt;
    if (!id)
        return refused(kNotOwner);
    auto owned = c.scalar(schema::statement(
        c.dialect(), "SELECT COUNT(*) FROM Client WHERE ID = ?1 AND (UUID = ?2 OR UUID = ?3)",
        {*id, who.id, kSharedOwnerId}));
    if (!owned)
        return owned.error();
    const auto *n = std::get_if<std::int64_t>(&*owned);
    if (!n || *n == 0)
        return refused(kNotOwner);
    return {};
}

// True as soon as any statement other than a SELECT or a call touches UserInfo, xRoleFunc or
// xRole, in any letter case.
bool changesPrincipals(const Batch &batch) {
    for (const auto &f : batch.facts)
        if (f.verb != Verb::Select && f.verb != Verb::Call &&
            (equalsIgnoreCase(f.table, "UserInfo") || equalsIgnoreCase(f.table, "xRoleFunc") ||
             equalsIgnoreCase(f.table, "xRole")))
            return true;
    return false;
}

} // namespace qm
