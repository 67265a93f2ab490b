// The server's access rules through the real wire, on the corpus fixture
// (users: 1 admin; 2 lisi, salesperson without department, role 1, search
// role covering Wang; 3 wang, sees his department 2, may change others'
// clients; 4 zhao, salesperson of department 3; clients 1 of lisi, 2 and 42
// of Wang, 142 of zhao shared with Wang, 143 of the shared owner 147).
// What a salesperson may not do is refused and changes nothing; what his
// screens send still works; each kind of user sees the clients he may see.

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/password_hash.h"
#include "common/text_codec.h"
#include "fixture_databases.h"
#include "loopback_server.h"
#include "packet_table.h"
#include "schema/sql_text.h"
#include "service/login_throttle.h"

namespace qm::conformance {
namespace {

using wire::Operation;

class Guard : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        std::string error;
        auto *tpl = templateFor(GetParam(), error);
        ASSERT_NE(tpl, nullptr) << error;
        auto db = tpl->fresh();
        ASSERT_TRUE(db) << db.error().message;
        m_db = std::move(*db);
        ServiceOptions options;
        options.log = &m_log;
        auto server = LoopbackServer::start(m_db->database(), options);
        ASSERT_TRUE(server) << server.error().message;
        m_server = std::move(*server);
        ASSERT_NO_FATAL_FAILURE(as("admin"));
        m_admin = m_server->session();
    }

    // The rows PP_Login answers; 9 when the call itself failed.
    std::size_t rowsOfLogin(const std::string &login, const std::string &password) {
        auto rows = m_server->login(login, password);
        return rows ? *rows : 9;
    }

    void as(const std::string &login, const std::string &password = "807219") {
        auto rows = m_server->login(login, password);
        ASSERT_TRUE(rows) << rows.error().message;
        ASSERT_EQ(*rows, 1u) << "login of " << login;
    }

    wire::Response call(Operation op, const std::string &sql) {
        auto answer = m_server->call(op, sql);
        EXPECT_TRUE(answer) << answer.error().message;
        return answer ? *answer : wire::Response{};
    }

    // The first column of every row, joined by blanks.
    std::string column(const std::string &sql) {
        auto answer = call(Operation::GetSql, sql);
        if (answer.sErr != "OK")
            return "error: " + answer.sErr;
        auto table = testing::readPacket(answer.packet);
        std::string out;
        for (const auto &row : table.rows)
            out += (out.empty() ? "" : " ") + show(row.at(0));
        return out;
    }

    // What the database holds, read as the administrator.
    std::string held(const std::string &sql) {
        const std::string mine = m_server->session();
        m_server->useSession(m_admin);
        auto answer = call(Operation::GetValue, sql);
        m_server->useSession(mine);
        EXPECT_EQ(answer.sErr, "OK") << sql;
        return show(answer.ret);
    }

    // The stored password of a user, read from the engine itself.
    wire::Bytes storedPassword(std::int64_t id) {
        auto lease = m_db->database()->acquire();
        EXPECT_TRUE(lease);
        auto v = (*lease)->scalar(schema::statement(m_db->database()->dialect(),
                                                    "SELECT Pwd FROM UserInfo WHERE ID = ?1", {id}));
        EXPECT_TRUE(v);
        const auto *bytes = v ? std::get_if<wire::Bytes>(&*v) : nullptr;
        return bytes ? *bytes : wire::Bytes{};
    }

    void storePassword(std::int64_t id, wire::Bytes bytes) {
        auto lease = m_db->database()->acquire();
        ASSERT_TRUE(lease);
        auto r = (*lease)->execute(schema::statement(m_db->database()->dialect(),
                                                     "UPDATE UserInfo SET Pwd = ?1 WHERE ID = ?2",
                                                     {std::move(bytes), id}),
                                   nullptr);
        ASSERT_TRUE(r) << r.error().message;
    }

    static bool isSlowHash(const wire::Bytes &b) {
        return std::string(b.begin(), b.end()).starts_with("$argon2id$");
    }

    std::ostringstream m_log;
    std::unique_ptr<CaseDatabase> m_db;
    std::unique_ptr<LoopbackServer> m_server;
    std::string m_admin;
};

