// Row limits and statement facts. The limits are Transact-SQL predicates
// parsed once per statement shape and grafted into the tree: a read of a
// client table becomes a read of a derived table holding only the visible
// rows, and a change gets one more condition. The user's ids are literals of
// their own, bound like the text's literals, so every user of a scope shares
// one translation.

#include "access.h"

#include <array>
#include <set>
#include <string_view>

#include "lexer.h"
#include "parser.h"

namespace qm::tsql {

namespace {

// How a row of client data names its client.
enum class Keyed {
    None,
    Client,     // the Client table: ID is the client, UUID the owner
    ClientView, // the client views: ID, UUID and the owner's OrgID
    Detail,     // contacts, follow-ups, sales, shares, favourites, transfers: CID
};

struct ClientData {
    std::string_view name;
    Keyed keyed;
};

constexpr std::array kClientData = {
    ClientData{"Client", Keyed::Client},          ClientData{"vClient", Keyed::ClientView},
    ClientData{"vClientLink", Keyed::ClientView}, ClientData{"vClientRec", Keyed::ClientView},
    ClientData{"vClientSale", Keyed::ClientView}, ClientData{"vClientShare", Keyed::ClientView},
    ClientData{"vClientFav", Keyed::ClientView},  ClientData{"ClientLink", Keyed::Detail},
    ClientData{"ClientRec", Keyed::Detail},       ClientData{"ClientSale", Keyed::Detail},
    ClientData{"ClientShare", Keyed::Detail},     ClientData{"ClientFav", Keyed::Detail},
    ClientData{"ClientChg", Keyed::Detail},
};

Keyed keyedOf(std::string_view name) {
    for (const auto &t : kClientData)
        if (equalsIgnoreCase(t.name, name))
            return t.keyed;
    return Keyed::None;
}

const std::string_view *catalogueName(std::string_view name) {
    for (const auto &t : kClientData)
        if (equalsIgnoreCase(t.name, name))
            return &t.name;
    return nullptr;
}

// Rows of their own: the column that names the user they belong to.
struct SelfRows {
    std::string_view table;
    std::string_view column;
};
constexpr std::array kSelfRows = {SelfRows{"ClientFav", "SUID"}, SelfRows{"xSql", "UUID"}};

// Lookups that must see across users, answered as the client needs them and
// no further: the contact number check (an id, found by equal numbers) and
// the provinces and cities in use.
struct OpenLookup {
    std::string_view table;
    std::vector<std::string_view> results;
    std::vector<std::string_view> conditions;
    bool equalityOnly;
};

const std::vector<OpenLookup> &openLookups() {
    static const std::vector<OpenLookup> lookups = {
        {"ClientLink", {"ID"}, {"ID", "Tel", "Fax", "Phone", "HomeTel", "QQ"}, true},
        {"Client", {"Province", "City"}, {"Province", "City"}, false},
    };
    return lookups;
}

// Placeholders of the predicate texts and the literal slot each one takes.
constexpr std::string_view kUser = "1000001";
constexpr std::string_view kOrg = "1000002";
constexpr std::string_view kSearchRole = "1000003";
constexpr std::string_view kShared = "1000004";
constexpr std::array kPlaceholders = {kUser, kOrg, kSearchRole, kShared};

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts)
        out += p;
    return out;
}

// The keys of the clients a user sees, as one sub-select.
std::string visibleKeys(const RowScope &scope) {
    const std::string shared = cat({"SELECT CID FROM ClientShare WHERE UUID=", kUser});
    if (scope.reads == RowScope::Reads::Department)
        return cat({"SELECT ID FROM Client WHERE UUID IN (SELECT ID FROM UserInfo WHERE OrgID=", kOrg,
                    ") UNION ALL ", shared});
    return cat({"SELECT ID FROM Client WHERE UUID=", kUser,
                " UNION ALL SELECT ID FROM Client WHERE UUID IN (SELECT UUID FROM xSRoleD WHERE SRoleID=",
                kSearchRole, ") UNION ALL ", shared});
}

