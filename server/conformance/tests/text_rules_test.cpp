// Text as SQL Server's Chinese collation (Chinese_PRC_CI_AS) treats it, through
// the whole server on both engines: ORDER BY in its order, `=` and the unique
// names without regard to trailing blanks, LIKE unchanged. The expected orders
// are written from the collation's rules: NULL, then the empty text, digits,
// Latin letters without regard to case, then hanzi, the GB2312 level-1 ones by
// pinyin and the level-2 ones after them.

#include <cstdio>

#include <gtest/gtest.h>

#include "fixture_databases.h"
#include "loopback_server.h"
#include "packet_table.h"

namespace qm::conformance {
namespace {

class ChineseText : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        std::string error;
        auto *tpl = templateFor(GetParam(), error);
        ASSERT_NE(tpl, nullptr) << error;
        auto db = tpl->fresh();
        ASSERT_TRUE(db) << db.error().message;
        m_db = std::move(*db);
        auto server = LoopbackServer::start(m_db->database());
        ASSERT_TRUE(server) << server.error().message;
        m_server = std::move(*server);
        auto rows = m_server->login("admin", "807219");
        ASSERT_TRUE(rows && *rows == 1u);
    }

    void TearDown() override {
        m_server.reset();
        m_db.reset();
    }

    // The server's answer: "OK" or its error text.
    std::string exec(const std::string &sql) { return call(wire::Operation::ExecSql, sql).sErr; }

    std::string value(const std::string &sql) {
        auto answer = call(wire::Operation::GetValue, sql);
        return answer.sErr == "OK" ? show(answer.ret) : answer.sErr;
    }

    // The first column of a query's rows, in order.
    std::vector<std::string> column(const std::string &sql) {
        auto answer = call(wire::Operation::GetSql, sql);
        if (answer.sErr != "OK")
            return {answer.sErr};
        std::string error;
        auto table = testing::readPacket(answer.packet, &error);
        std::vector<std::string> out;
        for (const auto &row : table.rows)
            out.push_back(show(row.at(0)));
        return error.empty() ? out : std::vector<std::string>{error};
    }

private:
    wire::Response call(wire::Operation operation, const std::string &sql) {
        wire::Request r;
        r.operation = operation;
        r.sql = sql;
        auto answer = m_server->call(r);
        if (!answer) {
            ADD_FAILURE() << answer.error().message;
            return {};
        }
        return *answer;
    }

    std::unique_ptr<CaseDatabase> m_db;
    std::unique_ptr<LoopbackServer> m_server;
};

// Provinces of new clients t01..: a mixed list with null and the empty text.
const char *const kProvinces[] = {"上海", "Banana", "亍", "10", "", "阿", "齄", "zebra",
                                  "做",   "9",      "北京", "apple", "长沙", nullptr, "广州",
                                  "1",    "CHERRY"};
const std::vector<std::string> kProvinceOrder = {
    "NULL", "", "1", "10", "9", "apple", "Banana", "CHERRY", "zebra",
    "阿", "北京", "长沙", "广州", "上海", "做", // level 1: a, bei, chang, guang, shang, zuo
    "亍", "齄",                               // level 2: after every level-1 hanzi
};

