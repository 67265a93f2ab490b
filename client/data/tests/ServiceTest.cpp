// The command helpers, the data module and the channel against a real qmserver, and the
// channel's protocol details against a scripted server.
#include <QFile>
#include <QTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "DataSetFixture.h"
#include "testsupport/ServerFixture.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "wire/envelope.h"

namespace {

// All LiveServer tests share one qmserver process. If the process fails to start, the pointer is
// reset and every test stops in SetUp with the reason, instead of dereferencing a null server.
class LiveServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = std::make_unique<QmServerProcess>();
        if (!server->Start(failure))
            server.reset();
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server) << failure.toStdString(); }
    static std::unique_ptr<QmServerProcess> server;
    static QString failure;
};
std::unique_ptr<QmServerProcess> LiveServer::server;
QString LiveServer::failure;

} // namespace

TEST_F(LiveServer, HelpersAnswerValuesAndFailures)
{
    Session s(server->Url());
    // Before Login the server refuses statements, and DoExecSql reports -99, the same value a
    // failed statement gives later on.
    EXPECT_EQ(DoExecSql("INSERT xDict(SN,SV) Values('客户等级','Z0')"), -99)
        << "statements need a login";
    EXPECT_FALSE(Login("admin", "wrong"));
    ASSERT_TRUE(Login("admin", "807219"));
    EXPECT_EQ(Global->IsAdmin, 1);

    // A successful statement returns its affected row count, so one inserted row gives 1.
    EXPECT_EQ(DoExecSql("INSERT xDict(SN,SV) Values('客户等级','Z9')"), 1);
    EXPECT_EQ(DoExecSql("INSERT INTO NoSuchTable(X) Values(1)"), -99);
    EXPECT_EQ(DoGetValue("SELECT COUNT(*) FROM xDict WHERE SV='Z9'").toInt(), 1);
    // A failing query makes DoGetValue return the server's error text as a string, not an invalid
    // variant. Callers must therefore check the type, not just isValid.
    const QVariant err = DoGetValue("SELECT X FROM NoSuchTable");
    EXPECT_EQ(err.typeId(), QMetaType::QString);
    EXPECT_FALSE(err.toString().isEmpty());

    TClientDataSet ds;
    DoGetSql("SELECT SN,SV FROM xDict WHERE SV='Z9'", &ds);
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 1);
    // Field lookup ignores case: "sn" finds the SN column.
    EXPECT_EQ(ds.FieldByName("sn")->AsString(), "客户等级");
    // Reusing the dataset for a failing query leaves it inactive, so the earlier rows do not
    // linger.
    DoGetSql("SELECT X FROM NoSuchTable", &ds);
    EXPECT_FALSE(ds.Active());

    // Nothing listens: the call itself fails.
    Global->URL = QStringLiteral("http://127.0.0.1:%1/bin").arg(FreePort());
    // The channel is re-initialised after the URL changes. A transport failure then shows as -100
    // from DoExecSql and as an invalid variant from DoGetValue, which keeps it apart from the
    // server's -99.
    DM->InitServer();
    EXPECT_EQ(DoExecSql("INSERT xDict(SN,SV) Values('客户等级','Z8')"), -100);
    DoGetSql("SELECT * FROM xDict", &ds);
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(DoGetValue("SELECT COUNT(*) FROM xDict").isValid());
}

// Session's second argument becomes Global->RecNo and selects the database. A row inserted under 3
// is invisible under 1, because each port has its own database.
TEST_F(LiveServer, RecNoSelectsTheDatabase)
{
    {
        Session s(server->Url(), 3);
        EXPECT_EQ(Global->RecNo, 3);
        ASSERT_TRUE(Login("admin", "807219"));
        ASSERT_EQ(DoExecSql("INSERT xOrg(OrgName) Values('只在三号库')"), 1);
        EXPECT_EQ(DoGetValue("SELECT COUNT(*) FROM xOrg WHERE OrgName='只在三号库'").toInt(), 1);
    }
    Session s(server->Url(), 1);
    ASSERT_TRUE(Login("admin", "807219"));
    EXPECT_EQ(DoGetValue("SELECT COUNT(*) FROM xOrg WHERE OrgName='只在三号库'").toInt(), 0);
}

