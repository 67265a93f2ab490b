// The service behind a real listener on loopback, called through the
// client's own channel, on fresh SQLite files.

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/sqlite/sqlite_database.h"
#include "http/http_server.h"
#include "http_channel.h"
#include "packet_table.h"
#include "service/passthrough_translator.h"
#include "service/service.h"
#include "schema/schema.h"
#include "tsql/sqlite_functions.h"

namespace qm {
namespace {

using wire::Value;

// Runs the service behind a real HTTP listener on a loopback ephemeral port and drives it through
// the client's HttpChannel, with each test on freshly created SQLite files. SetUp prepares two
// databases (ports 1 and 3; only port 3 holds a row), builds an Instance around them, then opens a
// channel to it. The sql helper logs in lazily once per port, caches the token in `tokens` and
// swaps in any renewed token a response brings back. Time comes from the fixture's atomic `clock`,
// so tests can move it to expire sessions, and `log` collects the service's log for inspection.
constexpr const char *kSecret = "test-session-secret";
// Idle lifetime of a session in seconds; tests move the clock against it to cross expiry.
constexpr std::int64_t kIdle = 600;

std::string freshPath(const std::string &name) {
    std::filesystem::path dir = std::filesystem::path(QM_TEST_TMP) / "service_http";
    std::filesystem::create_directories(dir);
    auto path = dir / (name + ".sqlite");
    // The WAL and shared-memory side files go too, so no state from an earlier run is carried into
    // the new database.
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
    return path.string();
}

std::shared_ptr<sqlite::SqliteDatabase> openDatabase(const std::string &name) {
    sqlite::DatabaseOptions options;
    options.path = freshPath(name);
    options.poolSize = 4;
    // As qmserver opens it: the procedures sort with the translator's collation.
    options.onOpen = registerSqliteFunctions;
    auto db = sqlite::SqliteDatabase::open(options);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; callers see a failure as nullptr.
    EXPECT_TRUE(db) << (db ? "" : db.error().message);
    return db ? std::shared_ptr<sqlite::SqliteDatabase>(std::move(*db)) : nullptr;
}

void run(Database &db, const std::string &sql) {
    auto lease = db.acquire();
    // ASSERT here returns only from run, not from the calling test.
    ASSERT_TRUE(lease);
    auto r = (*lease)->execute(Statement{sql, {}, {}}, nullptr);
    ASSERT_TRUE(r) << sql << ": " << r.error().message;
}

// Prepares a database the way `qmserver init` does, plus a scratch table T.
void prepare(Database &db) {
    auto lease = db.acquire();
    ASSERT_TRUE(lease);
    schema::InitOptions init;
    // Lays down the schema the tests rely on, including the PP_Login procedure that accepts the
    // password used by login().
    auto r = schema::init(**lease, init);
    ASSERT_TRUE(r) << r.error().message;
    run(db, "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT UNIQUE, N INT)");
}

// One qmserver instance: a service with its listener on an ephemeral port.
struct Instance {
    std::unique_ptr<Service> service;
    std::unique_ptr<http::HttpServer> server;
    int port = 0;

    // All ports share one factory shape: each connection gets a PassthroughTranslator that asks
    // this service whether a name is a procedure.
    Instance(const std::map<std::int32_t, std::shared_ptr<Database>> &ports, std::string secret,
             std::atomic<std::int64_t> *clock, std::ostream *log) {
        ServiceOptions options;
        options.sessionSecret = std::move(secret);
        options.idleTimeoutSeconds = kIdle;
        options.log = log;
        // Reads the fixture's atomic on every call, so the service sees clock changes the test
        // makes after construction.
        options.clock = [clock] { return clock->load(); };
        service = std::make_unique<Service>(std::move(options));
        // A raw pointer is captured because the translator factories live inside the service and
        // cannot outlive it.
        Service *svc = service.get();
        for (const auto &[n, db] : ports)
            service->addPort(n, db, [svc](Database &) {
                return std::make_unique<PassthroughTranslator>(
                    [svc](std::string_view name) { return svc->isProcedure(name); });
            });
        http::HttpOptions h;
        // Port 0 lets the system pick a free port; start() answers the one actually bound.
        h.port = 0;
        h.threads = 4;
        server = std::make_unique<http::HttpServer>(*service, h);
        auto bound = server->start();
        EXPECT_TRUE(bound) << (bound ? "" : bound.error().message);
        // A port of 0 after a failed start makes every call through url() fail rather than reach
        // another listener.
        port = bound ? *bound : 0;
    }

    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port) + "/bin";
    }
};

class ServiceHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        db1 = openDatabase(name + "_1");
        db3 = openDatabase(name + "_3");
        ASSERT_TRUE(db1 && db3);
        prepare(*db1);
        prepare(*db3);
        // The single row only in port 3's table lets tests tell the two databases apart by
        // counting.
        run(*db3, "INSERT INTO T (Name, N) VALUES ('only in 3', 3)");
        ports = {{1, db1}, {3, db3}};
        instance = std::make_unique<Instance>(ports, kSecret, &clock, &log);
        channel = makeChannel(*instance);
    }

    // The desk goes first: a server stopping with a kept-alive connection
    // open waits for that connection's idle timeout.
    void TearDown() override {
        channel.reset();
        instance.reset();
    }

    static std::unique_ptr<channel::HttpChannel> makeChannel(const Instance &i) {
        channel::ChannelOptions o;
        o.url = i.url();
        return std::make_unique<channel::HttpChannel>(o);
    }

    wire::Response call(channel::HttpChannel &ch, wire::Request request) {
        auto r = ch.call(request);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        // On transport failure a placeholder response carries a non-OK sErr, so the test's later
        // checks fail instead of reading an empty optional.
        return r ? *r : wire::Response{"transport failed", {}, {}, {}};
    }

    static wire::Request sqlRequest(std::string operation, std::string sql, std::int32_t port,
                                    std::string session) {
        wire::Request r;
        r.operation = wire::operationOf(operation);
        r.sql = std::move(sql);
        r.port = port;
        r.session = std::move(session);
        return r;
    }

    // Logs in on `port`; answers the session token.
    std::string login(std::int32_t port, std::string password = "807219") {
        wire::Request r;
        r.operation = wire::Operation::GetProc;
        r.procName = "PP_Login";
        r.param = {std::string("admin"), std::move(password)};
        r.iType = 1;
        r.port = port;
        auto response = call(*channel, r);
        EXPECT_EQ(response.sErr, "OK");
        return response.session;
    }

    wire::Response sql(const std::string &op, const std::string &text, std::int32_t port = 1) {
        // Tokens are per port because a session is only accepted on the port it was issued for.
        if (tokens[port].empty())
            tokens[port] = login(port);
        auto response = call(*channel, sqlRequest(op, text, port, tokens[port]));
        // Activity renews the session, so the newest token replaces the cached one whenever the
        // response carries one.
        if (!response.session.empty())
            tokens[port] = response.session;
        return response;
    }

    testing::PacketTable rows(const std::string &text, std::int32_t port = 1) {
        auto response = sql("GetSql", text, port);
        EXPECT_EQ(response.sErr, "OK") << text;
        return testing::readPacket(response.packet);
    }

    std::int64_t countOfT(std::int32_t port = 1) {
        auto response = sql("GetValue", "SELECT COUNT(*) FROM T", port);
        EXPECT_EQ(response.sErr, "OK");
        auto *n = std::get_if<std::int64_t>(&response.ret);
        // Gives -1 when the answer is not an integer, which no count can equal.
        return n ? *n : -1;
    }

    // Start time in seconds; tests add to it to age sessions.
    std::atomic<std::int64_t> clock{1'700'000'000};
    std::ostringstream log;
    std::shared_ptr<sqlite::SqliteDatabase> db1, db3;
    std::map<std::int32_t, std::shared_ptr<Database>> ports;
    std::unique_ptr<Instance> instance;
    std::unique_ptr<channel::HttpChannel> channel;
    std::map<std::int32_t, std::string> tokens;
};

