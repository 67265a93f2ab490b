// The dialog's send against qmserver's own gateway, and against a gateway that describes
// itself oddly (other prefixes and namespace, a relative address, the 1.2 port after the
// others) and answers whatever a test scripts. The log rows are read back from the server.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "LocalHttpServer.h"
#include "testsupport/ServerFixture.h"
#include "testsupport/ScriptedPrompts.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "query/UnitFormSMS.h"
#include "widgets/Slot.h"

namespace {

// The SMS account handed to the server and written into the settings. The odd-gateway test expects
// both values inside every request body.
constexpr const char *kCorp = "crm-test";
constexpr const char *kPassword = "t0p-secret";

// A loopback gateway that serves a WSDL at /odd/desc.wsdl and answers each post to
// /odd/gw/send.asmx with the last scripted reply, recording every request it receives.
class OddGateway {
public:
    struct Received {
        std::string path, contentType, body;
    };

    OddGateway()
    {
        httplib::Server &server = m_http.server;
        server.Get("/odd/desc.wsdl", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(kDescription, "text/xml; charset=utf-8");
        });
        // Runs on the server thread. The script is copied under the lock and the delay is slept
        // outside it, so the test thread can still script or take requests while an answer is
        // pending.
        server.Post("/odd/gw/send.asmx", [this](const httplib::Request &req, httplib::Response &res) {
            Script s;
            {
                std::lock_guard lock(m_mutex);
                // Recorded before the delay, so a request that times out on the client still shows
                // up in TakeReceived.
                m_received.push_back({req.path, req.get_header_value("Content-Type"), req.body});
                s = m_script;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
            res.status = s.status;
            res.set_content(s.body, s.contentType);
        });
        // Started only after both routes are registered.
        m_http.Start();
    }

    QString DescriptionUrl() const
    {
        // The port's relative location "gw/send.asmx" resolves against this URL to
        // /odd/gw/send.asmx, the route above.
        return QString::fromStdString(m_http.Url("http", "/odd/desc.wsdl"));
    }

    // The next answers: a result in the service's namespace, or any body.
    void AnswerResult(const std::string &result, int delayMs = 0)
    {
        Answer(200,
               "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\">"
               "<e:Body><m:BatchSend2Response xmlns:m=\"urn:odd:sms\"><m:BatchSend2Result>" + result +
                   "</m:BatchSend2Result></m:BatchSend2Response></e:Body></e:Envelope>",
               delayMs);
    }
    void Answer(int status, std::string body, int delayMs = 0,
                std::string contentType = "application/soap+xml; charset=utf-8")
    {
        std::lock_guard lock(m_mutex);
        // Replaces the previous script; every later post gets this answer until it is changed.
        m_script = {status, std::move(body), std::move(contentType), delayMs};
    }
    std::vector<Received> TakeReceived()
    {
        std::lock_guard lock(m_mutex);
        // Hands back the recorded requests and leaves the list empty.
        return std::exchange(m_received, {});
    }

private:
    struct Script {
        int status = 200;
        std::string body;
        std::string contentType;
        int delayMs = 0;
    };
    // Its prefixes differ from the usual ones. The SOAP 1.1 and HTTP ports come first and carry a
    // different absolute address. Only the Soap12 binding's action (urn:odd:sms#Send) differs from
    // the 1.1 one, so a reader that picks the wrong port or binding sends the request elsewhere or
    // with the wrong action.
    static constexpr const char *kDescription =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<d:definitions xmlns:d=\"http://schemas.xmlsoap.org/wsdl/\" xmlns:v1=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
        "xmlns:v2=\"http://schemas.xmlsoap.org/wsdl/soap12/\" xmlns:h=\"http://schemas.xmlsoap.org/wsdl/http/\" "
        "xmlns:o=\"urn:odd:sms\" targetNamespace=\"urn:odd:sms\">"
        "<d:binding name=\"Soap11\" type=\"o:P\"><v1:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
        "<d:operation name=\"BatchSend2\"><v1:operation soapAction=\"urn:odd:sms#Old\"/></d:operation></d:binding>"
        "<d:binding name=\"Soap12\" type=\"o:P\"><v2:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
        "<d:operation name=\"BatchSend2\"><v2:operation soapAction=\"urn:odd:sms#Send\" style=\"document\"/>"
        "<d:input><v2:body use=\"literal\"/></d:input></d:operation></d:binding>"
        "<d:service name=\"RidoziWS\">"
        "<d:port name=\"RidoziWSSoap\" binding=\"o:Soap11\"><v1:address location=\"http://127.0.0.1:1/dead\"/></d:port>"
        "<d:port name=\"RidoziWSHttpPost\" binding=\"o:Post\"><h:address location=\"http://127.0.0.1:1/dead\"/></d:port>"
        "<d:port name=\"RidoziWSSoap12\" binding=\"o:Soap12\"><v2:address location=\"gw/send.asmx\"/></d:port>"
        "</d:service></d:definitions>";

