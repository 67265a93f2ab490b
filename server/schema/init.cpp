/*
 * Creates and fills a new database. init checks the options and, on SQLite, that foreign keys are
 * enforced. A Seeder then renders the model's DDL for the connection's dialect, runs it, and
 * inserts the fixed rows the server expects: rights functions, settings, custom-field slots,
 * dictionary values, the pinyin lookup table and a first administrator with his department. Every
 * step returns a Result, and the first failure stops the run inside the transaction that init
 * opens. The seed ends with ANALYZE.
 */
#include <array>
#include <string_view>

#include "common/password_hash.h"
#include "common/text_codec.h"
#include "ddl.h"
#include "model.h"
#include "pinyin.h"
#include "schema.h"
#include "sql_text.h"

namespace qm::schema {

namespace {

// One row of xFunc. The ID is written explicitly because xFunc's ID column is a plain integer, not
// a key the database assigns.
struct Function {
    std::int64_t id;
    std::string_view runTimeName; // what the client's rights check asks for
    std::string_view caption;     // the check box on the rights page
};

// No part of the client checks function 6; it keeps its caption as its name.
constexpr std::array<Function, 17> kFunctions{{
    {1, "权限设置", "系统设置"},       {2, "用户管理", "用户管理"},
    {3, "客户资料", "客户资料"},       {4, "客户联系人", "客户联系人"},
    {5, "客户跟进", "客户跟进"},       {6, "客户变更", "客户变更"},
    {7, "客户成单", "客户成单"},       {8, "客户共享", "客户共享"},
    {9, "客户转移", "客户转移"},       {10, "公共查询定义", "公共查询定义"},
    {11, "发送短信", "发送短信"},      {12, "导入", "导入"},
    {13, "导出", "导出"},              {14, "短信记录", "短信记录"},
    {15, "批量修改", "批量修改"},      {16, "日志", "日志"},
    {17, "客户转化率", "客户转化率"},
}};

struct DictList {
    std::string_view name;
    std::vector<std::string_view> values;
};

// Each list's name becomes xDict.SN and each value one row's SV. xDict is unique on (SN, SV), so a
// value repeated within a list would make the seed fail. The five lists give 5 + 5 + 6 + 10 + 6 =
// 32 rows.
std::vector<DictList> dictionary() {
    return {
        {"客户等级", {"跟进中", "试用客户", "待收款客户", "正式客户", "暂停合作"}},
        {"客户类型", {"企业客户", "个人客户", "代理商", "政府机构", "合作伙伴"}},
        {"咨询方式", {"电话咨询", "网站咨询", "客户介绍", "展会", "上门拜访", "微信"}},
        {"客户行业",
         {"制造业", "信息技术", "批发零售", "建筑工程", "金融保险", "教育培训", "医疗卫生",
          "物流运输", "房地产", "餐饮酒店"}},
        {"跟进方式", {"电话", "上门拜访", "微信", "邮件", "短信", "QQ"}},
    };
}

constexpr std::string_view kSeedDepartment = "管理部";
constexpr std::string_view kAdminName = "系统管理员";

class Seeder {
public:
    // Keeps a reference to the options, so the Seeder must not outlive them; init builds it as a
    // temporary inside the transaction.
    Seeder(Connection &connection, const InitOptions &options)
        : m_c(connection), m_d(connection.dialect()), m_options(options) {}

    Result<void> run() {
        auto ddl = renderDdl(crmModel(), m_d);
        if (!ddl)
            return ddl.error();
        for (const auto &sql : *ddl)
            if (auto r = exec(sql); !r)
                return r;
        // The steps run in this fixed order through member-function pointers. administrator comes
        // last and creates the department its user row points at.
        for (auto step : {&Seeder::functions, &Seeder::settings, &Seeder::customFields,
                          &Seeder::dictionaryRows, &Seeder::pinyin, &Seeder::administrator})
            if (auto r = (this->*step)(); !r)
                return r;
        // Statistics from the start, so that the planners know the seed tables.
        return exec("ANALYZE");
    }

private:
    // Runs one parameterised statement. On failure it appends the first 80 characters of the SQL,
    // in brackets, to the engine's message, so the error names the insert that failed; longer
    // statements are cut.
    Result<void> exec(std::string_view sql, std::vector<Value> params = {}) {
        auto r = m_c.execute(statement(m_d, sql, std::move(params)), nullptr);
        if (!r)
            return Error{r.error().message + " [" + std::string(sql.substr(0, 80)) + "]"};
        return {};
    }

    Result<void> functions() {
        for (const auto &f : kFunctions)
            if (auto r = exec("INSERT INTO xFunc (ID, FunName, Caption) VALUES (?1, ?2, ?3)",
                              {f.id, std::string(f.runTimeName), std::string(f.caption)});
                !r)
                return r;
        return {};
    }