TEST_F(ServiceHttpTest, CallsWithoutAValidSessionRunNothing) {
    // A correctly formed token for user "1" on port 1, but signed with another secret.
    const std::string stranger = SessionTokens("another secret", kIdle).issue("1", 1, clock);
    struct Case {
        const char *operation;
        const char *text;
        std::string session;
    };
    const std::vector<Case> cases = {
        {"ExecSql", "INSERT INTO T (Name) VALUES ('a')", ""},
        {"GetSql", "INSERT INTO T (Name) VALUES ('b')", ""},
        {"GetValue", "INSERT INTO T (Name) VALUES ('c')", "garbage"},
        {"ExecSql", "INSERT INTO T (Name) VALUES ('d')", stranger},
        {"GetSql", "GetOrgTj '2024-01-01','2024-12-31'", ""},
    };
    for (const auto &c : cases) {
        auto response = call(*channel, sqlRequest(c.operation, c.text, 1, c.session));
        EXPECT_EQ(response.sErr, kSessionInvalid) << c.operation << " " << c.text;
        EXPECT_TRUE(response.session.empty());
        EXPECT_TRUE(response.packet.empty());
    }
    // A GetProc call with no session and no port set at all is refused as well.
    wire::Request proc;
    proc.operation = wire::Operation::GetProc;
    proc.procName = "GetOrgTj";
    proc.param = {std::string("2024-01-01"), std::string("2024-12-31")};
    EXPECT_EQ(call(*channel, proc).sErr, kSessionInvalid);

    // None of the refused INSERTs reached the database.
    EXPECT_EQ(countOfT(), 0);
}

// Each failure reaches the client with the kind the desk can react to, and
// the engine's or the service's own text unchanged beside it.
TEST_F(ServiceHttpTest, FailuresCarryTheirKind) {
    using wire::ErrorCode;
    // The first insert takes the unique Name, so repeating it below hits the constraint.
    ASSERT_EQ(sql("ExecSql", "INSERT INTO T (Name) VALUES ('taken')").sErr, "OK");
    struct Case {
        const char *operation;
        const char *text;
        ErrorCode code;
    };
    const std::vector<Case> cases = {
        {"ExecSql", "INSERT INTO T (Name) VALUES ('taken')", ErrorCode::Constraint},
        {"GetSql", "SELECT * FROM NoSuchTable", ErrorCode::UnknownName},
        {"GetSql", "SELEC 1", ErrorCode::Syntax},
        {"Frobnicate", "SELECT 1", ErrorCode::UnknownName},
    };
    for (const auto &c : cases) {
        auto response = sql(c.operation, c.text);
        EXPECT_NE(response.sErr, "OK") << c.text;
        EXPECT_EQ(response.code, c.code) << c.operation << " " << c.text << ": " << response.sErr;
    }
    // Without a valid session the kind is Session, whatever the request.
    auto stale = call(*channel, sqlRequest("GetSql", "SELECT 1", 1, "garbage"));
    EXPECT_EQ(stale.sErr, kSessionInvalid);
    EXPECT_EQ(stale.code, ErrorCode::Session);
}

TEST_F(ServiceHttpTest, FailedLoginOpensNoSession) {
    wire::Request r;
    r.operation = wire::Operation::GetProc;
    r.procName = "pp_login"; // the name is matched without regard to case
    r.param = {std::string("admin"), std::string("wrong")};
    // No port is set; the login reaches a database even so.
    auto response = call(*channel, r);
    // A wrong password is not an error: the call succeeds with no rows and no token.
    EXPECT_EQ(response.sErr, "OK");
    EXPECT_TRUE(response.session.empty());
    EXPECT_EQ(testing::readPacket(response.packet).rows.size(), 0u);

    r.param = {std::string("admin"), std::string("807219")};
    response = call(*channel, r);
    EXPECT_FALSE(response.session.empty());
    auto t = testing::readPacket(response.packet);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_GE(t.column("ID"), 0);
}

