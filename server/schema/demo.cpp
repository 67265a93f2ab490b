#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "common/text_codec.h"
#include "demo_source.h"
#include "schema.h"
#include "sql_text.h"

namespace qm::schema {

namespace {

using namespace demo_source;

constexpr std::uint64_t kSeed = 20240611;
constexpr int kClients = 3000;
constexpr std::string_view kDemoPassword = "807219";
constexpr std::int64_t kSharedOwner = 147; // clients every user may change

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

struct Grant {
    std::int64_t func;
    int add, del, upd;
};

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
const std::vector<Level> kLevels = {
    {"跟进中", 40}, {"试用客户", 15}, {"待收款客户", 12}, {"正式客户", 25}, {"暂停合作", 8}};

const std::vector<std::string_view> kTypes = {"企业客户", "企业客户", "企业客户", "个人客户",
                                              "代理商",   "政府机构", "合作伙伴"};
const std::vector<std::string_view> kConsults = {"电话咨询", "网站咨询", "客户介绍",
                                                 "展会",     "上门拜访", "微信"};
const std::vector<std::string_view> kFollowWays = {"电话", "电话", "上门拜访", "微信",
                                                   "邮件", "短信", "QQ"};

// The value, or null when `present` is false.
template <class T>
Value valueIf(bool present, T value) {
    if (present)
        return Value{std::move(value)};
    return Value{};
}

struct Owner {
    std::int64_t id;
    std::string name;
};

class DemoWriter {
public:
    explicit DemoWriter(Connection &c) : m_c(c), m_d(c.dialect()), m_rng(kSeed), m_now(localNow() / kDay * kDay) {}

    Result<void> run() {
        for (auto step : {&DemoWriter::organisation, &DemoWriter::users, &DemoWriter::searchRoles,
                          &DemoWriter::clients, &DemoWriter::extras, &DemoWriter::smsAccount})
            if (auto r = (this->*step)(); !r)
                return r;
        return {};
    }

private:
    Result<void> exec(std::string_view sql, std::vector<Value> params) {
        auto r = m_c.execute(statement(m_d, sql, std::move(params)), nullptr);
        if (!r)
            return Error{r.error().message + " [" + std::string(sql.substr(0, 60)) + "]"};
        return {};
    }

    Result<std::int64_t> idOf(std::string_view sql, Value key) {
        auto v = m_c.scalar(statement(m_d, sql, {std::move(key)}));
        if (!v)
            return v.error();
        if (auto *id = std::get_if<std::int64_t>(&*v))
            return *id;
        return Error{"demo: no row for " + std::string(sql)};
    }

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

    Result<void> insertUser(std::optional<std::int64_t> id, const DemoUser &u) {
        auto digest = hashBytesMd5(kDemoPassword);
        // 0 stands for "none" in these three columns.
        std::int64_t org = u.org.empty() ? 0 : m_orgs[u.org];
        std::int64_t role = u.role.empty() ? 0 : m_roles[u.role];
        std::int64_t srole = u.searchRole.empty() ? 0 : m_searchRoles[u.searchRole];
        Seconds joined = m_now - m_rng.between(400, 2000) * kDay;
        Value left = valueIf(u.isUse == 0, dateText(m_now - 30 * kDay));
        std::string phone = "13" + m_rng.digits(9);
        // An id is named only when it is given: PostgreSQL's identity column
        // takes an explicit null as a null, not as "the next id".
        std::string sql = "INSERT INTO UserInfo (ID, ULOGIN, UNAME, Pwd, Sex, sLevel, Born, InDate, "
                          "OutDate, TEL, Phone, sMemo, IsAdmin, IsSearchAll, IsSearchOrg, IsUse, "
                          "OrgID, RoleID, SRoleID, WSULOGIN, WSPASS) VALUES (?1, ?2, ?3, ?4, ?5, "
                          "?6, ?7, ?8, ?9, ?10, ?11, ?12, 0, ?13, ?14, ?15, ?16, ?17, ?18, '', '')";
        if (!id)
            sql = "INSERT INTO UserInfo (ULOGIN, UNAME, Pwd, Sex, sLevel, Born, InDate, OutDate, "
                  "TEL, Phone, sMemo, IsAdmin, IsSearchAll, IsSearchOrg, IsUse, OrgID, RoleID, "
                  "SRoleID, WSULOGIN, WSPASS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                  "?11, 0, ?12, ?13, ?14, ?15, ?16, ?17, '', '')";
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
        m_poolOwner = {kSharedOwner, "公海客户"};
        return {};
    }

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

    std::string mobile() {
        static const std::vector<std::string_view> prefixes = {"13", "15", "17", "18", "19"};
        return std::string(m_rng.pick(prefixes)) + m_rng.digits(9);
    }

