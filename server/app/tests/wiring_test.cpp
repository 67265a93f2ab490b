// The statements of the client's start-up, in its own dialect, through the
// program's translator on a database made by init.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/database_url.h"
#include "app/translators.h"
#include "http/http_server.h"
#include "http_channel.h"
#include "packet_table.h"
#include "schema/schema.h"

namespace qm::app {
namespace {

// Starts a real HTTP server over a freshly initialised SQLite database and sends statements
// written in the client's dialect to it through the HTTP channel, checking that each runs only
// because the translator rewrote it. SetUp builds the chain in order: database file, schema, a
// Service with one port, an HttpServer on a free port, the channel, and then a login. The session
// token is carried from each answer into the next request through call(), so every request after
// the login goes through it.
class WiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto path = std::filesystem::path(QM_TEST_TMP) / "app_wiring.sqlite";
        // Deletes the database file and its write-ahead-log and shared-memory side files, so each
        // run starts empty; removing a file that isn't there just answers false.
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path.string() + suffix);
        // The open hook registers the SQL functions that translated statements call, so it must be
        // given on every connection the pool opens.
        auto db = openDatabaseUrl("sqlite:" + path.string(), 4, sqliteOpenHook());
        ASSERT_TRUE(db) << db.error().message;
        {
            auto lease = db->database->acquire();
            ASSERT_TRUE(lease);
            auto r = schema::init(**lease, schema::InitOptions{});
            ASSERT_TRUE(r) << r.error().message;
        }
        ServiceOptions options;
        options.sessionSecret = "wiring";
        service = std::make_unique<Service>(options);
        // The port is added only after schema::init, so the catalogue the translator reads already
        // holds the schema's tables and views.
        service->addPort(1, db->database, translatorFactory());
        http::HttpOptions h;
        // Port 0 lets the system choose a free port; start() answers the bound one, which the
        // channel URL then uses.
        h.port = 0;
        h.threads = 2;
        server = std::make_unique<http::HttpServer>(*service, h);
        auto port = server->start();
        ASSERT_TRUE(port);
        channel::ChannelOptions o;
        o.url = "http://127.0.0.1:" + std::to_string(*port) + "/bin";
        channel = std::make_unique<channel::HttpChannel>(o);

        wire::Request login;
        login.operation = wire::Operation::GetProc;
        login.procName = "PP_Login";
        login.param = {std::string("admin"), std::string("807219")};
        login.iType = 1;
        // Logs in through a stored-procedure call; an empty session means the login was refused,
        // and sErr says why.
        auto answer = channel->call(login);
        ASSERT_TRUE(answer) << answer.error().message;
        ASSERT_FALSE(answer->session.empty()) << answer->sErr;
        session = answer->session;
    }

    // Sends one operation with the current session and keeps the session that the answer carries
    // for the next request.
    wire::Response call(const char *operation, const std::string &sql) {
        wire::Request r;
        r.operation = wire::operationOf(operation);
        r.sql = sql;
        r.session = session;
        auto answer = channel->call(r);
        // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
        // return void; on a transport failure a default Response comes back.
        EXPECT_TRUE(answer) << answer.error().message;
        if (!answer)
            return {};
        session = answer->session;
        return *answer;
    }

    std::unique_ptr<Service> service;
    std::unique_ptr<http::HttpServer> server;
    std::unique_ptr<channel::HttpChannel> channel;
    std::string session;
};

TEST_F(WiringTest, ClientDialectRunsThroughTheTranslator) {
    // INSERT without INTO, a table name in another letter case, ISNULL and
    // "+" on strings, TOP: each needs the translator, not the raw text.
    auto insert = call("ExecSql", "INSERT xorg (OrgName) VALUES ('销售部')");
    ASSERT_EQ(insert.sErr, "OK");
    EXPECT_EQ(insert.ret, wire::Value{std::int64_t{1}});

    auto users = call("GetSql", "SELECT ID,ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo "
                                "Order By OrgName,UNAME");
    ASSERT_EQ(users.sErr, "OK");
    // column("UNAME") answers the column's index, which is 1 because ID is selected first.
    auto t = testing::readPacket(users.packet);
    ASSERT_GE(t.rows.size(), 1u);
    ASSERT_EQ(t.column("UNAME"), 1);
    const auto *name = std::get_if<std::string>(&t.rows[0][1]);
    ASSERT_TRUE(name);
    // The '-' shows that "+" ran as string joining after the rewrite, not as numeric addition.
    EXPECT_NE(name->find('-'), std::string::npos) << *name; // department + "-" + name

    // Finds the row inserted into lower-case xorg through upper-case XORG, so both names resolve
    // to one table.
    auto count = call("GetValue", "SELECT TOP 1 COUNT(*) FROM XORG WHERE OrgName='销售部'");
    ASSERT_EQ(count.sErr, "OK");
    EXPECT_EQ(count.ret, wire::Value{std::int64_t{1}});

    // A bare procedure call with arguments must also become something the engine can run.
    auto stats = call("GetSql", "GetOrgTj '2024-01-01','2024-12-31'");
    EXPECT_EQ(stats.sErr, "OK");

    // An unknown table must come back as an engine error, not as "OK".
    EXPECT_NE(call("GetSql", "SELECT * FROM NoSuchTable").sErr, "OK");
}

} // namespace
} // namespace qm::app