TEST_F(ServiceHttpTest, WrongChannelKeyIsRefused) {
    channel::ChannelOptions o;
    o.url = instance->url();
    // A valid key that differs from the channel's default; the server cannot read the request.
    o.key = *wire::ChannelKey::fromHex("00112233445566778899AABBCCDDEEFF");
    channel::HttpChannel wrong(o);
    wire::Request r;
    r.operation = wire::Operation::GetProc;
    r.procName = "PP_Login";
    r.param = {std::string("admin"), std::string("807219")};
    auto response = wrong.call(r);
    ASSERT_FALSE(response);
    // The failure surfaces as a transport error whose message carries HTTP status 400.
    EXPECT_NE(response.error().message.find("400"), std::string::npos) << response.error().message;
    // The right key still works afterwards.
    EXPECT_FALSE(login(1).empty());
}

TEST_F(ServiceHttpTest, PortSelectsTheDatabase) {
    // Port 3 was seeded with one row in SetUp; port 1 has none.
    EXPECT_EQ(countOfT(3), 1);
    EXPECT_EQ(countOfT(1), 0);
    auto t = rows("SELECT Name FROM T", 3);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], Value{std::string("only in 3")});

    // A session belongs to its port.
    auto crossed = call(*channel, sqlRequest("GetSql", "SELECT 1", 3, tokens[1]));
    EXPECT_EQ(crossed.sErr, kSessionInvalid);

    // Port 7 is not configured; the error must name it.
    wire::Request unknown = sqlRequest("GetSql", "SELECT 1", 7, tokens[1]);
    auto response = call(*channel, unknown);
    EXPECT_NE(response.sErr, "OK");
    EXPECT_NE(response.sErr.find("7"), std::string::npos) << response.sErr;
    unknown.operation = wire::Operation::GetProc;
    unknown.procName = "PP_Login";
    unknown.param = {std::string("admin"), std::string("807219")};
    response = call(*channel, unknown);
    EXPECT_NE(response.sErr, "OK");
    // Logging in on an unconfigured port must not hand out a session.
    EXPECT_TRUE(response.session.empty());
}

TEST_F(ServiceHttpTest, BatchCommitsWholeOrNotAtAll) {
    struct Case {
        const char *batch;
        bool ok;
        std::int64_t rowsAfter;
    };
    // Traced: batch 1 inserts 'x', then fails on the missing table, leaving 0 rows; batch 2
    // repeats 'y' against UNIQUE, still 0; batch 3 commits 'x' and 'z', 2 rows; batch 4 repeats
    // 'x', so its UPDATE is rolled back too and the count stays at 2.
    const std::vector<Case> cases = {
        {"INSERT INTO T (Name) VALUES ('x'); INSERT INTO NoSuchTable VALUES (1)", false, 0},
        {"INSERT INTO T (Name) VALUES ('y'); INSERT INTO T (Name) VALUES ('y')", false, 0},
        {"INSERT INTO T (Name) VALUES ('x'); INSERT INTO T (Name) VALUES ('z')", true, 2},
        {"UPDATE T SET N = 5; INSERT INTO T (Name) VALUES ('x')", false, 2},
    };
    for (const auto &c : cases) {
        auto response = sql("ExecSql", c.batch);
        EXPECT_EQ(response.sErr == "OK", c.ok) << c.batch << ": " << response.sErr;
        EXPECT_EQ(countOfT(), c.rowsAfter) << c.batch;
    }
    // The failed UPDATE of the last batch left N untouched.
    auto t = rows("SELECT COUNT(*) AS n FROM T WHERE N = 5");
    EXPECT_EQ(t.rows[0][0], Value{std::int64_t{0}});
}