    // Company names are unique: each (city, brand, industry) is drawn once.
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> companyKeys() {
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> all;
        for (std::size_t c = 0; c < cities().size(); ++c)
            for (std::size_t b = 0; b < brandWords().size(); ++b)
                for (std::size_t i = 0; i < industries().size(); ++i)
                    all.emplace_back(c, b, i);
        for (std::size_t k = all.size() - 1; k > 0; --k)
            std::swap(all[k], all[static_cast<std::size_t>(m_rng.between(0, std::int64_t(k)))]);
        all.resize(kClients);
        return all;
    }

    Result<void> clients() {
        for (auto [cityIndex, brandIndex, industryIndex] : companyKeys()) {
            const auto &city = cities()[cityIndex];
            const auto &industry = industries()[industryIndex];
            std::string name = std::string(city.city) + std::string(brandWords()[brandIndex]) +
                               std::string(industry.word) + "有限公司";
            const Owner &owner = m_rng.chance(4) ? m_poolOwner : m_rng.pick(m_sellers);
            std::string_view lvl = level();
            Seconds registered = m_now - m_rng.between(1, 730) * kDay -
                                 m_rng.between(8 * 3600, 19 * 3600);
            Value owed = valueIf(lvl == "待收款客户", double(m_rng.between(20, 800) * 100));
            std::vector<Value> params = {owner.id,
                                         name,
                                         std::string(city.province),
                                         std::string(city.city),
                                         std::string(lvl),
                                         std::string(m_rng.pick(kTypes)),
                                         std::string(m_rng.pick(kConsults)),
                                         std::string(industry.trade),
                                         owed,
                                         dateTimeText(registered)};
            if (auto r = exec("INSERT INTO Client (UUID, ClientName, Province, City, sLevel, "
                              "sType, consultType, Trade, NoGetMoney, INDATE) VALUES (?1, ?2, "
                              "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                              std::move(params));
                !r)
                return r;
            auto id = idOf("SELECT ID FROM Client WHERE ClientName = ?1", name);
            if (!id)
                return id.error();
            m_clientIds.push_back(*id);
            if (auto r = details(*id, owner, lvl, registered, city); !r)
                return r;
        }
        return {};
    }

    Result<void> details(std::int64_t cid, const Owner &owner, std::string_view lvl,
                         Seconds registered, const City &city) {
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
            if (auto r = exec("INSERT INTO ClientLink (CID, SNAME, SEX, Born, Duty, Tel, Fax, "
                              "Phone, HomeTel, QQ, Addr, Nick, sMemo) VALUES (?1, ?2, ?3, ?4, ?5, "
                              "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                              {cid, n, std::string(m_rng.chance(55) ? "男" : "女"), born,
                               std::string(m_rng.pick(duties())),
                               std::string(city.areaCode) + "-" + m_rng.digits(8),
                               m_rng.chance(30) ? std::string(city.areaCode) + "-" + m_rng.digits(8)
                                                : std::string(),
                               mobile(), std::string(),
                               m_rng.chance(35) ? std::to_string(m_rng.between(10000000, 2999999999))
                                                : std::string(),
                               std::string(city.city) + "市" + std::to_string(m_rng.between(1, 999)) +
                                   "号",
                               std::string(), std::string()});
                !r)
                return r;
        }

        // Follow-ups between registration and now; the last sets LDATE.
        int followUps = static_cast<int>(m_rng.between(0, 6));
        Seconds last = 0;
        for (int i = 0; i < followUps; ++i) {
            Seconds span = std::max<Seconds>(m_now - registered, 3600);
            Seconds at = registered + m_rng.between(0, span - 1);
            last = std::max(last, at);
            if (auto r = exec("INSERT INTO ClientRec (CID, sTitle, sConent, People, sMemo, sTime, "
                              "GPEOPLE) VALUES (?1, ?2, ?3, ?4, '', ?5, ?6)",
                              {cid, std::string(m_rng.pick(kFollowWays)),
                               std::string(m_rng.pick(followUpTexts())), m_rng.pick(contacts),
                               dateTimeText(at), owner.name});
                !r)
                return r;
        }
        if (last != 0) {
            Value next = valueIf(lvl != "暂停合作", dateText(last + m_rng.between(3, 30) * kDay));
            if (auto r = exec("UPDATE Client SET LDATE = ?1, NextDate = ?2 WHERE ID = ?3",
                              {dateTimeText(last), next, cid});
                !r)
                return r;
        }

        if (lvl == "正式客户" || lvl == "待收款客户") {
            int sales = static_cast<int>(m_rng.between(1, 3));
            for (int i = 0; i < sales; ++i) {
                double amount = double(m_rng.between(50, 2000) * 100);
                Seconds on = registered + m_rng.between(0, std::max<Seconds>(m_now - registered, 1));
                if (auto r = exec("INSERT INTO ClientSale (CID, consultType, sDate, sMoney, IsKP, "
                                  "sMoney1, IsZSale, sMemo, GPEOPLE) VALUES (?1, ?2, ?3, ?4, ?5, "
                                  "?6, ?7, '', ?8)",
                                  {cid, std::string(m_rng.pick(kConsults)), dateText(on), amount,
                                   std::int64_t{m_rng.chance(70)}, amount * 0.94,
                                   std::int64_t{m_rng.chance(50)}, owner.name});
                    !r)
                    return r;
            }
        }
        return {};
    }