// The clients a user sees, as a condition on a row with ID and UUID (and
// OrgID on the views).
//
// A list of the first rows in some order is read one of two ways: walking an
// index in that order and keeping the visible rows, which reads about
// 1000 * N / V rows to fill a screen of 1,000 when the user sees V of N
// clients, or starting from the V keys of his clients. The planners can't
// tell V from the condition (an OR of sub-selects) and walk the index: 1 to
// 2 s at a million clients for a user who sees none. So for a user who sees
// few (V * V < 1000 * N, decided by the service), the condition also names
// the keys, which the statement then works out first; the condition itself
// still decides, so the rows are the same.
//
// With `rowTable`, the row's share is looked up by the share's key: the same
// rows (ID is a key, never null), but PostgreSQL hashed the user's shares for
// "ID IN (SELECT CID ...)" and charged that to every row it looked up, so it
// read every client rather than walk a list's order to its first rows
// (follow-ups of a month at a million clients: 360 -> 110 ms). Only for lists
// of first rows: a count with a look-up per row can't run in parallel (72 ->
// 120 ms). The screens' own copy of the condition stays as they wrote it.
std::string visibleClients(const RowScope &scope, Keyed keyed, std::string_view rowTable = {}) {
    const std::string shared =
        rowTable.empty() ? cat({"ID IN (SELECT CID FROM ClientShare WHERE UUID=", kUser, ")"})
                         : cat({"EXISTS (SELECT CID FROM ClientShare WHERE UUID=", kUser, " AND CID=", rowTable, ".ID)"});
    std::string condition;
    if (scope.reads == RowScope::Reads::Department)
        condition = keyed == Keyed::ClientView
                        ? cat({"(OrgID=", kOrg, " OR ", shared, ")"})
                        : cat({"(UUID IN (SELECT ID FROM UserInfo WHERE OrgID=", kOrg, ") OR ", shared, ")"});
    else
        condition = cat({"(UUID=", kUser, " OR UUID IN (SELECT UUID FROM xSRoleD WHERE SRoleID=", kSearchRole,
                         ") OR ", shared, ")"});
    if (!scope.fewClients)
        return condition;
    return "(" + condition + " AND ID IN (" + visibleKeys(scope) + "))";
}

std::string ofClients(Keyed keyed, const std::string &clientCondition) {
    if (keyed == Keyed::Detail)
        return "CID IN (SELECT ID FROM Client WHERE " + clientCondition + ")";
    return clientCondition;
}

// `firstRows`: the rows feed a list of the first rows in an order, walked
// row by row, where each row's share is best looked up by its key; a whole
// set (a count) is best read with the shares hashed, in parallel.
std::string visibleRows(const RowScope &scope, Keyed keyed, std::string_view table, bool firstRows) {
    if (keyed == Keyed::Detail)
        return ofClients(keyed, visibleClients(scope, Keyed::Client, firstRows ? "Client" : ""));
    return visibleClients(scope, keyed, firstRows ? table : "");
}

std::string ownedRows(Keyed keyed) {
    return ofClients(keyed, cat({"(UUID=", kUser, " OR UUID=", kShared, ")"}));
}

// ---- a walk over the mutable tree ----------------------------------------

struct Graft {
    virtual ~Graft() = default;
    // A table named in a FROM of `owner` (never a derived table).
    virtual wire::Result<void> table(Select &owner, TableRef &ref) = 0;

    wire::Result<void> select(Select &s) {
        for (auto &ref : s.from) {
            if (ref.derived) {
                if (auto r = select(*ref.derived); !r)
                    return r;
            } else if (auto r = table(s, ref); !r) {
                return r;
            }
            if (ref.on)
                if (auto r = expr(*ref.on); !r)
                    return r;
        }
        for (auto &item : s.items)
            if (item.expr)
                if (auto r = expr(*item.expr); !r)
                    return r;
        for (Expr *e : {s.where.get(), s.having.get()})
            if (e)
                if (auto r = expr(*e); !r)
                    return r;
        for (auto &g : s.groupBy)
            if (auto r = expr(*g); !r)
                return r;
        for (auto &o : s.orderBy)
            if (auto r = expr(*o.expr); !r)
                return r;
        if (s.unionNext)
            return select(*s.unionNext);
        return {};
    }

    wire::Result<void> expr(Expr &e) {
        // Long AND / OR chains nest to the left: walk their spine without recursion.
        Expr *node = &e;
        while (node->kind == ExprKind::Binary && node->args.size() == 2 &&
               (node->op == "AND" || node->op == "OR")) {
            if (auto r = expr(*node->args[1]); !r)
                return r;
            node = node->args[0].get();
        }
        for (auto &a : node->args)
            if (auto r = expr(*a); !r)
                return r;
        if (node->subquery)
            return select(*node->subquery);
        return {};
    }
};

