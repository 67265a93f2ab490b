/*
 * Fills a CRM database with generated demo data inside one transaction. DemoWriter::run performs
 * its steps in a fixed order, and each step reads the name-to-id maps and owner lists that earlier
 * steps filled. Organisations, roles, users and search roles are inserted row by row, with each id
 * read back by name. Indexes and triggers are dropped before the clients go in. Clients and their
 * contacts, follow-ups and sales are buffered and written in batches with copyRows. The secondary
 * structures are then rebuilt and statistics gathered, and on PostgreSQL the identity sequences
 * are resynchronised. Random values come from one generator with a fixed seed, and every date is
 * measured back from the start of today.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "common/text_codec.h"
#include "ddl.h"
#include "demo_source.h"
#include "model.h"
#include "pinyin.h"
#include "schema.h"
#include "sql_text.h"

namespace qm::schema {

namespace {

using namespace demo_source;

// Seed for m_rng.
constexpr std::uint64_t kSeed = 20240611;
// Every demo account gets this password, stored as its MD5 digest in Pwd.
constexpr std::string_view kDemoPassword = "807219";
constexpr std::int64_t kSharedOwner = 147; // clients every user may change

// One staff account. org, role and searchRole are looked up by name in the ids that organisation()
// records. isUse goes straight to IsUse, and 0 also gives the account an OutDate.
struct DemoUser {
    std::string_view login;
    std::string_view name;
    std::string_view org;
    std::string_view role;
    std::string_view searchRole; // empty: none
    int isSearchAll;
    int isSearchOrg;
    int isUse;
    bool sells; // owns clients
};

// Inserted by users() in this order. The nine entries with sells set become the client owners, and
// the first of them owns the saved queries in extras().
const std::vector<DemoUser> &demoUsers() {
    static const std::vector<DemoUser> list = {
        {"zhangwei", "张伟", "销售一部", "销售主管", "", 0, 1, 1, true},
        {"liuyang", "刘洋", "销售一部", "销售员", "", 0, 0, 1, true},
        {"wangfang", "王芳", "销售一部", "销售员", "", 0, 0, 1, true},
        {"lina", "李娜", "销售二部", "销售主管", "华东大区", 0, 1, 1, true},
        {"chenjing", "陈静", "销售二部", "销售员", "", 0, 0, 1, true},
        {"yangli", "杨丽", "销售二部", "销售员", "", 0, 0, 2, true},
        {"zhaolei", "赵磊", "销售三部", "销售主管", "全体销售", 0, 1, 1, true},
        {"huangmin", "黄敏", "销售三部", "销售员", "", 0, 0, 1, true},
        {"sunhao", "孙浩", "销售三部", "销售员", "", 0, 0, 0, true},
        {"zhouqiang", "周强", "客服部", "客服", "", 1, 0, 1, false},
        {"wuxia", "吴霞", "财务部", "财务", "", 1, 0, 1, false},
    };
    return list;
}

// One xRoleFunc row: a function id with 0/1 flags for add, delete and update.
struct Grant {
    std::int64_t func;
    int add, del, upd;
};

// Keyed by role name, which must match the role strings in demoUsers because insertUser looks them
// up in m_roles. std::map iterates in byte order of the names, so xRole ids follow that order
// rather than the listed one. The lead role gets every function from 3 to 17 with all three flags.
std::map<std::string_view, std::vector<Grant>> roleGrants() {
    std::vector<Grant> seller = {{3, 1, 0, 1},  {4, 1, 1, 1},  {5, 1, 1, 1},
                                 {7, 1, 0, 1},  {8, 1, 1, 1},  {11, 1, 1, 1},
                                 {12, 1, 1, 1}, {13, 1, 1, 1}, {17, 1, 1, 1}};
    std::vector<Grant> lead;
    for (std::int64_t f = 3; f <= 17; ++f)
        lead.push_back({f, 1, 1, 1});
    return {
        {"销售员", seller},
        {"销售主管", lead},
        {"客服", {{3, 0, 0, 0}, {4, 1, 0, 1}, {5, 1, 0, 1}, {11, 1, 1, 1}, {14, 1, 1, 1}}},
        {"财务", {{3, 0, 0, 1}, {7, 1, 1, 1}, {13, 1, 1, 1}, {16, 1, 1, 1}, {17, 1, 1, 1}}},
    };
}

struct Level {
    std::string_view name;
    int weight;
};
// The weights sum to 100, so each weight is the percentage share that level() draws.
const std::vector<Level> kLevels = {
    {"跟进中", 40}, {"试用客户", 15}, {"待收款客户", 12}, {"正式客户", 25}, {"暂停合作", 8}};

// Repeats weight the uniform pick: 企业客户 comes up 3 times in 7.
const std::vector<std::string_view> kTypes = {"企业客户", "企业客户", "企业客户", "个人客户",
                                              "代理商",   "政府机构", "合作伙伴"};
const std::vector<std::string_view> kConsults = {"电话咨询", "网站咨询", "客户介绍",
                                                 "展会",     "上门拜访", "微信"};
// 电话 is listed twice, so it is drawn 2 times in 7.
const std::vector<std::string_view> kFollowWays = {"电话", "电话", "上门拜访", "微信",
                                                   "邮件", "短信", "QQ"};

// The value, or null when `present` is false.
template <class T>
Value valueIf(bool present, T value) {
    if (present)
        return Value{std::move(value)};
    return Value{};
}

// A possible client owner. The name is copied into the GPEOPLE columns of follow-ups and sales.
struct Owner {
    std::int64_t id;
    std::string name;
};

// Rows of one table, written together with Connection::copyRows.
struct Rows {
    std::string_view table;
    // Column names in the order of each row's values. Client rows get their last two values, LDATE
    // and NextDate, from details().
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

class DemoWriter {
public:
    // At least one client is always generated. m_spanDays is the client count divided by 550,
    // clamped to the range 730 to 3650: 3,000 clients gives 5, raised to 730; 1,000,000 gives
    // 1818; 3,000,000 gives 5454, cut to 3650.
    DemoWriter(Connection &c, const DemoOptions &options)
        : m_c(c), m_d(c.dialect()), m_clients(std::max(options.clients, 1)), m_rng(kSeed),
          m_now(localNow() / kDay * kDay),
          // Registrations spread over two years, more for a larger company.
          m_spanDays(std::clamp<std::int64_t>(m_clients / 550, 730, 3650)),
          m_client{"Client",
                   {"ID", "UUID", "ClientName", "Province", "City", "sLevel", "sType", "consultType",
                    "Trade", "NoGetMoney", "INDATE", "LDATE", "NextDate"}},
          m_link{"ClientLink",
                 {"CID", "SNAME", "SEX", "Born", "Duty", "Tel", "Fax", "Phone", "HomeTel", "QQ",
                  "Addr", "Nick", "sMemo", "PY"}},
          m_rec{"ClientRec", {"CID", "sTitle", "sConent", "People", "sMemo", "sTime", "GPEOPLE"}},
          m_sale{"ClientSale",
                 {"CID", "consultType", "sDate", "sMoney", "IsKP", "sMoney1", "IsZSale", "sMemo",
                  "GPEOPLE"}} {}

    // The indexes and the triggers that keep derived columns go first and are
    // made again after the rows, as a bulk load wants; then the statistics.
    Result<void> run() {
        // Later steps depend on earlier ones: users needs m_orgs and m_roles, searchRoles needs
        // m_userIds, clients needs m_sellers and m_poolOwner, and extras needs m_clientIds. The
        // first failing step's error is returned at once to the inTransaction call in demo().
        for (auto step : {&DemoWriter::organisation, &DemoWriter::users, &DemoWriter::searchRoles,
                          &DemoWriter::dropSecondary, &DemoWriter::clients, &DemoWriter::extras,
                          &DemoWriter::smsAccount, &DemoWriter::makeSecondary, &DemoWriter::identities})
            if (auto r = (this->*step)(); !r)
                return r;
        return {};
    }

private:
    // Any result rows are discarded. On failure, the first 60 characters of the SQL are appended
    // to the message to show which statement failed.
    Result<void> exec(std::string_view sql, std::vector<Value> params) {
        auto r = m_c.execute(statement(m_d, sql, std::move(params)), nullptr);
        if (!r)
            return Error{r.error().message + " [" + std::string(sql.substr(0, 60)) + "]"};
        return {};
    }

    // Returns the first value of the query; any result that is not an integer becomes an error
    // naming the query.
    Result<std::int64_t> idOf(std::string_view sql, Value key) {
        auto v = m_c.scalar(statement(m_d, sql, {std::move(key)}));
        if (!v)
            return v.error();
        if (auto *id = std::get_if<std::int64_t>(&*v))
            return *id;
        return Error{"demo: no row for " + std::string(sql)};
    }

    // Each id is read back by its name after the insert, so these names must be unique in their
    // tables.
    Result<void> organisation() {
        for (std::string_view org : {"销售一部", "销售二部", "销售三部", "客服部", "财务部"}) {
            if (auto r = exec("INSERT INTO xOrg (OrgName) VALUES (?1)", {std::string(org)}); !r)
                return r;
            auto id = idOf("SELECT ID FROM xOrg WHERE OrgName = ?1", std::string(org));
            if (!id)
                return id.error();
            m_orgs[org] = *id;
        }
        for (const auto &[role, grants] : roleGrants()) {
            if (auto r = exec("INSERT INTO xRole (RoleName) VALUES (?1)", {std::string(role)}); !r)
                return r;
            auto id = idOf("SELECT ID FROM xRole WHERE RoleName = ?1", std::string(role));
            if (!id)
                return id.error();
            m_roles[role] = *id;
            for (const auto &g : grants)
                if (auto r = exec("INSERT INTO xRoleFunc (RoleID, FuncID, IsAdd, IsDel, IsUpd) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5)",
                                  {*id, g.func, std::int64_t{g.add}, std::int64_t{g.del},
                                   std::int64_t{g.upd}});
                    !r)
                    return r;
        }
        // These names must match the searchRole values in demoUsers and the names that
        // searchRoles() looks up.
        for (std::string_view s : {"华东大区", "全体销售"}) {
            if (auto r = exec("INSERT INTO xSRole (SRoleName) VALUES (?1)", {std::string(s)}); !r)
                return r;
            auto id = idOf("SELECT ID FROM xSRole WHERE SRoleName = ?1", std::string(s));
            if (!id)
                return id.error();
            m_searchRoles[s] = *id;
        }
        return {};
    }

    // With no id the database assigns one; with an id, that exact value is stored.
    Result<void> insertUser(std::optional<std::int64_t> id, const DemoUser &u) {
        auto digest = hashBytesMd5(kDemoPassword);
        // 0 stands for "none" in these three columns.
        std::int64_t org = u.org.empty() ? 0 : m_orgs[u.org];
        std::int64_t role = u.role.empty() ? 0 : m_roles[u.role];
        std::int64_t srole = u.searchRole.empty() ? 0 : m_searchRoles[u.searchRole];
        // Joined between 400 and 2000 days before today; born 23 to 45 years back.
        Seconds joined = m_now - m_rng.between(400, 2000) * kDay;
        // Only inactive accounts (IsUse 0) get an OutDate, 30 days back; every other account gets
        // null.
        Value left = valueIf(u.isUse == 0, dateText(m_now - 30 * kDay));
        std::string phone = "13" + m_rng.digits(9);
        // An id is named only when it is given: PostgreSQL's identity column
        // takes an explicit null as a null, not as "the next id".
        std::string sql = "INSERT INTO UserInfo (ID, ULOGIN, UNAME, Pwd, Sex, sLevel, Born, InDate, "
                          "OutDate, TEL, Phone, sMemo, IsAdmin, IsSearchAll, IsSearchOrg, IsUse, "
                          "OrgID, RoleID, SRoleID, WSULOGIN, WSPASS) VALUES (?1, ?2, ?3, ?4, ?5, "
                          "?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13, ?14, ?15, ?16, ?17, ?18, '', '')";
        // The statement without ID shifts every placeholder down by one, which matches the erase
        // of the first parameter below.
        if (!id)
            sql = "INSERT INTO UserInfo (ULOGIN, UNAME, Pwd, Sex, sLevel, Born, InDate, OutDate, "
                  "TEL, Phone, sMemo, IsAdmin, IsSearchAll, IsSearchOrg, IsUse, OrgID, RoleID, "
                  "SRoleID, WSULOGIN, WSPASS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                  "?11, 0, ?12, ?13, ?14, ?15, ?16, ?17, '', '')";
        // The order must follow the placeholders: ?1 is the id, and ?13 to ?18 are the search
        // flags, IsUse, OrgID, RoleID and SRoleID.
        std::vector<Value> params = {valueIf(id.has_value(), id.value_or(0)), std::string(u.login),
                     std::string(u.name), wire::Bytes(digest.begin(), digest.end()),
                     std::string(m_rng.chance(50) ? "男" : "女"),
                     std::string(u.sells ? "销售顾问" : "专员"),
                     dateText(m_now - m_rng.between(23 * 365, 45 * 365) * kDay), dateText(joined),
                     left, "0571-" + m_rng.digits(8), phone, std::string(),
                     std::int64_t{u.isSearchAll}, std::int64_t{u.isSearchOrg},
                     std::int64_t{u.isUse}, org, role, srole};
        if (!id)
            params.erase(params.begin());
        return exec(sql, std::move(params));
    }

    // m_sellers keeps the order of demoUsers, so its front is the first seller.
    Result<void> users() {
        for (const auto &u : demoUsers()) {
            if (auto r = insertUser(std::nullopt, u); !r)
                return r;
            auto id = idOf("SELECT ID FROM UserInfo WHERE ULOGIN = ?1", std::string(u.login));
            if (!id)
                return id.error();
            m_userIds[u.login] = *id;
            if (u.sells)
                m_sellers.push_back({*id, std::string(u.name)});
        }
        // The shared owner: a pool account that nobody logs in as.
        DemoUser pool{"gonghai", "公海客户", "", "", "", 0, 0, 0, false};
        // Inserted after the eleven generated ids with the fixed id kSharedOwner, which no user
        // logs in as.
        if (auto r = insertUser(kSharedOwner, pool); !r)
            return r;
        // SQLite's AUTOINCREMENT continues after the highest id given; a
        // PostgreSQL identity would hand out 147 again later.
        if (m_d == Dialect::PostgreSQL)
            if (auto r = exec("SELECT setval(pg_get_serial_sequence('\"UserInfo\"', 'ID'), "
                              "max(ID)) FROM UserInfo",
                              {});
                !r)
                return r;
        // Later steps give some clients to this owner instead of a seller.
        m_poolOwner = {kSharedOwner, "公海客户"};
        return {};
    }

    // Every seller joins 全体销售, and the six sellers of the first two sales orgs also join 华东大区,
    // giving 15 xSRoleD rows.
    Result<void> searchRoles() {
        for (const auto &u : demoUsers()) {
            if (!u.sells)
                continue;
            bool east = u.org == "销售一部" || u.org == "销售二部";
            if (east)
                if (auto r = exec("INSERT INTO xSRoleD (SRoleID, UUID) VALUES (?1, ?2)",
                                  {m_searchRoles["华东大区"], m_userIds[u.login]});
                    !r)
                    return r;
            if (auto r = exec("INSERT INTO xSRoleD (SRoleID, UUID) VALUES (?1, ?2)",
                              {m_searchRoles["全体销售"], m_userIds[u.login]});
                !r)
                return r;
        }
        return {};
    }

    // Walks the cumulative weights. For example, a roll of 60 passes 跟进中 (60 > 40, leaving 20) and
    // 试用客户 (20 > 15, leaving 5), then stops at 待收款客户 (5 ≤ 12). The front entry is returned if the
    // loop falls through.
    std::string_view level() {
        int total = 0;
        for (const auto &l : kLevels)
            total += l.weight;
        auto roll = m_rng.between(1, total);
        for (const auto &l : kLevels) {
            if (roll <= l.weight)
                return l.name;
            roll -= l.weight;
        }
        return kLevels.front().name;
    }

    // A two-digit prefix plus nine digits gives an 11-digit number.
    std::string mobile() {
        static const std::vector<std::string_view> prefixes = {"13", "15", "17", "18", "19"};
        return std::string(m_rng.pick(prefixes)) + m_rng.digits(9);
    }

    // Company names are unique: each (city, brand, industry) is drawn once; a
    // company of more clients than those also draws (city, brand, brand,
    // industry), and beyond that numbers its branches.
    struct CompanyKey {
        std::size_t city, brand, industry;
        // SIZE_MAX marks a key with a single brand.
        std::size_t brand2 = SIZE_MAX;
    };
    // The single-brand keys number 27 × 50 × 16 = 21,600. The two-brand keys (27 × 50 × 49 × 16 =
    // 1,058,400) are added only when there are more clients than that.
    std::vector<CompanyKey> companyKeys() {
        const std::size_t brands = brandWords().size();
        std::vector<CompanyKey> all;
        for (std::size_t c = 0; c < cities().size(); ++c)
            for (std::size_t b = 0; b < brands; ++b)
                for (std::size_t i = 0; i < industries().size(); ++i)
                    all.push_back({c, b, i});
        if (all.size() < static_cast<std::size_t>(m_clients))
            for (std::size_t c = 0; c < cities().size(); ++c)
                for (std::size_t b = 0; b < brands; ++b)
                    for (std::size_t b2 = 0; b2 < brands; ++b2)
                        for (std::size_t i = 0; b2 != b && i < industries().size(); ++i)
                            all.push_back({c, b, i, b2});
        // Fisher–Yates shuffle driven by m_rng, so the names are drawn in a random order.
        for (std::size_t k = all.size() - 1; k > 0; --k)
            std::swap(all[k], all[static_cast<std::size_t>(m_rng.between(0, std::int64_t(k)))]);
        const std::size_t distinct = all.size();
        // Past the distinct count, client k reuses key k % distinct. For example, with 2,000,000
        // clients there are 1,080,000 keys, so client 1,500,000 reuses key 420,000, and
        // companyName adds 第2分公司.
        for (std::size_t k = distinct; k < static_cast<std::size_t>(m_clients); ++k)
            all.push_back(all[k % distinct]);
        all.resize(static_cast<std::size_t>(m_clients));
        return all;
    }

    // City, brand, the optional second brand and the industry word, then 有限公司. Reused keys get a
    // branch number of index / distinct + 1.
    std::string companyName(const CompanyKey &k, std::size_t index, std::size_t distinct) {
        std::string name = std::string(cities()[k.city].city) + std::string(brandWords()[k.brand]);
        if (k.brand2 != SIZE_MAX)
            name += brandWords()[k.brand2];
        name += std::string(industries()[k.industry].word) + "有限公司";
        if (index >= distinct)
            name += "第" + std::to_string(index / distinct + 1) + "分公司";
        return name;
    }

    // Clients with their details, written a batch at a time: clients first, the
    // rows that refer to them after.
    Result<void> clients() {
        // Ids are given explicitly, continuing after any existing Client rows, so the detail rows
        // can carry CID before anything is written. identities() resynchronises the sequence
        // afterwards.
        auto key = m_c.scalar(statement(m_d, "SELECT COALESCE(MAX(ID), 0) FROM Client"));
        if (!key)
            return key.error();
        // A result that is not an integer counts as no rows, starting from 0.
        std::int64_t id = std::get_if<std::int64_t>(&*key) ? std::get<std::int64_t>(*key) : 0;
        const auto keys = companyKeys();
        // This must equal the key count companyKeys produced. The two-brand keys exist only when
        // m_clients exceeds the single count, which is the same test used there.
        const std::size_t single = cities().size() * brandWords().size() * industries().size();
        const std::size_t distinct =
            static_cast<std::size_t>(m_clients) <= single
                ? single
                : single + cities().size() * brandWords().size() * (brandWords().size() - 1) *
                               industries().size();
        for (std::size_t n = 0; n < keys.size(); ++n) {
            const auto &k = keys[n];
            const auto &city = cities()[k.city];
            const auto &industry = industries()[k.industry];
            std::string name = companyName(k, n, distinct);
            // With chance(4) the client goes to the pool owner; otherwise to a random seller.
            const Owner &owner = m_rng.chance(4) ? m_poolOwner : m_rng.pick(m_sellers);
            std::string_view lvl = level();
            // Midnight 1 to m_spanDays days back, minus 8 to 19 hours, puts the time of day
            // between 05:00 and 16:00 of the day before.
            Seconds registered = m_now - m_rng.between(1, m_spanDays) * kDay -
                                 m_rng.between(8 * 3600, 19 * 3600);
            // Only 待收款客户 clients owe money: between 2,000 and 80,000 in steps of 100. All other
            // clients get null.
            Value owed = valueIf(lvl == "待收款客户", double(m_rng.between(20, 800) * 100));
            // Holds eleven of the thirteen columns; details() appends LDATE and NextDate.
            std::vector<Value> row = {++id,
                                      owner.id,
                                      name,
                                      std::string(city.province),
                                      std::string(city.city),
                                      std::string(lvl),
                                      std::string(m_rng.pick(kTypes)),
                                      std::string(m_rng.pick(kConsults)),
                                      std::string(industry.trade),
                                      owed,
                                      dateTimeText(registered)};
            // extras() draws the clients for shares, favourites and transfers from this list.
            m_clientIds.push_back(id);
            details(id, owner, lvl, registered, city, row);
            m_client.rows.push_back(std::move(row));
            // A flush writes all four buffers, so each batch of clients goes in together with its
            // details.
            if (m_client.rows.size() >= kBatch)
                if (auto r = flush(); !r)
                    return r;
        }
        // Writes the last partial batch; write() skips empty buffers.
        return flush();
    }

    // Contacts, follow-ups (the last gives LDATE and NextDate of `client`) and sales.
    void details(std::int64_t cid, const Owner &owner, std::string_view lvl, Seconds registered,
                 const City &city, std::vector<Value> &client) {
        // One to three contacts per client. The set rejects a name already used for this client,
        // so the names are distinct within the client.
        std::vector<std::string> contacts;
        std::set<std::string> used;
        int count = static_cast<int>(m_rng.between(1, 3));
        while (static_cast<int>(contacts.size()) < count) {
            std::string n = std::string(m_rng.pick(surnames())) + std::string(m_rng.pick(givenNames()));
            if (!used.insert(n).second)
                continue;
            contacts.push_back(n);
            Value born = valueIf(m_rng.chance(40),
                                 dateText(m_now - m_rng.between(25 * 365, 55 * 365) * kDay));
            // The values follow m_link's columns. Fax and QQ are sometimes filled, HomeTel, Nick
            // and sMemo stay empty, and PY holds the name's initials because the trigger that
            // fills it is dropped at this point.
            std::vector<Value> row = {cid, n, std::string(m_rng.chance(55) ? "男" : "女"), born,
                                      std::string(m_rng.pick(duties())),
                                      std::string(city.areaCode) + "-" + m_rng.digits(8),
                                      m_rng.chance(30) ? std::string(city.areaCode) + "-" + m_rng.digits(8)
                                                       : std::string(),
                                      mobile(), std::string(),
                                      m_rng.chance(35) ? std::to_string(m_rng.between(10000000, 2999999999))
                                                       : std::string(),
                                      std::string(city.city) + "市" + std::to_string(m_rng.between(1, 999)) +
                                          "号",
                                      std::string(), std::string(), initials(n)};
            m_link.rows.push_back(std::move(row));
        }

        // Zero to six follow-ups, each at a random moment between registration and now. The span
        // has a floor of one hour.
        int followUps = static_cast<int>(m_rng.between(0, 6));
        // 0 means no follow-up took place, so LDATE and NextDate stay null.
        Seconds last = 0;
        for (int i = 0; i < followUps; ++i) {
            Seconds span = std::max<Seconds>(m_now - registered, 3600);
            Seconds at = registered + m_rng.between(0, span - 1);
            last = std::max(last, at);
            // contacts is never empty here, because count is at least 1.
            m_rec.rows.push_back({cid, std::string(m_rng.pick(kFollowWays)),
                                  std::string(m_rng.pick(followUpTexts())), m_rng.pick(contacts),
                                  std::string(), dateTimeText(at), owner.name});
        }
        Value lastContact, next;
        if (last != 0) {
            // NextDate falls 3 to 30 days after the last follow-up. 暂停合作 clients get none.
            next = valueIf(lvl != "暂停合作", dateText(last + m_rng.between(3, 30) * kDay));
            lastContact = dateTimeText(last);
        }
        client.push_back(lastContact);
        client.push_back(next);

        // Only 正式客户 and 待收款客户 clients have sales, one to three each. The amount is 5,000 to
        // 200,000 in steps of 100, and sMoney1 is 94% of it: a draw of 120 gives 12,000 and
        // 11,280.
        if (lvl == "正式客户" || lvl == "待收款客户") {
            int sales = static_cast<int>(m_rng.between(1, 3));
            for (int i = 0; i < sales; ++i) {
                double amount = double(m_rng.between(50, 2000) * 100);
                Seconds on = registered + m_rng.between(0, std::max<Seconds>(m_now - registered, 1));
                m_sale.rows.push_back({cid, std::string(m_rng.pick(kConsults)), dateText(on), amount,
                                       std::int64_t{m_rng.chance(70)}, amount * 0.94,
                                       std::int64_t{m_rng.chance(50)}, std::string(), owner.name});
            }
        }
    }

    // The pinyin initials the contact trigger would give, which is dropped
    // while the rows go in; names repeat, so each is worked out once.
    const std::string &initials(const std::string &name) {
        // Caches the result per name, so each distinct name is converted by pinyinInitials only
        // once.
        auto it = m_initials.find(name);
        if (it == m_initials.end())
            it = m_initials.emplace(name, pinyinInitials(name)).first;
        return it->second;
    }

    // The buffer is cleared even when the copy fails. The error is tagged with the table name.
    Result<void> write(Rows &rows) {
        if (rows.rows.empty())
            return {};
        auto r = m_c.copyRows(std::string(rows.table), rows.columns, rows.rows);
        rows.rows.clear();
        if (!r)
            return Error{r.error().message + " [" + std::string(rows.table) + "]"};
        return {};
    }

    Result<void> flush() {
        // Client goes first so that the rows referring to a client are written after it.
        for (Rows *rows : {&m_client, &m_link, &m_rec, &m_sale})
            if (auto r = write(*rows); !r)
                return r;
        return {};
    }

    // Shares, favourites, transfers, log and SMS rows in the proportions of the
    // 3,000-client set (60, 120, 40, 30 and 50 of them); two saved queries.
    Result<void> extras() {
        // Shares, favourites, transfers, logs and SMS rows are drawn among the sellers only; the
        // pool owner is never chosen.
        const std::vector<Owner> &everyone = m_sellers;
        // For example, 100 clients give 2 shares, 4 favourites, 1 transfer, 1 log and 1 SMS row.
        // Fewer than 75 clients give no transfers, since 74 × 40 / 3000 is 0.
        const std::size_t shareCount = std::max(1, m_clients / 50);
        const std::size_t favouriteCount = std::max(1, m_clients / 25);
        // Distinct pairs: as many as there are pairs at most.
        const std::size_t pairs = m_clientIds.size() * everyone.size();
        std::set<std::pair<std::int64_t, std::int64_t>> shares, favourites;
        // The set drops repeated pairs, so the loop keeps drawing until it has enough distinct
        // pairs.
        while (shares.size() < std::min(shareCount, pairs))
            shares.insert({m_rng.pick(m_clientIds), m_rng.pick(everyone).id});
        Rows shareRows{"ClientShare", {"CID", "UUID"}};
        for (auto [cid, uid] : shares)
            shareRows.rows.push_back({cid, uid});
        while (favourites.size() < std::min(favouriteCount, pairs))
            favourites.insert({m_rng.pick(m_clientIds), m_rng.pick(everyone).id});
        Rows favouriteRows{"ClientFav", {"CID", "SUID"}};
        for (auto [cid, uid] : favourites)
            favouriteRows.rows.push_back({cid, uid});

        // Transfer history: who moved which client from whom to whom.
        Rows transfers{"ClientChg", {"CID", "DOUSER", "FUSER", "TUSER", "Reason", "DOID", "FID", "TOID", "sDate"}};
        for (int i = 0; i < m_clients * 40 / 3000; ++i) {
            const Owner &from = m_rng.pick(everyone);
            const Owner &to = m_rng.pick(everyone);
            std::int64_t cid = m_rng.pick(m_clientIds);
            transfers.rows.push_back({cid, std::string("系统管理员"), from.name, to.name,
                                      std::string(m_rng.chance(50) ? "员工离职交接" : "区域调整"),
                                      std::int64_t{1}, cid, to.id,
                                      dateTimeText(m_now - m_rng.between(1, 300) * kDay)});
        }

        Rows logs{"xLog", {"UUID", "UNAME", "sType", "MSG", "iTIME"}};
        for (int i = 0; i < std::max(1, m_clients / 100); ++i) {
            const Owner &who = m_rng.pick(everyone);
            // When i is a multiple of 3 the log type is 删跟进记录; otherwise it is 删联系人.
            logs.rows.push_back({who.id, who.name, std::string(i % 3 ? "删联系人" : "删跟进记录"),
                                 "联系人=" + std::string(m_rng.pick(surnames())) +
                                     std::string(m_rng.pick(givenNames())),
                                 dateTimeText(m_now - m_rng.between(1, 200) * kDay)});
        }
        Rows sms{"SMsLog", {"UUID", "sContent", "Infos", "sTime"}};
        for (int i = 0; i < std::max(1, m_clients / 60); ++i) {
            const Owner &who = m_rng.pick(everyone);
            // The two message texts alternate by the parity of i.
            sms.rows.push_back({who.id,
                                std::string(i % 2 ? "您好，新版产品资料已发送至您的邮箱，请查收。"
                                                  : "尊敬的客户，本月优惠活动即将结束，欢迎咨询。"),
                                std::string(m_rng.pick(surnames())) + "先生 " + mobile(),
                                dateTimeText(m_now - m_rng.between(0, 120) * kDay - m_rng.between(0, 80000))});
        }
        for (Rows *rows : {&shareRows, &favouriteRows, &transfers, &logs, &sms})
            if (auto r = write(*rows); !r)
                return r;
        // Both saved queries belong to the first seller; only the first is marked public.
        for (auto [owner, name, sql, pub] :
             {std::tuple{m_sellers.front().id, "正式客户", " AND sLevel=@@正式客户@@", 1},
              std::tuple{m_sellers.front().id, "待收款", " AND sLevel LIKE @@%待收款%@@", 0}})
            if (auto r = exec("INSERT INTO xSql (UUID, SN, Sql, IsPub) VALUES (?1, ?2, ?3, ?4)",
                              {owner, std::string(name), std::string(sql), std::int64_t{pub}});
                !r)
                return r;
        return {};
    }

    // Runs before clients(), so copyRows does not maintain indexes or run triggers during the
    // load.
    Result<void> dropSecondary() {
        for (const auto &secondary : renderSecondary(crmModel(), m_d))
            for (const auto &sql : secondary.drop)
                if (auto r = exec(sql, {}); !r)
                    return r;
        return {};
    }

    // PostgreSQL builds the trigram indexes faster with more memory to sort in.
    Result<void> makeSecondary() {
        // SET LOCAL lasts only until the end of the transaction that demo() opens.
        if (m_d == Dialect::PostgreSQL)
            if (auto r = exec("SET LOCAL maintenance_work_mem = '256MB'", {}); !r)
                return r;
        for (const auto &secondary : renderSecondary(crmModel(), m_d))
            for (const auto &sql : secondary.create)
                if (auto r = exec(sql, {}); !r)
                    return r;
        // Refreshes the planner statistics after the bulk load.
        return exec("ANALYZE", {});
    }

    // PostgreSQL's identity columns did not move for the clients' given ids.
    Result<void> identities() {
        if (m_d != Dialect::PostgreSQL)
            return {};
        return exec("SELECT setval(pg_get_serial_sequence('\"Client\"', 'ID'), max(ID)) FROM Client", {});
    }

    // The account of qmserver's own SMS gateway as `./crm run` configures it.
    Result<void> smsAccount() {
        // Sets SV on existing xSetting rows; no rows are inserted.
        for (auto [sn, sv] : {std::pair{"WSULOGIN", kDemoSmsCorpId}, std::pair{"WSPASS", kDemoSmsPassword}})
            if (auto r = exec("UPDATE xSetting SET SV = ?1 WHERE SN = ?2",
                              {std::string(sv), std::string(sn)});
                !r)
                return r;
        return {};
    }

    // Each batch also writes the contacts, follow-ups and sales of its clients.
    static constexpr std::size_t kBatch = 20000; // clients per round of copyRows

    Connection &m_c;
    Dialect m_d;
    int m_clients;
    Rng m_rng;
    Seconds m_now; // start of today: the same data all day long
    std::int64_t m_spanDays;
    // Row buffers that clients() and details() fill and flush() empties.
    Rows m_client, m_link, m_rec, m_sale;
    // Maps a contact name to its initials, filled by initials().
    std::map<std::string, std::string> m_initials;
    // The keys view string literals, which last for the whole program.
    std::map<std::string_view, std::int64_t> m_orgs, m_roles, m_searchRoles, m_userIds;
    std::vector<Owner> m_sellers;
    // Set by users() and used by clients().
    Owner m_poolOwner;
    std::vector<std::int64_t> m_clientIds;
};

} // namespace

// The whole load runs in one transaction, which makeSecondary's SET LOCAL relies on.
Result<void> demo(Connection &connection, const DemoOptions &options) {
    return inTransaction(connection, [&] { return DemoWriter(connection, options).run(); });
}

} // namespace qm::schema