    Result<void> settings() {
        constexpr std::string_view sql = "INSERT INTO xSetting (SN, SV, IV) VALUES (?1, ?2, ?3)";
        struct Row {
            std::string_view sn;
            Value sv;
            Value iv;
        };
        // Text settings get an empty SV and a null IV; numeric ones get a null SV and their value
        // in IV.
        const Row rows[] = {{"WSULOGIN", std::string(), wire::Null{}},
                            {"WSPASS", std::string(), wire::Null{}},
                            {"MAXREC", wire::Null{}, std::int64_t{1000}},
                            {"ActDay", wire::Null{}, std::int64_t{90}},
                            {"ActUserID", wire::Null{}, std::int64_t{0}}};
        for (const auto &row : rows)
            if (auto r = exec(sql, {std::string(row.sn), row.sv, row.iv}); !r)
                return r;
        return {};
    }

    // Two table IDs times ten slots give 20 rows, FLD1 to FLD10 with captions 自定义1 to 自定义10, all
    // created unused (IsUse 0).
    Result<void> customFields() {
        for (std::int64_t tid : {1, 2})
            for (int i = 1; i <= 10; ++i)
                if (auto r = exec("INSERT INTO xCstFld (TID, Col, Cap, IsUse) VALUES (?1, ?2, ?3, 0)",
                                  {tid, "FLD" + std::to_string(i), "自定义" + std::to_string(i)});
                    !r)
                    return r;
        return {};
    }

    Result<void> dictionaryRows() {
        for (const auto &list : dictionary())
            for (auto value : list.values)
                if (auto r = exec("INSERT INTO xDict (SN, SV) VALUES (?1, ?2)",
                                  {std::string(list.name), std::string(value)});
                    !r)
                    return r;
        return {};
    }

    Result<void> pinyin() {
        auto rows = firstLevelInitials();
        // firstLevelInitials returns an empty list when iconv can't open GBK. That case, or any
        // count other than 3755, stops the seed here rather than leave contact names without
        // initials.
        if (rows.size() != 3755)
            return Error{"the GBK converter is missing: " + std::to_string(rows.size()) +
                         " first-level hanzi"};
        for (const auto &[ch, initial] : rows)
            if (auto r = exec("INSERT INTO xPinyin (ch, py) VALUES (?1, ?2)",
                              {ch, std::string(1, initial)});
                !r)
                return r;
        return {};
    }

    Result<void> administrator() {
        if (auto r = exec("INSERT INTO xOrg (OrgName) VALUES (?1)", {std::string(kSeedDepartment)});
            !r)
            return r;
        // The ID is read back by name, and the unique OrgName makes that a single row.
        auto org = m_c.scalar(statement(m_d, "SELECT ID FROM xOrg WHERE OrgName = ?1",
                                        {std::string(kSeedDepartment)}));
        if (!org)
            return org.error();
        const std::string hash = hashPassword(deskPasswordForm(m_options.adminPassword));
        // hashPassword signals failure with an empty string, which is read here as memory
        // exhaustion.
        if (hash.empty())
            return Error{"out of memory hashing the administrator's password"};
        // RoleID and SRoleID 0 mean none. The administrator may search all clients (IsSearchAll 1)
        // and is enabled (IsUse 1).
        return exec("INSERT INTO UserInfo (ULOGIN, UNAME, Pwd, IsAdmin, IsSearchAll, IsSearchOrg, "
                    "IsUse, OrgID, RoleID, SRoleID, WSULOGIN, WSPASS) "
                    "VALUES (?1, ?2, ?3, 1, 1, 0, 1, ?4, 0, 0, '', '')",
                    {m_options.adminLogin, std::string(kAdminName),
                     wire::Bytes(hash.begin(), hash.end()), *org});
    }

    Connection &m_c;
    Dialect m_d;
    const InitOptions &m_options;
};

// Cascades and refusals rest on foreign keys, which SQLite enforces only
// when the connection asks for it; a database filled without them would
// silently keep orphans.
Result<void> requireForeignKeys(Connection &connection) {
    if (connection.dialect() != Dialect::SQLite)
        return {};
    auto on = connection.scalar(Statement{"PRAGMA foreign_keys", {}, {}});
    if (!on)
        return on.error();
    auto *flag = std::get_if<std::int64_t>(&*on);
    if (!flag || *flag != 1)
        return Error{"foreign keys are not enforced on this SQLite connection"};
    return {};
}

} // namespace

Result<void> init(Connection &connection, const InitOptions &options) {
    // An empty login is refused before anything touches the database.
    if (options.adminLogin.empty())
        return Error{"the administrator needs a login name"};
    if (auto r = requireForeignKeys(connection); !r)
        return r;
    // The whole seed, DDL included, runs inside inTransaction, which receives the first failing
    // step's error.
    return inTransaction(connection, [&] { return Seeder(connection, options).run(); });
}

} // namespace qm::schema