// Renumbers the placeholders of a parsed predicate into the scope's literals.
void renumber(Expr &e, std::size_t base, const RowScope &scope);

void renumber(Select &s, std::size_t base, const RowScope &scope) {
    for (auto &ref : s.from) {
        if (ref.derived)
            renumber(*ref.derived, base, scope);
        if (ref.on)
            renumber(*ref.on, base, scope);
    }
    for (auto &item : s.items)
        if (item.expr)
            renumber(*item.expr, base, scope);
    if (s.where)
        renumber(*s.where, base, scope);
    if (s.unionNext)
        renumber(*s.unionNext, base, scope);
}

void renumber(Expr &e, std::size_t base, const RowScope &scope) {
    if (e.kind == ExprKind::Literal) {
        const auto values = scopeLiterals(scope);
        for (std::size_t i = 0; i < kPlaceholders.size(); ++i)
            if (e.text == kPlaceholders[i]) {
                e.literalIndex = base + i;
                e.text = values[i].text;
            }
    }
    for (auto &a : e.args)
        renumber(*a, base, scope);
    if (e.subquery)
        renumber(*e.subquery, base, scope);
}

// The keys' IN of a visibility condition: its only sub-select with a UNION.
void markFewKeys(Expr &e) {
    if (e.kind == ExprKind::InSelect && e.subquery && e.subquery->unionNext)
        e.fewKeys = true;
    for (auto &a : e.args)
        markFewKeys(*a);
}

// "SELECT * FROM table WHERE condition", parsed, its placeholders renumbered.
wire::Result<std::unique_ptr<Select>> rowsOf(std::string_view table, const std::string &condition,
                                             std::size_t base, const RowScope &scope) {
    auto parsed = parseText(cat({"SELECT * FROM ", table, " WHERE ", condition}));
    if (!parsed)
        return parsed.error();
    auto select = std::make_unique<Select>(std::move(std::get<Select>(parsed->statements.front())));
    renumber(*select, base, scope);
    if (scope.fewClients && (*select).where)
        markFewKeys(*(*select).where);
    return select;
}

wire::Result<ExprPtr> conditionOf(std::string_view table, const std::string &condition, std::size_t base,
                                  const RowScope &scope) {
    auto select = rowsOf(table, condition, base, scope);
    if (!select)
        return select.error();
    return std::move((*select)->where);
}

ExprPtr both(ExprPtr a, ExprPtr b) {
    if (!a)
        return b;
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Binary;
    e->op = "AND";
    e->offset = a->offset;
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
}

bool named(const std::vector<std::string_view> &names, const std::string &name) {
    for (auto n : names)
        if (equalsIgnoreCase(n, name))
            return true;
    return false;
}

// Only columns of `allowed` anywhere in `e`, and no sub-select.
bool onlyColumns(const Expr &e, const std::vector<std::string_view> &allowed) {
    if (e.subquery || e.kind == ExprKind::CountStar)
        return false;
    if (e.kind == ExprKind::Column && !named(allowed, e.text))
        return false;
    for (const auto &a : e.args)
        if (!onlyColumns(*a, allowed))
            return false;
    return true;
}

// column = literal and column <> literal, joined by AND and OR.
bool equalities(const Expr &e, const std::vector<std::string_view> &allowed) {
    if (e.kind != ExprKind::Binary || e.args.size() != 2)
        return false;
    if (e.op == "AND" || e.op == "OR")
        return equalities(*e.args[0], allowed) && equalities(*e.args[1], allowed);
    if (e.op != "=" && e.op != "<>")
        return false;
    const Expr *column = e.args[0].get(), *value = e.args[1].get();
    if (column->kind != ExprKind::Column)
        std::swap(column, value);
    return column->kind == ExprKind::Column && named(allowed, column->text) &&
           value->kind == ExprKind::Literal;
}