    Result<void> extras() {
        std::vector<Owner> everyone = m_sellers;
        // Shares and favourites: distinct pairs.
        std::set<std::pair<std::int64_t, std::int64_t>> shares, favourites;
        while (shares.size() < 60)
            shares.insert({m_rng.pick(m_clientIds), m_rng.pick(everyone).id});
        for (auto [cid, uid] : shares)
            if (auto r = exec("INSERT INTO ClientShare (CID, UUID) VALUES (?1, ?2)", {cid, uid}); !r)
                return r;
        while (favourites.size() < 120)
            favourites.insert({m_rng.pick(m_clientIds), m_rng.pick(everyone).id});
        for (auto [cid, uid] : favourites)
            if (auto r = exec("INSERT INTO ClientFav (CID, SUID) VALUES (?1, ?2)", {cid, uid}); !r)
                return r;

        // Transfer history: who moved which client from whom to whom.
        for (int i = 0; i < 40; ++i) {
            const Owner &from = m_rng.pick(everyone);
            const Owner &to = m_rng.pick(everyone);
            std::int64_t cid = m_rng.pick(m_clientIds);
            if (auto r = exec("INSERT INTO ClientChg (CID, DOUSER, FUSER, TUSER, Reason, DOID, FID, "
                              "TOID, sDate) VALUES (?1, '系统管理员', ?2, ?3, ?4, 1, ?1, ?5, ?6)",
                              {cid, from.name, to.name,
                               std::string(m_rng.chance(50) ? "员工离职交接" : "区域调整"), to.id,
                               dateTimeText(m_now - m_rng.between(1, 300) * kDay)});
                !r)
                return r;
        }

        for (int i = 0; i < 30; ++i) {
            const Owner &who = m_rng.pick(everyone);
            if (auto r = exec("INSERT INTO xLog (UUID, UNAME, sType, MSG, iTIME) VALUES (?1, ?2, "
                              "?3, ?4, ?5)",
                              {who.id, who.name, std::string(i % 3 ? "删联系人" : "删跟进记录"),
                               "联系人=" + std::string(m_rng.pick(surnames())) +
                                   std::string(m_rng.pick(givenNames())),
                               dateTimeText(m_now - m_rng.between(1, 200) * kDay)});
                !r)
                return r;
        }
        for (int i = 0; i < 50; ++i) {
            const Owner &who = m_rng.pick(everyone);
            if (auto r = exec("INSERT INTO SMsLog (UUID, sContent, Infos, sTime) VALUES (?1, ?2, "
                              "?3, ?4)",
                              {who.id,
                               std::string(i % 2 ? "您好，新版产品资料已发送至您的邮箱，请查收。"
                                                 : "尊敬的客户，本月优惠活动即将结束，欢迎咨询。"),
                               std::string(m_rng.pick(surnames())) + "先生 " + mobile(),
                               dateTimeText(m_now - m_rng.between(0, 120) * kDay -
                                            m_rng.between(0, 80000))});
                !r)
                return r;
        }
        for (auto [owner, name, sql, pub] :
             {std::tuple{m_sellers.front().id, "正式客户", " AND sLevel=@@正式客户@@", 1},
              std::tuple{m_sellers.front().id, "待收款", " AND sLevel LIKE @@%待收款%@@", 0}})
            if (auto r = exec("INSERT INTO xSql (UUID, SN, Sql, IsPub) VALUES (?1, ?2, ?3, ?4)",
                              {owner, std::string(name), std::string(sql), std::int64_t{pub}});
                !r)
                return r;
        return {};
    }

    // The account of qmserver's own SMS gateway as `./crm run` configures it.
    Result<void> smsAccount() {
        for (auto [sn, sv] : {std::pair{"WSULOGIN", kDemoSmsCorpId}, std::pair{"WSPASS", kDemoSmsPassword}})
            if (auto r = exec("UPDATE xSetting SET SV = ?1 WHERE SN = ?2",
                              {std::string(sv), std::string(sn)});
                !r)
                return r;
        return {};
    }

    Connection &m_c;
    Dialect m_d;
    Rng m_rng;
    Seconds m_now; // start of today: the same data all day long
    std::map<std::string_view, std::int64_t> m_orgs, m_roles, m_searchRoles, m_userIds;
    std::vector<Owner> m_sellers;
    Owner m_poolOwner;
    std::vector<std::int64_t> m_clientIds;
};

} // namespace

Result<void> demo(Connection &connection) {
    return inTransaction(connection, [&] { return DemoWriter(connection).run(); });
}

} // namespace qm::schema