TEST_F(ServiceHttpTest, ExecSqlAnswersTheCountOfTheLastStatement) {
    ASSERT_EQ(sql("ExecSql", "INSERT INTO T (Name, N) VALUES ('a', 1), ('b', 1), ('c', 2)").ret,
              Value{std::int64_t{3}});
    struct Case {
        const char *batch;
        std::int64_t count;
    };
    // ret is the change count of the last statement only, so a trailing CREATE TABLE or SELECT
    // gives 0 even after an UPDATE of 3 rows. U is created only once, so the case does not collide
    // with itself.
    const std::vector<Case> cases = {
        {"UPDATE T SET N = N + 1", 3},
        {"UPDATE T SET N = 0; UPDATE T SET N = 1 WHERE Name = 'a'", 1},
        {"UPDATE T SET N = 0; UPDATE T SET N = 1 WHERE 1 = 0", 0},
        {"UPDATE T SET N = 0; CREATE TABLE U (x INT)", 0},
        {"UPDATE T SET N = 0; SELECT * FROM T", 0},
        {"DELETE FROM T WHERE Name = 'nobody'", 0},
    };
    for (const auto &c : cases) {
        auto response = sql("ExecSql", c.batch);
        ASSERT_EQ(response.sErr, "OK") << c.batch;
        EXPECT_EQ(response.ret, Value{c.count}) << c.batch;
    }
}

TEST_F(ServiceHttpTest, GetValueAndGetSqlAnswers) {
    sql("ExecSql", "INSERT INTO T (Name, N) VALUES ('a', 10), ('b', 20)");
    struct Case {
        const char *text;
        Value value;
    };
    // GetValue answers the first column of the first row: 'b' has the higher N, and no row at all
    // gives Null, as does a NULL value.
    const std::vector<Case> cases = {
        {"SELECT N FROM T WHERE Name = 'b'", std::int64_t{20}},
        {"SELECT Name FROM T ORDER BY N DESC", std::string("b")},
        {"SELECT N FROM T WHERE Name = 'nobody'", wire::Null{}},
        {"SELECT NULL", wire::Null{}},
    };
    for (const auto &c : cases) {
        auto response = sql("GetValue", c.text);
        EXPECT_EQ(response.sErr, "OK") << c.text;
        EXPECT_EQ(response.ret, c.value) << c.text;
    }
    auto bad = sql("GetValue", "SELECT Nope FROM T");
    EXPECT_NE(bad.sErr, "OK");
    EXPECT_FALSE(bad.sErr.empty());

    // GetSql answers the first result set of the batch.
    auto t = rows("UPDATE T SET N = N + 1; SELECT Name, N FROM T ORDER BY N; SELECT 1");
    ASSERT_EQ(t.rows.size(), 2u);
    // The UPDATE before the SELECT ran, so 'a' went from 10 to 11, and the trailing SELECT 1 is
    // not answered.
    EXPECT_EQ(t.rows[0], (std::vector<Value>{std::string("a"), std::int64_t{11}}));

    // A GetSql batch without a result set fails, and its UPDATE is not kept: the sum below is
    // still 11 + 21.
    EXPECT_NE(sql("GetSql", "UPDATE T SET N = 0").sErr, "OK");
    EXPECT_EQ(rows("SELECT SUM(N) FROM T").rows[0][0], Value{std::int64_t{11 + 21}});
    EXPECT_NE(sql("ExecProc", "").sErr, "OK");
    EXPECT_NE(sql("Drop", "").sErr, "OK");
}

TEST_F(ServiceHttpTest, ReadsAnswerWhileAnotherRequestHoldsTheWriteLock) {
    sql("ExecSql", "INSERT INTO T (Name, N) VALUES ('a', 1)");
    // A lease taken directly from the pool, outside the service, holds an open write transaction
    // across the reads below.
    auto writer = db1->acquire();
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->begin());
    ASSERT_TRUE((*writer)->execute(Statement{"UPDATE T SET N = 2", {}, {}}, nullptr));

    // Queries see the last committed state instead of queueing for the lock.
    auto value = sql("GetValue", "SELECT N FROM T WHERE Name = 'a'");
    EXPECT_EQ(value.sErr, "OK");
    EXPECT_EQ(value.ret, Value{std::int64_t{1}});
    EXPECT_EQ(rows("SELECT Name, N FROM T").rows.size(), 1u);
    // Login must also answer while the write transaction is open.
    EXPECT_EQ(login(1).empty(), false);

    ASSERT_TRUE((*writer)->commit());
    writer->reset();
    // Read-then-write batches still write, in a transaction of their own.
    auto batch = sql("ExecSql", "SELECT N FROM T; UPDATE T SET N = N + 1");
    EXPECT_EQ(batch.sErr, "OK");
    // The committed 2 plus the batch's increment gives 3.
    EXPECT_EQ(sql("GetValue", "SELECT N FROM T WHERE Name = 'a'").ret, Value{std::int64_t{3}});
}