bool isOpenLookup(const Select &s, const TableRef &ref) {
    if (s.from.size() != 1 || s.unionNext || !s.groupBy.empty() || s.having)
        return false;
    for (const auto &lookup : openLookups()) {
        if (!equalsIgnoreCase(lookup.table, ref.name))
            continue;
        std::vector<std::string_view> ordered = lookup.results;
        for (const auto &item : s.items) {
            if (item.star || !item.expr || item.expr->kind != ExprKind::Column ||
                !named(lookup.results, item.expr->text))
                return false;
            if (!item.alias.empty())
                ordered.push_back(item.alias);
        }
        for (const auto &o : s.orderBy)
            if (!onlyColumns(*o.expr, ordered))
                return false;
        if (!s.where)
            return true;
        return lookup.equalityOnly ? equalities(*s.where, lookup.conditions)
                                   : onlyColumns(*s.where, lookup.conditions);
    }
    return false;
}

// A condition that no row can make fail: LIKEs of a column with a text
// pattern, a column equal (or not) to a text, a key equal to a number, under
// ANDs and ORs. Run on rows the user may not see, a condition that could fail
// on some of them (a conversion, a division) would tell by its error what
// they hold.
bool cannotFail(const Expr &e) {
    if (e.kind == ExprKind::Binary && e.args.size() == 2 && (e.op == "AND" || e.op == "OR"))
        return cannotFail(*e.args[0]) && cannotFail(*e.args[1]);
    if (e.args.size() != 2 || e.args[0]->kind != ExprKind::Column || e.args[1]->kind != ExprKind::Literal)
        return false;
    const Expr &column = *e.args[0], &literal = *e.args[1];
    if (e.kind == ExprKind::Like)
        return literal.literalKind == LiteralKind::String;
    if (e.kind != ExprKind::Binary || (e.op != "=" && e.op != "<>"))
        return false;
    if (literal.literalKind == LiteralKind::String)
        return true; // a text column compares as text; a number column converts the literal once
    return literal.literalKind == LiteralKind::Number &&
           named({"ID", "CID", "UUID", "SUID"}, column.text); // whole-number keys: no conversion
}

// "SELECT CID FROM ClientLink WHERE ...", "SELECT ID FROM vClientLink WHERE ...": the clients
// that rows of one client table name, as a set and nothing else of the rows.
bool isClientKeys(const Select &s) {
    if (s.from.size() != 1 || s.from[0].derived || s.hasTop || s.unionNext || !s.groupBy.empty() || s.having ||
        !s.orderBy.empty() || s.items.size() != 1)
        return false;
    const TableRef &ref = s.from[0];
    const Keyed keyed = keyedOf(ref.name);
    const Expr *item = s.items[0].expr.get();
    if (keyed == Keyed::None || !item || item->kind != ExprKind::Column)
        return false;
    const std::string_view key = keyed == Keyed::Detail ? "CID" : "ID";
    return equalsIgnoreCase(item->text, key) &&
           (item->qualifier.empty() || equalsIgnoreCase(item->qualifier, ref.alias.empty() ? ref.name : ref.alias)) &&
           (!s.where || cannotFail(*s.where));
}

// `column` names the client of the one table `owner` reads.
bool isClientIdOf(const Expr &column, const Select &owner) {
    if (column.kind != ExprKind::Column || !equalsIgnoreCase(column.text, "ID") || owner.from.size() != 1)
        return false;
    const TableRef &ref = owner.from[0];
    const Keyed keyed = keyedOf(ref.name);
    return (keyed == Keyed::Client || keyed == Keyed::ClientView) &&
           (column.qualifier.empty() || equalsIgnoreCase(column.qualifier, ref.alias.empty() ? ref.name : ref.alias));
}

class ReadLimits final : public Graft {
public:
    ReadLimits(const RowScope &scope, std::size_t base) : m_scope(scope), m_base(base) {}