struct Attack {
    const char *name;
    Operation op;
    const char *sql;
    const char *refusal; // a fragment of sErr; null: answered, changing nothing
    const char *check;   // read as the administrator afterwards
    const char *expected;
    std::int64_t changes = 0; // when answered
};

const Attack kAttacks[] = {
    {"reads every password digest", Operation::GetSql, "SELECT ULOGIN, Pwd FROM UserInfo", "Pwd",
     nullptr, nullptr},
    {"reads them through a star", Operation::GetSql, "SELECT * FROM UserInfo", "Pwd", nullptr, nullptr},
    {"reads them through a derived table", Operation::GetSql,
     "SELECT u.ULOGIN FROM (SELECT * FROM userinfo) u", "Pwd", nullptr, nullptr},
    {"tests a digest in a sub-select", Operation::GetValue,
     "SELECT COUNT(*) FROM vUserInfo WHERE ID IN (SELECT ID FROM UserInfo WHERE pwd=HashBytes('md5','807219'))",
     "Pwd", nullptr, nullptr},
    {"orders by the digest", Operation::GetSql, "SELECT ID FROM UserInfo ORDER BY Pwd", "Pwd", nullptr,
     nullptr},
    {"copies what the digest says into a column he can read", Operation::ExecSql,
     "UPDATE UserInfo SET sMemo=CASE WHEN Pwd=HashBytes('md5','807219') THEN 'y' ELSE 'n' END WHERE ID=2",
     "Pwd", "SELECT sMemo FROM UserInfo WHERE ID=2", ""},
    {"sets the administrator's password by login name", Operation::ExecSql,
     "UPDATE UserInfo SET Pwd=HashBytes('md5','x') WHERE ULOGIN='admin'", "ID=n",
     "SELECT COUNT(*) FROM UserInfo WHERE ID=1", "1"},
    {"sets the administrator's password by id", Operation::ExecSql,
     "UPDATE UserInfo SET Pwd=HashBytes('md5','x') WHERE ID=1", "用户管理", nullptr, nullptr},
    {"makes himself administrator", Operation::ExecSql, "UPDATE UserInfo SET IsAdmin=1 WHERE ID=2",
     "用户管理", "SELECT IsAdmin FROM UserInfo WHERE ID=2", "0"},
    {"changes his flags with his password", Operation::ExecSql,
     "UPDATE UserInfo SET Pwd=HashBytes('md5','x'),IsAdmin='1' WHERE ID=2", "用户管理",
     "SELECT IsAdmin FROM UserInfo WHERE ID=2", "0"},
    {"grants his role every right", Operation::ExecSql,
     "INSERT xRoleFunc(RoleID,FuncID,IsAdd,IsDel,IsUpd) Values(1,1,1,1,1)", "权限设置",
     "SELECT COUNT(*) FROM xRoleFunc WHERE RoleID=1", "4"},
    {"adds a user", Operation::ExecSql,
     "INSERT INTO UserInfo(ULOGIN,UNAME,Pwd) values('evil','evil',hashbytes('md5','1'))", "用户管理",
     "SELECT COUNT(*) FROM UserInfo", "5"},
    {"deletes the administrator", Operation::ExecSql, "DELETE UserInfo  WHERE ID=1", "用户管理",
     "SELECT COUNT(*) FROM UserInfo WHERE ID=1", "1"},
    {"deletes another user's client", Operation::ExecSql, "DELETE Client  WHERE ID=42", nullptr,
     "SELECT COUNT(*) FROM Client WHERE ID=42", "1"},
    {"renames another user's client", Operation::ExecSql,
     "UPDATE Client SET ClientName='mine' WHERE ID=42", nullptr,
     "SELECT ClientName FROM Client WHERE ID=42", "Beta"},
    {"moves another user's client to himself", Operation::ExecSql,
     "UPDATE Client SET UUID=2 WHERE ID=42", "客户转移", "SELECT UUID FROM Client WHERE ID=42", "3"},
    {"adds a contact to another user's client", Operation::ExecSql,
     "INSERT INTO ClientLink(CID,SNAME) values('142','x')", "非管理员",
     "SELECT COUNT(*) FROM ClientLink WHERE CID=142", "0"},
    {"shares another user's client", Operation::ExecSql, "INSERT ClientShare(CID,UUID) Values(142,2)",
     "客户共享", "SELECT COUNT(*) FROM ClientShare WHERE CID=142", "1"},
    {"deletes inside a read call", Operation::GetValue, "SELECT COUNT(*) FROM Client DELETE ClientLink",
     "read call", "SELECT COUNT(*) FROM ClientLink", "4"},
    {"deletes inside a list call", Operation::GetSql, "DELETE Client WHERE ID=1 SELECT * FROM xOrg",
     "read call", "SELECT COUNT(*) FROM Client WHERE ID=1", "1"},
    {"writes the log in the administrator's name", Operation::ExecSql,
     "INSERT xLog(UUID,UNAME,sType,MSG)VALUES (1,'系统管理员','删客户','x')", "UUID=2",
     "SELECT COUNT(*) FROM xLog", "1"},
    {"publishes a query to every desk", Operation::ExecSql,
     "INSERT xSql(UUID,SN,Sql,IsPub)Values(2,'公开',' AND 1=1',1)", "公共查询定义",
     "SELECT COUNT(*) FROM xSql WHERE IsPub=1", "1"},
    {"makes his own query public", Operation::ExecSql, "UPDATE  xSql SET IsPub=1 WHERE UUID=2",
     "公共查询定义", "SELECT COUNT(*) FROM xSql WHERE IsPub=1", "1"},
    {"calls the login from a statement", Operation::GetSql, "PP_Login 'admin','807219'", "PP_Login",
     nullptr, nullptr},
    {"runs the conversion statistics without their right", Operation::GetSql,
     "GetOrgTj '2000-01-01','2099-12-31'", "客户转化率", nullptr, nullptr},
    // Last: it takes his own client and the shared owner's, and only those.
    {"deletes every client", Operation::ExecSql, "DELETE Client", nullptr,
     "SELECT COUNT(*) FROM Client WHERE UUID NOT IN (2,147)", "3", 2},
};