    std::mutex m_mutex;
    Script m_script;
    std::vector<Received> m_received;
    LocalHttpServer<httplib::Server> m_http; // last: it stops before what its routes use
};

class SmsSend : public ::testing::Test {
protected:
    // One server serves the whole suite. If it fails to start, server stays null and failure holds
    // the reason, which each Open then reports through its ASSERT.
    static void SetUpTestSuite()
    {
        server = std::make_unique<QmServerProcess>();
        server->ExtraArgs = {"--sms-corp-id", kCorp, "--sms-password", kPassword};
        if (!server->Start(failure))
            server.reset();
    }
    static void TearDownTestSuite() { server.reset(); }

    // A session logged in as the administrator whose gateway is described at wisUrl, with
    // the system settings' SMS account.
    void Open(const QString &wisUrl, const QString &corp = kCorp, const QString &pass = kPassword)
    {
        ASSERT_TRUE(server) << failure.toStdString();
        // A session whose config text points WisUrl at the given description.
        session = std::make_unique<Session>(server->Url(), 1, "WisUrl=" + wisUrl + "\n");
        ASSERT_TRUE(Login("admin", "807219"));
        // The settings are changed before InitData so that Global reads the new account; the next
        // line confirms it did.
        ASSERT_GE(DoExecSql("UPDATE xSetting SET SV=" + SqlStr(corp) + " WHERE SN='WSULOGIN'"), 0);
        ASSERT_GE(DoExecSql("UPDATE xSetting SET SV=" + SqlStr(pass) + " WHERE SN='WSPASS'"), 0);
        DM->InitData();
        ASSERT_EQ(Global->WSULOGIN, corp);
        // Installs the scripted prompts, so message boxes are recorded instead of shown.
        scope = std::make_unique<PromptsScope>(prompts);
        form = new TFormSMS;
        form->Phone = QStringLiteral("13800000000,13800000000");
        form->Memo1->setPlainText(QStringLiteral("甲公司 联系人：张三 号码:13800000000\n"
                                                 "乙公司 联系人：李四 号码:13800000000\n"));
    }
    // form is raw and may still be null if Open stopped early; it is deleted before the prompts
    // scope and the session go away.
    void TearDown() override
    {
        delete form;
        scope.reset();
        session.reset();
    }

    // Types the text and presses "发送" as a user would.
    QStringList Send(const QString &text)
    {
        // Cleared first, so the returned messages belong to this send only.
        prompts.clear();
        form->E3->setPlainText(text);
        form->Button1->click();
        return prompts.messages();
    }
    int Count(const QString &sql) { return DoGetValue(sql).toInt(); }
    int LogRows() { return Count(QStringLiteral("SELECT COUNT(*) FROM SMsLog")); }