    wire::Result<void> table(Select &owner, TableRef &ref) override {
        const Keyed keyed = keyedOf(ref.name);
        if (keyed == Keyed::None || isOpenLookup(owner, ref) || m_clientKeys.contains(&owner))
            return {};
        const std::string_view table = *catalogueName(ref.name);
        const bool firstRows = owner.hasTop && !owner.orderBy.empty();
        auto rows = rowsOf(table, visibleRows(m_scope, keyed, table, firstRows), m_base, m_scope);
        if (!rows)
            return rows.error();
        if (ref.alias.empty())
            ref.alias = ref.name;
        ref.derived = std::move(*rows);
        if (owner.where)
            noteClientKeys(*owner.where, owner);
        return {};
    }

private:
    // "ID IN (SELECT CID FROM ClientLink WHERE ...)" on clients already
    // limited to the visible ones holds for the same rows whether the
    // sub-select is limited too or not: a visible client is in the set
    // exactly when rows naming it pass the sub-select's condition, and the
    // rows naming a visible client are all visible. So the IN tells nothing
    // of other clients' rows. The screens' visibility limit (shares) and
    // their contact and phone searches are such terms; limiting them once
    // more made both engines work out the visible clients twice. A TOP, an
    // ORDER BY or a GROUP BY would let other clients' rows decide, and a
    // condition that can fail would tell of them by its error, so those stay
    // limited; so does anything the sub-select reads further. Only
    // terms that the WHERE's ANDs and ORs reach: a NOT IN would differ on a
    // row without a client (a null among the keys).
    void noteClientKeys(const Expr &where, const Select &owner) {
        std::vector<const Expr *> pending = {&where};
        while (!pending.empty()) {
            const Expr *e = pending.back();
            pending.pop_back();
            if (e->kind == ExprKind::Binary && e->args.size() == 2 && (e->op == "AND" || e->op == "OR")) {
                pending.push_back(e->args[0].get());
                pending.push_back(e->args[1].get());
            } else if (e->kind == ExprKind::InSelect && !e->negated && e->subquery &&
                       isClientIdOf(*e->args[0], owner) && isClientKeys(*e->subquery)) {
                m_clientKeys.insert(e->subquery.get());
            }
        }
    }

    const RowScope &m_scope;
    std::size_t m_base;
    std::set<const Select *> m_clientKeys;
};

// The condition a change of `table` gets, empty when none.
std::string changeLimit(const RowScope &scope, std::string_view table, bool setsOwner) {
    for (const auto &self : kSelfRows)
        if (scope.selfRows && equalsIgnoreCase(self.table, table))
            return cat({self.column, "=", kUser});
    const Keyed keyed = keyedOf(table);
    if (!scope.ownerRule || keyed == Keyed::None || keyed == Keyed::ClientView ||
        equalsIgnoreCase(table, "ClientFav"))
        return {};
    if (keyed == Keyed::Client && setsOwner && scope.transferVisible)
        return visibleClients(scope, Keyed::Client);
    return ownedRows(keyed);
}

wire::Result<void> limitChange(ExprPtr &where, const std::string &table, bool setsOwner,
                               const RowScope &scope, std::size_t base) {
    const std::string condition = changeLimit(scope, table, setsOwner);
    if (condition.empty())
        return {};
    const std::string_view *name = catalogueName(table);
    auto limit = conditionOf(name ? *name : std::string_view(table), condition, base, scope);
    if (!limit)
        return limit.error();
    where = both(std::move(where), std::move(*limit));
    return {};
}

// ---- facts ----------------------------------------------------------------

bool isUserTable(const TableInfo *t) { return t && !t->isView && equalsIgnoreCase(t->name, "UserInfo"); }

// Reads of UserInfo.Pwd anywhere in an analysed statement.
class SecretReads {
public:
    struct Source {
        std::string exposed;
        const TableInfo *table = nullptr;
    };

    bool found = false;

    void select(const Select &s) {
        m_frames.emplace_back();
        for (const auto &ref : s.from) {
            if (ref.derived)
                select(*ref.derived);
            m_frames.back().push_back({ref.alias.empty() ? ref.resolvedName : ref.alias,
                                       ref.derived ? nullptr : ref.table});
        }
        for (const auto &ref : s.from)
            if (ref.on)
                expr(*ref.on);
        for (const auto &item : s.items) {
            if (item.star) {
                for (const auto &src : m_frames.back())
                    if ((item.starQualifier.empty() || equalsIgnoreCase(src.exposed, item.starQualifier)) &&
                        isUserTable(src.table))
                        found = true;
            } else {
                expr(*item.expr);
            }
        }
        for (const Expr *e : {s.where.get(), s.having.get()})
            if (e)
                expr(*e);
        for (const auto &g : s.groupBy)
            expr(*g);
        for (const auto &o : s.orderBy)
            expr(*o.expr);
        m_frames.pop_back();
        if (s.unionNext)
            select(*s.unionNext);
    }