TEST_P(Guard, RefusesTheAttacksOfASalespersonAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(as("lisi"));
    for (const Attack &a : kAttacks) {
        SCOPED_TRACE(a.name);
        auto answer = call(a.op, a.sql);
        if (a.refusal) {
            EXPECT_NE(answer.sErr, "OK") << a.sql;
            EXPECT_NE(answer.sErr.find(a.refusal), std::string::npos) << a.sql << "\n  -> " << answer.sErr;
        } else {
            EXPECT_EQ(answer.sErr, "OK") << a.sql;
            EXPECT_EQ(show(answer.ret), std::to_string(a.changes)) << a.sql;
        }
        if (a.check)
            EXPECT_EQ(held(a.check), a.expected) << a.check;
    }
    // The administrator's password still opens his account.
    ASSERT_NO_FATAL_FAILURE(as("admin"));
}

struct OwnWork {
    const char *sql;
    std::int64_t changes;
};

// What a salesperson's own screens send: his clients, contacts, follow-ups,
// sales, favourites, saved queries, a client of the shared owner.
const OwnWork kOwnWork[] = {
    {"INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,consultType,Trade,FLD1,FLD2,FLD3,FLD4,FLD5,"
     "FLD6,FLD7,FLD8,FLD9,FLD10,INDATE,NextDate) values('2','自己的','','','','','','','','','','','','','',"
     "'','','',GetDate(),null)",
     1},
    {"UPDATE Client SET ClientName='甲公司',Province='',City='广州',sLevel='',sType='',consultType='',Trade='',"
     "FLD1='',FLD2='',FLD3='',FLD4='',FLD5='',FLD6='',FLD7='',FLD8='',FLD9='',FLD10='',NextDate=null WHERE ID=1 "
     "AND UUID=2",
     1},
    {"INSERT INTO ClientLink(CID,SNAME,SEX,Duty,Tel,Fax,Phone,HomeTel,QQ,Addr,Nick,sMemo,FLD1,FLD2,FLD3,FLD4,FLD5,"
     "FLD6,FLD7,FLD8,FLD9,FLD10,Born) values('1','新联系人','男','','','','','','','','','','','','','','','','',"
     "'','','',null)",
     1},
    {"UPDATE ClientLink SET Duty='经理' WHERE ID=1 AND CID=1", 1},
    {"INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime,GPeople) values('1','电话','','','',"
     "'2024-03-01 10:20:30','李四')",
     1},
    {"UPDATE CLIENT SET LDATE='2024-03-01 10:20:30' WHERE ID=1", 1},
    {"INSERT INTO ClientSale(CID,consultType,sDate,sMoney,IsKP,sMoney1,IsZSale,sMemo,GPEOPLE) values('1','',"
     "'2024-04-01','10','0','10','0','','李四')",
     1},
    {"INSERT ClientFav(CID,SUID) Values(2,2)", 1},
    {"DELETE clientFav  WHERE CID IN(2,42) AND SUID=2", 2},
    {"INSERT xSql(UUID,SN,Sql,IsPub)Values(2,'我的',' AND City = @@广州@@',0)", 1},
    {"UPDATE Client SET City='佛山' WHERE ID=143", 1},
    {"INSERT SMsLog(UUID,sContent,Infos) Values(2,'您好','甲公司')", 1},
    {"DELETE Client  WHERE ID=1 AND UUID=2", 1},
};