    static std::unique_ptr<QmServerProcess> server;
    static QString failure;
    std::unique_ptr<Session> session;
    ScriptedPrompts prompts;
    std::unique_ptr<PromptsScope> scope;
    TFormSMS *form = nullptr;
};
std::unique_ptr<QmServerProcess> SmsSend::server;
QString SmsSend::failure;

QString GatewayWsdl(QmServerProcess &s)
{
    return QStringLiteral("http://127.0.0.1:%1/WSS/RidoziWS.asmx?WSDL").arg(s.Port());
}

TEST_F(SmsSend, SendsThroughTheServersGatewayAndLogs)
{
    Open(GatewayWsdl(*server));
    // Counts are taken first because the suite shares one server, and earlier tests may already
    // have logged rows.
    const int logBefore = LogRows();
    const int outboxBefore = Count("SELECT COUNT(*) FROM SmsOutbox");

    EXPECT_EQ(Send(QStringLiteral("It's 新品【测试】")), QStringList{"发送成功"});
    EXPECT_TRUE(form->E3->toPlainText().isEmpty());
    // Sent with the quote, both recipients (the same number twice)...
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SmsOutbox WHERE Mobile='13800000000' AND Content LIKE "
                    "'It%s 新品【测试】'"),
              outboxBefore + 2);
    // ...logged without it, the description on one line.
    EXPECT_EQ(LogRows(), logBefore + 1);
    // ID DESC selects the newest log row, the one written by this send.
    EXPECT_EQ(DoGetValue("SELECT TOP 1 sContent FROM SMsLog ORDER BY ID DESC").toString(),
              QStringLiteral("Its 新品【测试】"));
    EXPECT_EQ(DoGetValue("SELECT TOP 1 Infos FROM SMsLog ORDER BY ID DESC").toString(),
              QStringLiteral("甲公司 联系人：张三 号码:13800000000  乙公司 联系人：李四 号码:13800000000  "));
    EXPECT_EQ(DoGetValue("SELECT TOP 1 UUID FROM SMsLog ORDER BY ID DESC").toString(), Global->UID);

    // A second text to the same recipients is a second row.
    EXPECT_EQ(Send(QStringLiteral("第二条")), QStringList{"发送成功"});
    EXPECT_EQ(LogRows(), logBefore + 2);
}

TEST_F(SmsSend, RefusalsAreShownAndNotLogged)
{
    // With the wrong password, the server's gateway answers -3.
    Open(GatewayWsdl(*server), kCorp, QStringLiteral("wrong"));
    const int before = LogRows();
    EXPECT_EQ(Send(QStringLiteral("你好")), QStringList{"失败:-3"});
    EXPECT_EQ(form->E3->toPlainText(), QStringLiteral("你好"));
    // Empty text is refused before anything is sent.
    EXPECT_EQ(Send(QString()), QStringList{"请输入内容"});
    form->Phone.clear();
    // Restores the right password directly in Global, so the -9 that follows comes from the
    // cleared phone list.
    Global->WSPASS = kPassword;
    EXPECT_EQ(Send(QStringLiteral("你好")), QStringList{"失败:-9"});
    EXPECT_EQ(LogRows(), before);
}