    void expr(const Expr &e) {
        const Expr *node = &e;
        while (node->kind == ExprKind::Binary && node->args.size() == 2 &&
               (node->op == "AND" || node->op == "OR")) {
            expr(*node->args[1]);
            node = node->args[0].get();
        }
        if (node->kind == ExprKind::Column && !node->resolvedToAlias &&
            equalsIgnoreCase(node->resolvedName, "Pwd") && isUserTable(tableOf(node->resolvedSource)))
            found = true;
        for (const auto &a : node->args)
            expr(*a);
        if (node->subquery)
            select(*node->subquery);
    }

    // The frame of an UPDATE's or DELETE's target.
    void target(const std::string &name, const TableInfo *table) { m_frames.push_back({{name, table}}); }
    void add(const std::string &name, const TableInfo *table) { m_frames.back().push_back({name, table}); }

private:
    const TableInfo *tableOf(const std::string &exposed) const {
        for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame)
            for (const auto &src : *frame)
                if (equalsIgnoreCase(src.exposed, exposed))
                    return src.table;
        return nullptr;
    }

    std::vector<std::vector<Source>> m_frames;
};

// HashBytes('md5', 'literal'): the literal's index.
std::optional<std::size_t> hashedLiteral(const Expr &e) {
    if (e.kind != ExprKind::Function || !equalsIgnoreCase(e.text, "HASHBYTES") || e.args.size() != 2)
        return std::nullopt;
    const Expr &algorithm = *e.args[0], &text = *e.args[1];
    if (algorithm.kind != ExprKind::Literal || !equalsIgnoreCase(algorithm.text, "md5") ||
        text.kind != ExprKind::Literal || text.literalKind == LiteralKind::Number)
        return std::nullopt;
    return text.literalIndex;
}

// WHERE ID = <number>.
std::optional<std::size_t> keyLiteral(const Expr *where) {
    if (!where || where->kind != ExprKind::Binary || where->op != "=" || where->args.size() != 2)
        return std::nullopt;
    const Expr &column = *where->args[0], &value = *where->args[1];
    if (column.kind != ExprKind::Column || !equalsIgnoreCase(column.resolvedName, "ID") ||
        value.kind != ExprKind::Literal || value.literalKind != LiteralKind::Number)
        return std::nullopt;
    return value.literalIndex;
}

void passwordWrite(FactsTemplate &f, const Expr *value, const StatementTemplate *emitted) {
    f.writesSecret = true;
    if (!value)
        return;
    f.passwordLiteral = hashedLiteral(*value);
    if (!f.passwordLiteral || !emitted)
        return;
    for (std::size_t i = 0; i < emitted->params.size(); ++i) {
        const ParamSlot &slot = emitted->params[i];
        if (slot.literal == *f.passwordLiteral &&
            (slot.conversion == Conversion::Md5Gbk || slot.conversion == Conversion::Md5Utf16))
            f.passwordParam = i;
    }
}

} // namespace

std::vector<LiteralValue> scopeLiterals(const RowScope &scope) {
    auto number = [](std::int64_t v) { return LiteralValue{TokenKind::Number, 0, std::to_string(v)}; };
    return {number(scope.userId), number(scope.orgId), number(scope.searchRoleId), number(kSharedOwnerId)};
}

std::string scopeKey(const RowScope &scope) {
    if (scope.unrestricted())
        return {};
    std::string key = "\x1e";
    key += static_cast<char>('0' + static_cast<int>(scope.reads));
    key += scope.ownerRule ? 'o' : '-';
    key += scope.transferVisible ? 't' : '-';
    key += scope.selfRows ? 's' : '-';
    key += scope.fewClients ? 'f' : '-';
    return key;
}