TEST_P(Guard, LetsASalespersonDoHisOwnWork) {
    ASSERT_NO_FATAL_FAILURE(as("lisi"));
    for (const OwnWork &w : kOwnWork) {
        auto answer = call(Operation::ExecSql, w.sql);
        EXPECT_EQ(answer.sErr, "OK") << w.sql;
        EXPECT_EQ(show(answer.ret), std::to_string(w.changes)) << w.sql;
    }
    // His own password, stored as the slow hash, opens his account.
    auto answer = call(Operation::ExecSql, "update Userinfo SET Pwd=HashBytes('md5','newpass1') WHERE ID=2");
    EXPECT_EQ(answer.sErr, "OK");
    EXPECT_TRUE(isSlowHash(storedPassword(2)));
    EXPECT_EQ(rowsOfLogin("lisi", "807219"), 0u);
    ASSERT_NO_FATAL_FAILURE(as("lisi", "newpass1"));
}

struct Sight {
    const char *login;
    const char *sql;
    const char *ids;
};

const Sight kSights[] = {
    // Wang sees his department (his own clients 2 and 42) and 142, shared with him.
    {"wang", "SELECT ID FROM Client ORDER BY ID", "2 42 142"},
    {"wang", "SELECT ID FROM vClient ORDER BY ID", "2 42 142"},
    {"wang", "SELECT DISTINCT CID FROM ClientLink ORDER BY CID", "2 42"},
    {"wang", "SELECT DISTINCT ID FROM vClientRec ORDER BY ID", "42"},
    {"wang",
     "SELECT ID FROM vClient WHERE 1=1 AND (OrgID=2 OR ID IN(SELECT CID FROM ClientShare WHERE UUID=3)) ORDER BY ID",
     "2 42 142"},
    {"wang", "SELECT c.ID FROM Client c JOIN ClientLink l ON l.CID=c.ID WHERE l.SNAME='张三'", "42"},
    // Searches by contact among the clients he sees; a first row is the first he may see.
    {"wang",
     "SELECT ID FROM vClient WHERE 1=1 AND ID IN (SELECT ID FROM vClientLink WHERE Phone LIKE '138%' OR "
     "SNAME='张三') ORDER BY ID",
     "2 42"},
    {"wang", "SELECT ID FROM vClient WHERE ID IN (SELECT TOP 1 CID FROM ClientLink ORDER BY CID)", "2"},
    {"wang", "SELECT CID FROM ClientFav ORDER BY CID", "42"},
    // lisi: his own, those of Wang (his search role) and 2, shared with him.
    {"lisi", "SELECT ID FROM Client ORDER BY ID", "1 2 42"},
    {"lisi", "SELECT COUNT(*) FROM vClientSale", "2"},
    // Lists of the first rows in an order, as every list screen reads them.
    {"lisi", "SELECT TOP 10 ID FROM vClient WHERE 1=1 ORDER BY ID DESC", "42 2 1"},
    {"wang", "SELECT TOP 10 ID FROM vClient WHERE 1=1 ORDER BY ID DESC", "142 42 2"},
    {"zhao", "SELECT TOP 10 CID FROM ClientLink ORDER BY ID DESC", ""},
    {"lisi", "SELECT DISTINCT ID FROM vClientRec WHERE ID IN (SELECT CID FROM ClientLink WHERE SNAME='张三') ORDER BY ID",
     "1 42"},
    // The visibility limit his tabs send, and shares read beside his clients.
    {"lisi",
     "SELECT ID FROM vClient WHERE 1=1 AND (UUID=2 OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=1) OR ID "
     "IN(SELECT CID FROM ClientShare WHERE UUID=2)) ORDER BY ID",
     "1 2 42"},
    // Another user's limit sent by lisi still narrows what lisi sees.
    {"lisi",
     "SELECT ID FROM vClient WHERE 1=1 AND (UUID=3 OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=0) OR ID "
     "IN(SELECT CID FROM ClientShare WHERE UUID=3)) ORDER BY ID",
     "2 42"},
    {"lisi", "SELECT ID FROM vClient WHERE ID IN (SELECT CID FROM ClientShare WHERE UUID=3)", ""},
    {"lisi", "SELECT CID FROM ClientShare WHERE UUID=3", ""},
    {"lisi", "SELECT COUNT(*) FROM ClientShare", "1"},
    {"lisi", "SELECT ID FROM Client WHERE ID NOT IN (SELECT CID FROM ClientShare) ORDER BY ID", "1 42"},
    {"lisi", "SELECT c.ID FROM Client c WHERE c.ID IN (SELECT CID FROM ClientShare WHERE CID<>142) ORDER BY ID", "2"},
    // zhao: only his own.
    {"zhao", "SELECT ID FROM vClient ORDER BY ID", "142"},
    {"zhao", "SELECT ID FROM vClient WHERE ID IN (SELECT CID FROM ClientShare WHERE UUID=3)", "142"},
    // The first share he may see is his own client's, not client 2's.
    {"zhao", "SELECT ID FROM vClient WHERE ID IN (SELECT TOP 1 CID FROM ClientShare ORDER BY CID)", "142"},
    {"zhao", "SELECT COUNT(*) FROM ClientShare", "1"},
    {"zhao", "SELECT COUNT(*) FROM ClientLink", "0"},
    {"zhao", "SELECT COUNT(*) FROM ClientChg", "0"},
    {"zhao", "SELECT ID FROM vClient WHERE ID IN (SELECT CID FROM ClientLink WHERE Phone LIKE '138%')", ""},
    {"zhao", "SELECT COUNT(*) FROM vClientLink WHERE ID IN (SELECT CID FROM ClientLink)", "0"},
    // The contact number check looks across users, and answers an id only.
    {"zhao", "select top 1 id from ClientLink where   ID<>0 and ( Phone='13800000001')", "1"},
    {"zhao", "SELECT Phone FROM ClientLink WHERE Phone='13800000001'", ""},
    {"zhao", "SELECT COUNT(*) FROM ClientLink WHERE Phone LIKE '138%'", "0"},
    // The pick lists of provinces come from every client.
    {"zhao", "SELECT DISTINCT Province AS SV FROM Client WHERE Province='Hebei' Order By Province", "Hebei"},
    {"admin", "SELECT COUNT(*) FROM Client", "5"},
};