// DoGetSql loads the rows without firing the scroll, post or new-record handlers. It leaves them
// in place, so later navigation and edits fire them as usual.
TEST_F(LiveServer, LoadingFiresNoHandlersAndKeepsThem)
{
    Session s(server->Url());
    ASSERT_TRUE(Login("admin", "807219"));
    TClientDataSet ds;
    int scrolls = 0, posts = 0, news = 0;
    ds.AfterScroll = [&](TClientDataSet *) { ++scrolls; };
    ds.BeforeScroll = [&](TClientDataSet *) { ++scrolls; };
    ds.BeforePost = [&](TClientDataSet *) { ++posts; };
    ds.OnNewRecord = [&](TClientDataSet *) { ++news; };
    DoGetSql("SELECT * FROM xDict Order By SN,SV", &ds);
    ASSERT_TRUE(ds.Active());
    ASSERT_GT(ds.RecordCount(), 1);
    EXPECT_EQ(scrolls + posts + news, 0);
    EXPECT_FALSE(ds.ControlsDisabled());
    ds.Next();
    // Next fires BeforeScroll and AfterScroll once each, hence 2.
    EXPECT_EQ(scrolls, 2);
    ds.Append();
    ds.FieldByName("SV")->SetAsString("x");
    ds.Post();
    // Append fires OnNewRecord and Post fires BeforePost, which shows the handlers survived the
    // load.
    EXPECT_EQ(news, 1);
    EXPECT_EQ(posts, 1);
}

// InitData opens the four cached datasets. An administrator gets 7 from CheckAuth, even for a
// function name that does not exist.
TEST_F(LiveServer, InitDataAndRights)
{
    Session s(server->Url());
    ASSERT_TRUE(Login("admin", "807219"));
    DM->InitData();
    EXPECT_TRUE(DM->CDSORG.Active());
    EXPECT_TRUE(DM->CDSDICT.Active());
    EXPECT_TRUE(DM->CDSUSER_LIMIT.Active());
    EXPECT_TRUE(DM->CDSSETTING.Active());
    bool isNumber = false;
    Global->MAXREC.toInt(&isNumber);
    EXPECT_TRUE(isNumber) << Global->MAXREC.toStdString();
    EXPECT_EQ(DM->CheckAuth("没有这个功能"), 7);

    // A role holding 客户资料 with add and delete but no change.
    ASSERT_EQ(DoExecSql("INSERT xRole(RoleName) Values('测试组')"), 1);
    const QString role = DoGetValue("SELECT ID FROM xRole WHERE RoleName='测试组'").toString();
    // Per CheckAuthTest below, add and delete together give 5 and all three flags give 7, so
    // leaving change out yields the 5 expected here.
    ASSERT_EQ(DoExecSql("INSERT xRoleFunc(RoleID,FuncID,IsAdd,IsDel,IsUpd) Values(" + role
                        + ",3,1,1,0)"),
              1);
    // Dropping admin and setting the role only take effect once InitData reloads the rights.
    Global->IsAdmin = 0;
    Global->RoleID = role;
    DM->InitData();
    EXPECT_EQ(DM->CheckAuth("客户资料"), 5);
    // A function missing from the role gives -1. A listed function with no flags set gives 0.
    EXPECT_EQ(DM->CheckAuth("用户管理"), -1);
    // The next user of this run has no role: he gets nothing of the previous one's rights.
    Global->RoleID = "0";
    // Reloading with RoleID "0" replaces the previous role's rows, so 客户资料 falls back to -1.
    DM->InitData();
    EXPECT_EQ(DM->CheckAuth("客户资料"), -1);
}

