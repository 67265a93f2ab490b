/*
 * Decides whether a non-administrator may insert into, update or delete from a table by scanning
 * an ordered rule list and letting the first matching rule decide. A rule matches on the verb, the
 * table name (ignoring case) and, when set, the columns the change writes. It lists grants, and
 * holding any one of them is enough. refusedChange returns nullopt to allow, or a bilingual
 * refusal that names the rights needed. A table or verb with no matching rule is open only to
 * administrators.
 */
#include "table_rights.h"

#include <array>

#include "tsql/lexer.h"

namespace qm {

namespace {

using tsql::equalsIgnoreCase;

// How a rule matches on the columns a change sets.
enum class Columns {
    Any,     // whatever the change sets
    Touches, // sets one of `columns`
    Within,  // sets only `columns`
};

struct Rule {
    std::string_view table;
    Verb verb;
    Columns columns;
    std::vector<std::string_view> names;
    std::vector<Grant> grants; // empty: anyone (the service limits the rows)
};

// Grant builders: held needs only that the role has the function; add, change and remove each need
// bit 1, 2 or 4 of it.
constexpr Grant held(int f) { return {f, 0}; }
constexpr Grant add(int f) { return {f, 1}; }
constexpr Grant change(int f) { return {f, 2}; }
constexpr Grant remove(int f) { return {f, 4}; }

const std::vector<Rule> &rules() {
    using enum Verb;
    // Order decides, because the first row that fits wins, so the narrower Client update rows sit
    // above the catch-all one. Example: setting UUID needs transfer, batch change or settings even
    // for a user who may change clients. Setting only LDATE also admits the follow-up rights.
    // Setting LDATE and ClientName fails Within and falls to the Any row. The list is a
    // function-local static, built once on first use.
    static const std::vector<Rule> table = {
        // Clients: the record screens, imports, the batch change, transfers
        // and the reassignment of inactive clients; a new follow-up stamps LDATE.
        {"Client", Insert, Columns::Any, {}, {add(kClients), held(kImport)}},
        {"Client", Update, Columns::Touches, {"UUID"}, {held(kTransfer), held(kBatchChange), held(kSystemSettings)}},
        {"Client", Update, Columns::Within, {"LDATE"}, {change(kClients), add(kFollowUps), change(kFollowUps), held(kImport)}},
        {"Client", Update, Columns::Any, {}, {change(kClients), held(kBatchChange)}},
        {"Client", Delete, Columns::Any, {}, {remove(kClients)}},
        {"ClientLink", Insert, Columns::Any, {}, {add(kContacts), held(kImport)}},
        {"ClientLink", Update, Columns::Any, {}, {change(kContacts)}},
        {"ClientLink", Delete, Columns::Any, {}, {remove(kContacts)}},
        {"ClientRec", Insert, Columns::Any, {}, {add(kFollowUps), held(kImport)}},
        {"ClientRec", Update, Columns::Any, {}, {change(kFollowUps)}},
        {"ClientRec", Delete, Columns::Any, {}, {remove(kFollowUps)}},
        {"ClientSale", Insert, Columns::Any, {}, {add(kSales), held(kImport)}},
        {"ClientSale", Update, Columns::Any, {}, {change(kSales)}},
        {"ClientSale", Delete, Columns::Any, {}, {remove(kSales)}},
        {"ClientShare", Insert, Columns::Any, {}, {held(kSharing)}},
        {"ClientShare", Delete, Columns::Any, {}, {held(kSharing)}},
        {"ClientChg", Insert, Columns::Any, {}, {held(kTransfer), held(kSystemSettings)}},
        // Every user's own favourites, saved queries and log rows (the
        // service checks they are his).
        {"ClientFav", Insert, Columns::Any, {}, {}},
        {"ClientFav", Delete, Columns::Any, {}, {}},
        // A public query runs on every desk: only "公共查询定义" publishes one
        // (the service checks the value an insert gives IsPub).
        {"xSql", Insert, Columns::Any, {}, {}},
        {"xSql", Update, Columns::Touches, {"IsPub"}, {held(kPublicQueries)}},
        {"xSql", Update, Columns::Any, {}, {}},
        {"xSql", Delete, Columns::Any, {}, {}},
        {"xLog", Insert, Columns::Any, {}, {}},
        {"SMsLog", Insert, Columns::Any, {}, {held(kSendSms)}},
        // User management.
        {"UserInfo", Insert, Columns::Any, {}, {held(kUserAdmin)}},
        {"UserInfo", Update, Columns::Any, {}, {held(kUserAdmin)}},
        {"UserInfo", Delete, Columns::Any, {}, {held(kUserAdmin)}},
        // The settings frame: roles and rights, search roles, departments,
        // dictionary, custom fields, system settings.
        {"xRole", Insert, Columns::Any, {}, {held(kSystemSettings)}},
        {"xRole", Update, Columns::Any, {}, {held(kSystemSettings)}},
        {"xRole", Delete, Columns::Any, {}, {held(kSystemSettings)}},
        {"xRoleFunc", Insert, Columns::Any, {}, {held(kSystemSettings)}},
        {"xRoleFunc", Delete, Columns::Any, {}, {held(kSystemSettings)}},
        {"xSRole", Insert, Columns::Any, {}, {held(kSystemSettings)}},
        {"xSRole", Update, Columns::Any, {}, {held(kSystemSettings)}},
        {"xSRole", Delete, Columns::Any, {}, {held(kSystemSettings)}},
        {"xSRoleD", Insert, Columns::Any, {}, {held(kSystemSettings)}},
        {"xSRoleD", Delete, Columns::Any, {}, {held(kSystemSettings)}},
        {"xOrg", Insert, Columns::Any, {}, {held(kSystemSettings)}},
        {"xOrg", Update, Columns::Any, {}, {held(kSystemSettings)}},
        {"xOrg", Delete, Columns::Any, {}, {held(kSystemSettings)}},
        {"xDict", Insert, Columns::Any, {}, {held(kSystemSettings)}},
        {"xDict", Update, Columns::Any, {}, {held(kSystemSettings)}},
        {"xDict", Delete, Columns::Any, {}, {held(kSystemSettings)}},
        {"xCstFld", Update, Columns::Any, {}, {held(kSystemSettings)}},
        {"xSetting", Update, Columns::Any, {}, {held(kSystemSettings)}},
    };
    return table;
}

// Case-insensitive membership test of a column name in a rule's list.
bool names(const std::vector<std::string_view> &list, const std::string &name) {
    for (auto n : list)
        if (equalsIgnoreCase(n, name))
            return true;
    return false;
}

// Touches fits when at least one set column is listed. Within fits when every set column is listed
// and at least one is set, so a change that sets no columns never fits Within and passes on to
// later rows.
bool fits(const Rule &rule, const StatementFacts &facts) {
    if (rule.verb != facts.verb || !equalsIgnoreCase(rule.table, facts.table))
        return false;
    switch (rule.columns) {
    case Columns::Any:
        return true;
    case Columns::Touches:
        for (const auto &c : facts.columns)
            if (names(rule.names, c))
                return true;
        return false;
    case Columns::Within:
        for (const auto &c : facts.columns)
            if (!names(rule.names, c))
                return false;
        return !facts.columns.empty();
    }
    // Reached only for a Columns value outside the three cases above.
    return false;
}

bool holds(const Principal &who, const Grant &g) {
    // Bit 0 asks only that the role has the function, read as a value >= 0; any other bit is
    // tested in that value.
    const int bits = who.rights(g.function);
    return g.bit == 0 ? bits >= 0 : (bits & g.bit) != 0;
}

std::string_view verbName(Verb v) {
    switch (v) {
    case Verb::Insert: return "新增 (insert into)";
    case Verb::Update: return "修改 (update)";
    case Verb::Delete: return "删除 (delete from)";
    // Other verbs give an empty name in the refusal text.
    default: return "";
    }
}

std::string_view bitName(int bit) {
    switch (bit) {
    case 1: return "增";
    case 2: return "改";
    case 4: return "删";
    default: return "";
    }
}

} // namespace

std::string_view functionName(int function) {
    // Indexed by function id. Id 0 and ids outside 1..17 give an empty name, and the array also
    // names ids the Function enum lacks, such as 6.
    static constexpr std::array<std::string_view, 18> names = {
        "",         "权限设置", "用户管理", "客户资料", "客户联系人", "客户跟进",
        "客户变更", "客户成单", "客户共享", "客户转移", "公共查询定义", "发送短信",
        "导入",     "导出",     "短信记录", "批量修改", "日志",       "客户转化率"};
    return function > 0 && function < static_cast<int>(names.size()) ? names[function] : "";
}

std::optional<std::string> refusedChange(const Principal &who, const StatementFacts &facts) {
    if (who.isAdmin)
        return std::nullopt;
    for (const Rule &rule : rules()) {
        if (!fits(rule, facts))
            continue;
        // A rule with no grants admits any user; the row limits are applied elsewhere in the
        // service.
        if (rule.grants.empty())
            return std::nullopt;
        std::string needs;
        // The first grant held allows the change. Otherwise each grant adds its quoted function
        // name, plus the bitName suffix when a bit is set, joined by " / ". Example: a refused
        // Client insert lists the clients name with the add suffix, then the import name.
        for (const Grant &g : rule.grants) {
            if (holds(who, g))
                return std::nullopt;
            needs += needs.empty() ? "" : " / ";
            needs += "\"" + std::string(functionName(g.function)) + "\"";
            if (g.bit)
                needs += std::string(bitName(g.bit));
        }
        return "没有权限" + std::string(verbName(facts.verb)) + "表 " + facts.table + ",需要权限 " +
               needs + " (no right to change table " + facts.table + ")";
    }
    // Reached when no row fits. Example: a delete from xCstFld has no row and is refused to
    // everyone but administrators.
    return "只有管理员可以" + std::string(verbName(facts.verb)) + "表 " + facts.table +
           " (only administrators change table " + facts.table + ")";
}

} // namespace qm