TEST_P(ChineseText, OrderByFollowsTheChineseCollation) {
    int n = 0;
    for (const char *p : kProvinces) {
        char name[8];
        std::snprintf(name, sizeof name, "t%02d", ++n);
        std::string province = p ? "'" + std::string(p) + "'" : "null";
        ASSERT_EQ(exec("INSERT INTO Client(UUID,ClientName,Province) values('1','" + std::string(name) +
                       "'," + province + ")"),
                  "OK");
    }
    std::vector<std::string> descending(kProvinceOrder.rbegin(), kProvinceOrder.rend());
    struct Case {
        const char *what;
        std::string sql;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the mixed list", "SELECT Province FROM Client WHERE ClientName LIKE 't__' Order By Province",
         kProvinceOrder},
        {"the mixed list downwards",
         "SELECT Province FROM Client WHERE ClientName LIKE 't__' Order By Province DESC", descending},
        // The departments of the picker: 财务部 cai, 管理部 guan, 客服部 ke, 空部门 kong,
        // then 销售 with 二 er, 三 san, 一 yi.
        {"the department picker",
         "INSERT xOrg(OrgName) Values('客服部') INSERT xOrg(OrgName) Values('财务部') "
         "INSERT xOrg(OrgName) Values('销售三部')",
         {}},
        {"", "SELECT OrgName FROM xOrg Order By OrgName",
         {"财务部", "管理部", "客服部", "空部门", "销售二部", "销售三部", "销售一部"}},
        // DISTINCT: the sort key is taken outside the distinct rows on PostgreSQL.
        {"the province picker",
         "SELECT DISTINCT Province AS SV FROM Client WHERE ISNULL(Province,'')<>'' Order By Province",
         {"1", "10", "9", "apple", "Banana", "CHERRY", "Hebei", "zebra", "阿", "北京", "长沙",
          "广东", "广州", "上海", "做", "亍", "齄"}},
        // A select-list alias sorts by its own value (管理部-..., -李四 first).
        {"the user picker",
         "SELECT ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo Order By UNAME",
         {"-李四", "管理部-系统管理员", "销售二部-赵六", "销售一部-Wang", "销售一部-孙七"}},
    };
    for (const auto &c : cases) {
        if (c.expected.empty()) {
            EXPECT_EQ(exec(c.sql), "OK") << c.what;
            continue;
        }
        EXPECT_EQ(column(c.sql), c.expected) << c.what;
    }
}

TEST_P(ChineseText, EqualsAndUniqueNamesIgnoreTrailingBlanksButLikeDoesNot) {
    ASSERT_EQ(exec("INSERT INTO Client(UUID,ClientName) values('1','zz')"), "OK");
    ASSERT_EQ(exec("INSERT INTO Client(UUID,ClientName) values('1','yy  ')"), "OK");
    ASSERT_EQ(exec("INSERT INTO UserInfo(ULOGIN,UNAME,IsUse) values('zz','甲','1')"), "OK");
    struct Case {
        const char *what;
        std::string sql;
        std::string expected; // a value, or "refused" for a failing ExecSql
    };
    const Case cases[] = {
        {"the literal's blanks", "SELECT COUNT(*) FROM Client WHERE ClientName='zz '", "1"},
        {"the column's blanks", "SELECT COUNT(*) FROM Client WHERE ClientName='YY'", "1"},
        {"<>", "SELECT COUNT(*) FROM Client WHERE ClientName<>'zz   ' AND ClientName LIKE 'zz%'", "0"},
        {"IN", "SELECT COUNT(*) FROM Client WHERE ClientName IN ('x','ZZ  ')", "1"},
        {"CASE", "SELECT CASE ClientName WHEN 'zz ' THEN 1 ELSE 0 END FROM Client WHERE ClientName='zz'",
         "1"},
        {"a login name", "SELECT COUNT(*) FROM vUserInfo WHERE ULOGIN='zz '", "1"},
        {"an empty text is blanks", "SELECT COUNT(*) FROM Client WHERE ClientName='yy' AND '  '=''", "1"},
        {"LIKE counts the pattern's blanks", "SELECT COUNT(*) FROM Client WHERE ClientName LIKE 'zz '", "0"},
        {"the unique client name", "INSERT INTO Client(UUID,ClientName) values('1','zz ')", "refused"},
        {"renaming onto it", "UPDATE Client SET ClientName='YY' WHERE ClientName='zz'", "refused"},
        {"the unique login name", "INSERT INTO UserInfo(ULOGIN,UNAME,IsUse) values('zz ','乙','1')",
         "refused"},
        {"the unique contact name of one client",
         "INSERT INTO ClientLink(CID,SNAME) values('1','张三 ')", "refused"},
    };
    for (const auto &c : cases) {
        if (c.expected == "refused") {
            EXPECT_NE(exec(c.sql), "OK") << c.what;
            continue;
        }
        EXPECT_EQ(value(c.sql), c.expected) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ChineseText, ::testing::Values(Engine::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, ChineseText, ::testing::Values(Engine::Postgres));

} // namespace
} // namespace qm::conformance