TEST_F(ServiceHttpTest, BareProcedureCallRunsInsideGetSql) {
    auto response = sql("GetSql", "GetOrgTj '2024-01-01','2024-12-31'");
    ASSERT_EQ(response.sErr, "OK");
    auto t = testing::readPacket(response.packet);
    // The columns are only checked for presence; the procedure's rows depend on the data.
    EXPECT_GE(t.column("OrgName"), 0);
    EXPECT_GE(t.column("zhl"), 0);
}

TEST_F(ServiceHttpTest, SessionsExpireWhenIdleAndActivityRenewsThem) {
    const std::string first = login(1);
    ASSERT_FALSE(first.empty());

    // 590 seconds in, still inside the first token's 600-second window; the call answers a renewed
    // token.
    clock += kIdle - 10;
    auto renewed = call(*channel, sqlRequest("GetValue", "SELECT 1", 1, first));
    ASSERT_EQ(renewed.sErr, "OK");
    ASSERT_FALSE(renewed.session.empty());

    // At 610 seconds the first token has expired; the renewed one, issued at 590, is 20 seconds
    // old.
    clock += 20; // the first token is now past its idle limit, the renewed one is not
    EXPECT_EQ(call(*channel, sqlRequest("GetValue", "SELECT 1", 1, first)).sErr, kSessionInvalid);
    EXPECT_EQ(call(*channel, sqlRequest("GetValue", "SELECT 1", 1, renewed.session)).sErr, "OK");

    std::string tampered = renewed.session;
    // Flips the low bit of the last character before the dot, changing the signed part while
    // keeping the length.
    tampered[tampered.find('.') - 1] ^= 1;
    EXPECT_EQ(call(*channel, sqlRequest("GetValue", "SELECT 1", 1, tampered)).sErr,
              kSessionInvalid);

    // 601 more seconds puts the renewed token past its own idle limit.
    clock += kIdle + 1;
    EXPECT_EQ(call(*channel, sqlRequest("GetValue", "SELECT 1", 1, renewed.session)).sErr,
              kSessionInvalid);
}

TEST_F(ServiceHttpTest, AnotherInstanceWithTheSameSecretAcceptsTheSession) {
    const std::string token = login(1);
    // Both instances serve the same databases; only the secret differs. The null log keeps their
    // lines out of the fixture's log.
    Instance twin(ports, kSecret, &clock, nullptr);
    Instance stranger(ports, "some other secret", &clock, nullptr);
    auto twinChannel = makeChannel(twin);
    auto strangerChannel = makeChannel(stranger);
    auto request = sqlRequest("GetValue", "SELECT COUNT(*) FROM T", 1, token);
    EXPECT_EQ(call(*twinChannel, request).sErr, "OK");
    EXPECT_EQ(call(*strangerChannel, request).sErr, kSessionInvalid);
}

TEST_F(ServiceHttpTest, LogNamesTheRequestButNotItsContent) {
    const std::string token = login(1);
    sql("ExecSql", "INSERT INTO T (Name) VALUES ('secret-literal')");
    // The second insert breaks the UNIQUE constraint, giving a failed line in the log.
    sql("ExecSql", "INSERT INTO T (Name) VALUES ('secret-literal')"); // duplicate: fails
    const std::string text = log.str();
    EXPECT_NE(text.find("GetProc port=1"), std::string::npos) << text;
    EXPECT_NE(text.find("ExecSql port=1"), std::string::npos) << text;
    EXPECT_NE(text.find(" OK rows=1"), std::string::npos) << text;
    EXPECT_NE(text.find(" database "), std::string::npos) << text;
    // Neither SQL text, literal values, the login password nor the token may appear in the log.
    for (const std::string &secret :
         {std::string("secret-literal"), std::string("807219"), token, std::string("INSERT")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

} // namespace
} // namespace qm