TEST_P(Guard, ShowsEachUserTheClientsHeMaySee) {
    for (const Sight &s : kSights) {
        ASSERT_NO_FATAL_FAILURE(as(s.login));
        EXPECT_EQ(column(s.sql), s.ids) << s.login << ": " << s.sql;
    }
}

TEST_P(Guard, EndsTheSessionOfADisabledUserOnEveryInstance) {
    ASSERT_NO_FATAL_FAILURE(as("lisi"));
    const std::string lisi = m_server->session();
    // A second instance with the same secret accepts lisi's session.
    ServiceOptions same;
    same.sessionSecret = "conformance";
    auto other = LoopbackServer::start(m_db->database(), same);
    ASSERT_TRUE(other);
    (*other)->useSession(lisi);
    EXPECT_EQ((*other)->call(Operation::GetValue, "SELECT COUNT(*) FROM xOrg")->sErr, "OK");

    m_server->useSession(m_admin);
    EXPECT_EQ(call(Operation::ExecSql, "UPDATE UserInfo SET IsUse='0' WHERE ID=2").sErr, "OK");
    m_server->useSession(lisi);
    auto here = call(Operation::GetValue, "SELECT COUNT(*) FROM xOrg");
    EXPECT_EQ(here.code, wire::ErrorCode::Session);
    EXPECT_EQ(here.sErr, kUserGone);
    // The other instance may hold lisi for a second at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto there = (*other)->call(Operation::GetValue, "SELECT COUNT(*) FROM xOrg");
    ASSERT_TRUE(there);
    EXPECT_EQ(there->code, wire::ErrorCode::Session);
}