TEST_F(SmsSend, ReadsAnOddDescriptionAndJudgesTheAnswer)
{
    OddGateway odd;
    Open(odd.DescriptionUrl());
    // A one-second timeout: the 3000 ms case below goes past it.
    auto rio = std::make_shared<THTTPRIO>();
    rio->TimeoutMs = 1000;
    form->HTTPRIO = rio;
    const std::string fault =
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault><e:Code>"
        "<e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text xml:lang=\"zh\">余额不足</e:Text>"
        "</e:Reason></e:Fault></e:Body></e:Envelope>";
    struct Case {
        const char *what;
        std::function<void()> script;
        QString message; // shown (the start of it for errors)
        int logged;
    };
    // A result that starts with a minus sign is a failure; any other result, including an empty
    // one, counts as sent and is logged.
    const std::vector<Case> cases = {
        {"zero", [&] { odd.AnswerResult("0"); }, "发送成功", 1},
        {"empty", [&] { odd.AnswerResult(""); }, "发送成功", 1},
        {"any other text", [&] { odd.AnswerResult("OK:17"); }, "发送成功", 1},
        {"minus", [&] { odd.AnswerResult("-3"); }, "失败:-3", 0},
        {"minus and text", [&] { odd.AnswerResult("-10,余额不足"); }, "失败:-10,余额不足", 0},
        {"fault", [&] { odd.Answer(500, fault); }, "短信网关返回错误 (e:Receiver): 余额不足", 0},
        {"HTTP error", [&] { odd.Answer(503, "busy", 0, "text/plain"); }, "短信网关应答 HTTP 503: busy", 0},
        {"no answer in time", [&] { odd.AnswerResult("1", 3000); }, "短信网关 1 秒内没有应答", 0},
    };
    for (const auto &c : cases) {
        // Scripted before sending; each case makes one post.
        c.script();
        const int before = LogRows();
        const QStringList shown = Send(QStringLiteral("文本"));
        ASSERT_EQ(shown.size(), 1) << c.what;
        EXPECT_TRUE(shown[0].startsWith(c.message)) << c.what << ": " << shown[0].toStdString();
        EXPECT_EQ(LogRows(), before + c.logged) << c.what;
        // The text box is cleared only when the send succeeds.
        EXPECT_EQ(form->E3->toPlainText().isEmpty(), c.logged == 1) << c.what;
    }
    // Every call went to the relative 1.2 address with the described action and namespace.
    const auto received = odd.TakeReceived();
    // One request per case, including the one that timed out, because the handler records before
    // it sleeps.
    ASSERT_EQ(received.size(), cases.size());
    for (const auto &r : received) {
        // The action read from the Soap12 binding travels in the content type; the 1.1 action
        // never appears.
        EXPECT_EQ(r.contentType, "application/soap+xml; charset=utf-8; action=\"urn:odd:sms#Send\"");
        EXPECT_NE(r.body.find("<soap12:Envelope"), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("<BatchSend2 xmlns=\"urn:odd:sms\"><CorpID>crm-test</CorpID>"
                              "<Pwd>t0p-secret</Pwd><Mobile>13800000000,13800000000</Mobile>"
                              "<Content>文本</Content><Cell></Cell><SendTime></SendTime></BatchSend2>"),
                  std::string::npos)
            << r.body;
    }
}

TEST_F(SmsSend, TheWindowKeepsPaintingWhileTheGatewayThinks)
{
    OddGateway odd;
    Open(odd.DescriptionUrl());
    // The 600 ms delay gives the 20 ms timer room for several ticks while Send waits.
    odd.AnswerResult("5", 600);
    int ticks = 0;
    bool disabledMeanwhile = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        disabledMeanwhile = disabledMeanwhile || !form->isEnabled();
    });
    timer.start(20);
    EXPECT_EQ(Send(QStringLiteral("稍等")), QStringList{"发送成功"});
    timer.stop();
    // At least two ticks show the event loop ran during the send; the form is disabled meanwhile
    // and enabled again afterwards.
    EXPECT_GE(ticks, 2);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(SmsSend, AnUnreachableGatewayEndsTheClickWithAMessage)
{
    // Uses a port from FreePort with no description served on it, so fetching the description is
    // expected to fail.
    Open(QStringLiteral("http://127.0.0.1:%1/WSS/RidoziWS.asmx?WSDL").arg(FreePort()));
    const int before = LogRows();
    const QStringList shown = Send(QStringLiteral("你好"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("无法连接短信网关"))) << shown[0].toStdString();
    EXPECT_EQ(LogRows(), before);
    EXPECT_EQ(form->E3->toPlainText(), QStringLiteral("你好"));
}

} // namespace