// With a one-second idle timeout, a 2.1 s wait ensures the session has expired before the next
// call.
TEST(ServiceChannel, LogsInAgainWhenTheSessionExpired)
{
    QmServerProcess server;
    server.ExtraArgs = {QStringLiteral("--idle-timeout"), QStringLiteral("1")};
    QString why;
    ASSERT_TRUE(server.Start(why)) << why.toStdString();
    Session s(server.Url());
    ASSERT_TRUE(Login("admin", "807219"));
    std::vector<std::string> operations;
    DM->HTTPChannel.OnRequest = [&](const wire::Request &r) { operations.push_back(r.procName); };
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // The session has ended: the call logs in again without a word and still answers.
    EXPECT_EQ(DoGetValue("SELECT COUNT(*) FROM UserInfo").toInt(), 1);
    // OnRequest records one entry per call made by the caller. The channel's own re-login and
    // repeated call do not reach it.
    EXPECT_EQ(operations.size(), 1u) << "the repeat goes unseen by the screens";

    // A password changed meanwhile: the new login fails, and so does the call, as usual.
    ASSERT_EQ(DoExecSql("update Userinfo SET Pwd=HashBytes('md5','other') WHERE ID=1"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(DoExecSql("INSERT xDict(SN,SV) Values('客户等级','Z7')"), -99);
    // Cleared because the lambda captures the local vector, and later tests must not call into it.
    DM->HTTPChannel.OnRequest = nullptr;
}

TEST(CheckAuthTest, LooksUpTheFunctionWithoutRegardToCase)
{
    Session s("http://127.0.0.1:1/bin");
    // CheckAuth reads CDSROLE, so the rows are loaded through the fixture's packet path without a
    // query. Matching ignores case, admins get 7 for any name, all-zero flags give 0 and unlisted
    // names give -1.
    Load(DM->CDSROLE,
         {{"FunName", wire::ColumnType::Text}, {"IsAdd", wire::ColumnType::Integer},
          {"IsUpd", wire::ColumnType::Integer}, {"IsDel", wire::ColumnType::Integer}},
         {{"Export", 1, 0, 1}, {"日志", 0, 0, 0}, {"Import", 1, 1, 1}});
    struct Case {
        int isAdmin;
        const char *name;
        int rights;
    } cases[] = {
        {1, "anything", 7}, {0, "export", 5}, {0, "EXPORT", 5},
        {0, "日志", 0},     {0, "Import", 7}, {0, "missing", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Global->IsAdmin = c.isAdmin;
        EXPECT_EQ(DM->CheckAuth(c.name), c.rights);
    }
}

namespace {

// Answers each request with the next scripted response; records what came in.
class ScriptedServer {
public:
    // Each POST body is opened with the default channel key and decoded as a request. Anything
    // that fails to decode gets status 400 and consumes no answer. Answers are used in turn and
    // wrap around, so a single scripted answer serves every request.
    explicit ScriptedServer(std::vector<wire::Response> answers, int delayMs = 0)
        : m_answers(std::move(answers))
    {
        const auto key = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);
        m_http.Post("/bin", [this, key, delayMs](const httplib::Request &req, httplib::Response &res) {
            auto body = wire::open(key, std::span(reinterpret_cast<const std::uint8_t *>(req.body.data()),
                                                  req.body.size()));
            // A failed open is turned into a failed request, so both kinds of failure take the
            // same 400 path.
            auto request = body ? wire::decodeRequest(*body) : wire::Result<wire::Request>(wire::fail("x"));
            if (!request) {
                res.status = 400;
                return;
            }
            // The delay comes before the lock, so the client waits without Requests() being
            // blocked on the test thread.
            if (delayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            std::lock_guard lock(m_mutex);
            m_requests.push_back(*request);
            const wire::Response answer = m_answers.at(m_next++ % m_answers.size());
            const wire::Bytes sealed = wire::seal(key, wire::encodeResponse(answer));
            res.set_content(std::string(sealed.begin(), sealed.end()), "application/octet-stream");
        });
        // Binds an ephemeral port first, then listens on a separate thread. The constructor spins
        // until the server runs, so a request sent right after construction is not refused.
        m_port = m_http.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_http.listen_after_bind(); });
        while (!m_http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer()
    {
        m_http.stop();
        m_thread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/bin").arg(m_port); }
    std::vector<wire::Request> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    httplib::Server m_http;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<wire::Response> m_answers;
    std::size_t m_next = 0;
    std::vector<wire::Request> m_requests;
};

// Builds a scripted response from a status text in sErr and a value in ret. An empty session means
// the answer carries no new token.
wire::Response Answer(std::string sErr, wire::Value ret, std::string session = {})
{
    wire::Response r;
    r.sErr = std::move(sErr);
    r.ret = std::move(ret);
    r.session = std::move(session);
    return r;
}

} // namespace

// The client always sends the latest token any answer gave. The first request has none, s1 is kept
// through an answer without a token, and then s2 replaces it. Port 7 from the Session goes with
// every request.
TEST(ServiceChannel, KeepsTheNewestSessionTokenAndSendsPort)
{
    ScriptedServer server({Answer("OK", std::int64_t(1), "s1"), Answer("OK", std::int64_t(2)),
                           Answer("OK", std::int64_t(3), "s2"), Answer("OK", std::int64_t(4))});
    Session s(server.Url(), 7);
    for (int expected : {1, 2, 3, 4})
        EXPECT_EQ(DoExecSql("UPDATE x SET y=1"), expected);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    const char *sessions[] = {"", "s1", "s1", "s2"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(requests[i].session, sessions[i]);
        EXPECT_EQ(requests[i].port, 7);
        EXPECT_EQ(requests[i].operation, "ExecSql");
        EXPECT_EQ(requests[i].sql, "UPDATE x SET y=1");
    }
}

// "OK" returns the value, and "OK" with Null is invalid. "Err" is invalid whatever ret holds. Any
// other status text comes back as the value, just as the live server's error messages do.
TEST(ServiceChannel, GetValueAnswers)
{
    ScriptedServer server({Answer("OK", std::string("42")), Answer("Err", std::string("ignored")),
                           Answer("列名无效", wire::Null{}), Answer("OK", wire::Null{})});
    Session s(server.Url());
    EXPECT_EQ(DoGetValue("q").toString(), "42");
    EXPECT_FALSE(DoGetValue("q").isValid()) << "\"Err\" is a failure without a value";
    EXPECT_EQ(DoGetValue("q").toString(), "列名无效");
    EXPECT_FALSE(DoGetValue("q").isValid());
}

TEST(ServiceChannel, NoSecondCallWhileOneRuns)
{
    // The answer is delayed by 300 ms, so the 50 ms timer runs while the first call waits. The
    // nested call gets -100 and never reaches the server, which sees one request.
    ScriptedServer server({Answer("OK", std::int64_t(5))}, 300);
    Session s(server.Url());
    int nested = 0;
    bool timerRan = false;
    // A timer fires while the first call waits: the event loop runs, but a second call
    // must not start on the same channel.
    QTimer::singleShot(50, [&] {
        timerRan = true;
        nested = DoExecSql("UPDATE x SET y=2");
    });
    EXPECT_EQ(DoExecSql("UPDATE x SET y=1"), 5);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(nested, -100);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A load that runs while another waits for the server (from a timer, say) keeps its saved
// handlers apart from the outer load's: both datasets keep their own.
TEST(ServiceChannel, NestedLoadsKeepEachDataSetsHandlers)
{
    ScriptedServer server({Answer("OK", std::int64_t(0))}, 300);
    Session s(server.Url());
    TClientDataSet outer, inner;
    int outerPosts = 0, innerPosts = 0;
    outer.BeforePost = [&](TClientDataSet *) { ++outerPosts; };
    inner.BeforePost = [&](TClientDataSet *) { ++innerPosts; };
    bool timerRan = false;
    QTimer::singleShot(50, [&] {
        timerRan = true;
        DoGetSql("SELECT 2", &inner);
    });
    DoGetSql("SELECT 1", &outer);
    ASSERT_TRUE(timerRan);

    // The public pair nests the same way, on two datasets and on one.
    DisableDataSetEvents(&outer, false);
    DisableDataSetEvents(&inner, false);
    DisableDataSetEvents(&outer, false);
    EXPECT_FALSE(outer.BeforePost);
    EnableDataSetEvents(&outer, false);
    EnableDataSetEvents(&inner, false);
    EnableDataSetEvents(&outer, false);

    // Each handler is called directly, and each counter reaching 1 shows the lambdas were not
    // swapped. The controls are re-enabled as well.
    for (TClientDataSet *ds : {&outer, &inner}) {
        ASSERT_TRUE(ds->BeforePost);
        ds->BeforePost(ds);
        EXPECT_FALSE(ds->ControlsDisabled());
    }
    EXPECT_EQ(outerPosts, 1);
    EXPECT_EQ(innerPosts, 1);
}