TEST_P(Guard, UpgradesAnOldDigestAtTheNextLogin) {
    const auto md5 = hashBytesMd5("807219");
    ASSERT_NO_FATAL_FAILURE(storePassword(4, wire::Bytes(md5.begin(), md5.end())));
    EXPECT_EQ(rowsOfLogin("zhao", "wrong"), 0u);
    EXPECT_EQ(storedPassword(4).size(), 16u);
    ASSERT_NO_FATAL_FAILURE(as("zhao"));
    EXPECT_TRUE(isSlowHash(storedPassword(4)));
    ASSERT_NO_FATAL_FAILURE(as("zhao"));
    // Users added by the administrator get the slow hash at once.
    EXPECT_TRUE(isSlowHash(storedPassword(2)));
}

TEST_P(Guard, ThrottlesGuessingAndLogsEveryFailure) {
    for (int i = 0; i < LoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(rowsOfLogin("lisi", "Guess#1234"), 0u);
    // The right password now answers as a failed login, for the name and for
    // the address the guesses came from.
    EXPECT_EQ(rowsOfLogin("lisi", "807219"), 0u);
    EXPECT_EQ(rowsOfLogin("zhao", "807219"), 0u);
    const std::string log = m_log.str();
    EXPECT_NE(log.find("login-failed login=lisi peer=127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("throttled"), std::string::npos) << log;
    EXPECT_EQ(log.find("Guess#1234"), std::string::npos);
    EXPECT_EQ(log.find("807219"), std::string::npos);
}

std::string engineName(const ::testing::TestParamInfo<Engine> &info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Guard, ::testing::Values(Engine::Sqlite), engineName);
INSTANTIATE_TEST_SUITE_P(Postgres, Guard, ::testing::Values(Engine::Postgres), engineName);

TEST(Throttle, PausesGrowAndEnd) {
    LoginThrottle t;
    const std::int64_t t0 = 1000;
    for (int i = 0; i < LoginThrottle::kFreeFailures - 1; ++i) {
        EXPECT_TRUE(t.allows("a", "p", t0));
        t.failed("a", "p", t0);
    }
    EXPECT_TRUE(t.allows("a", "", t0));
    t.failed("a", "", t0); // the fifth: a pause of 1 s
    EXPECT_FALSE(t.allows("A", "", t0));
    EXPECT_TRUE(t.allows("a", "", t0 + 1));
    t.failed("a", "", t0 + 1); // 2 s
    EXPECT_FALSE(t.allows("a", "", t0 + 2));
    EXPECT_TRUE(t.allows("a", "", t0 + 3));
    for (int i = 0; i < 20; ++i)
        t.failed("a", "", t0 + 3);
    EXPECT_FALSE(t.allows("a", "", t0 + 3 + LoginThrottle::kMaxPauseSeconds - 1));
    EXPECT_TRUE(t.allows("a", "", t0 + 3 + LoginThrottle::kMaxPauseSeconds));
    // Other names are not slowed by this one; a success clears a name.
    EXPECT_TRUE(t.allows("b", "", t0 + 3));
    t.succeeded("a");
    EXPECT_TRUE(t.allows("a", "", t0 + 3));
    // The window ends: the failures are forgotten.
    for (int i = 0; i < 5; ++i)
        t.failed("c", "", t0);
    EXPECT_TRUE(t.allows("c", "", t0 + LoginThrottle::kWindowSeconds));
}

} // namespace
} // namespace qm::conformance