wire::Result<void> limitRows(Script &script, const RowScope &scope) {
    if (scope.unrestricted())
        return {};
    const std::size_t base = script.literalCount;
    ReadLimits reads(scope, base);
    const bool limitReads = scope.reads != RowScope::Reads::All;
    auto readsOf = [&](auto visit) -> wire::Result<void> { return limitReads ? visit() : wire::Result<void>{}; };
    for (auto &statement : script.statements) {
        wire::Result<void> r;
        if (auto *s = std::get_if<Select>(&statement)) {
            r = readsOf([&] { return reads.select(*s); });
        } else if (auto *ins = std::get_if<Insert>(&statement)) {
            r = readsOf([&]() -> wire::Result<void> {
                for (auto &row : ins->rows)
                    for (auto &v : row)
                        if (auto e = reads.expr(*v); !e)
                            return e;
                return ins->select ? reads.select(*ins->select) : wire::Result<void>{};
            });
        } else if (auto *up = std::get_if<Update>(&statement)) {
            r = readsOf([&]() -> wire::Result<void> {
                Select none; // a FROM of UPDATE is never an open lookup
                for (auto &ref : up->from)
                    if (auto e = ref.derived ? reads.select(*ref.derived) : reads.table(none, ref); !e)
                        return e;
                for (auto &set : up->sets)
                    if (auto e = reads.expr(*set.value); !e)
                        return e;
                return up->where ? reads.expr(*up->where) : wire::Result<void>{};
            });
            bool setsOwner = false;
            for (const auto &set : up->sets)
                setsOwner = setsOwner || equalsIgnoreCase(set.column, "UUID");
            if (r)
                r = limitChange(up->where, up->table, setsOwner, scope, base);
        } else if (auto *del = std::get_if<Delete>(&statement)) {
            r = readsOf([&] { return del->where ? reads.expr(*del->where) : wire::Result<void>{}; });
            if (r)
                r = limitChange(del->where, del->table, false, scope, base);
        }
        if (!r)
            return r;
    }
    script.literalCount = base + kPlaceholders.size();
    return {};
}

FactsTemplate readFacts(const StatementNode &statement, const StatementTemplate *emitted) {
    FactsTemplate f;
    SecretReads secret;
    if (const auto *s = std::get_if<Select>(&statement)) {
        f.verb = Verb::Select;
        secret.select(*s);
    } else if (const auto *ins = std::get_if<Insert>(&statement)) {
        f.verb = Verb::Insert;
        f.table = ins->resolvedTable;
        f.columns = ins->resolvedColumns;
        if (ins->rows.size() == 1) {
            for (const auto &v : ins->rows.front())
                f.values.push_back(v->kind == ExprKind::Literal ? std::optional(v->literalIndex) : std::nullopt);
        } else {
            f.values.assign(f.columns.size(), std::nullopt);
        }
        for (const auto &row : ins->rows)
            for (const auto &v : row)
                secret.expr(*v);
        if (ins->select)
            secret.select(*ins->select);
        if (isUserTable(ins->target))
            for (std::size_t i = 0; i < f.columns.size(); ++i)
                if (equalsIgnoreCase(f.columns[i], "Pwd"))
                    passwordWrite(f, ins->rows.size() == 1 ? ins->rows.front()[i].get() : nullptr, emitted);
    } else if (const auto *up = std::get_if<Update>(&statement)) {
        f.verb = Verb::Update;
        f.table = up->resolvedTable;
        secret.target(up->resolvedTable, up->target);
        for (const auto &ref : up->from) {
            if (ref.derived)
                secret.select(*ref.derived);
            secret.add(ref.alias.empty() ? ref.resolvedName : ref.alias, ref.derived ? nullptr : ref.table);
        }
        for (const auto &set : up->sets) {
            f.columns.push_back(set.resolvedColumn);
            if (isUserTable(up->target) && equalsIgnoreCase(set.resolvedColumn, "Pwd"))
                passwordWrite(f, set.value.get(), emitted);
            // The digest's own HashBytes reads no column; anything else is checked.
            secret.expr(*set.value);
        }
        if (up->where)
            secret.expr(*up->where);
        f.keyLiteral = keyLiteral(up->where.get());
    } else if (const auto *del = std::get_if<Delete>(&statement)) {
        f.verb = Verb::Delete;
        f.table = del->resolvedTable;
        secret.target(del->resolvedTable, del->target);
        if (del->where)
            secret.expr(*del->where);
        f.keyLiteral = keyLiteral(del->where.get());
    } else if (const auto *call = std::get_if<ProcCallStmt>(&statement)) {
        f.verb = Verb::Call;
        f.table = call->resolvedName.empty() ? call->name : call->resolvedName;
    }
    f.readsSecret = secret.found;
    return f;
}

} // namespace qm::tsql
