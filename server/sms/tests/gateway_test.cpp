// The gateway as an outside SOAP client sees it: a real listener on loopback,
// plain HTTP requests, the outbox in a database made by init.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include "backends/sqlite/sqlite_database.h"
#include "fresh_database.h"
#include "sms/gateway.h"
#include "sms/xml_ns.h"

namespace qm::sms {
namespace {

// The account the gateway is configured with in SetUp. Requests that differ from it test the
// refusal codes.
constexpr const char *kCorp = "corp-7";
constexpr const char *kPassword = "Pw-5ecret!";
// The service namespace used by requests, results and the WSDL's targetNamespace.
constexpr const char *kTns = "http://tempuri.org/";

// Wraps the payload in a Body-only envelope, with no Header, under the prefix env. The namespace
// follows v.
std::string envelope(SoapVersion v, const std::string &inner) {
    const char *ns = v == SoapVersion::Soap12 ? "http://www.w3.org/2003/05/soap-envelope"
                                              : "http://schemas.xmlsoap.org/soap/envelope/";
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><env:Envelope xmlns:env=\"") +
           ns + "\"><env:Body>" + inner + "</env:Body></env:Envelope>";
}

// The defaults form an accepted BatchSend2 whose content is shorter than the 10-character limit
// set in SetUp. cell and sendTime are sent empty.
struct Send {
    std::string corp = kCorp;
    std::string pwd = kPassword;
    std::string mobile = "13800000000";
    std::string content = "您好【测试】";
    std::string cell;
    std::string sendTime;
};

// Every field is escaped and sent even when empty, so an empty value arrives as an empty argument
// rather than a missing one.
std::string batchSend2(const Send &s) {
    auto e = [](const std::string &t) { return xmlEscape(t); };
    return std::string("<BatchSend2 xmlns=\"") + kTns + "\"><CorpID>" + e(s.corp) + "</CorpID><Pwd>" +
           e(s.pwd) + "</Pwd><Mobile>" + e(s.mobile) + "</Mobile><Content>" + e(s.content) +
           "</Content><Cell>" + e(s.cell) + "</Cell><SendTime>" + e(s.sendTime) +
           "</SendTime></BatchSend2>";
}

// Left all-empty, with status 0, when the HTTP request itself fails.
struct Reply {
    int status = 0;
    std::string contentType;
    std::string body;
};

// The text of the first element of that local name in a SOAP answer (by
// namespace: the result in the service's, the fault's parts in the envelope's).
std::string textAt(const std::string &xml, std::string_view ns, std::string_view local) {
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()))
        return "<unreadable>";
    std::string out = "<none>";
    struct Walker : pugi::xml_tree_walker {
        std::string_view ns, local;
        std::string *out;
        bool for_each(pugi::xml_node &n) override {
            if (isElement(n, ns, local)) {
                *out = textOf(n);
                return false;
            }
            return true;
        }
    } w;
    w.ns = ns;
    w.local = local;
    w.out = &out;
    doc.traverse(w);
    return out;
}

class GatewayTest : public ::testing::Test {
protected:
    // A limit of 10 characters is the boundary the length cases in
    // AnswersBatchSend2WithCodesOrABatchId test.
    void SetUp() override { start(kCorp, kPassword, 10); }
    void TearDown() override { stop(); }

    // Names the database file after the running test so tests do not share an outbox. An ASSERT
    // failure only returns from start, which leaves later members null. Port 0 lets the system
    // pick a free port, which server->start() returns for the client. fallbackHost is what the
    // WSDL uses when the Host header is not plain, and log collects the gateway's log for the
    // password test.
    void start(std::string corp, std::string password, std::size_t maxChars) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(testing::seededDatabase("sms-" + name));
        sqlite::DatabaseOptions o;
        o.path = (std::filesystem::path(CRM_TEST_TMP) / ("schema-sms-" + name + ".db")).string();
        o.poolSize = 2;
        auto db = sqlite::SqliteDatabase::open(o);
        ASSERT_TRUE(db) << db.error().message;
        database = std::move(*db);

        GatewayOptions g;
        g.corpId = std::move(corp);
        g.password = std::move(password);
        g.maxChars = maxChars;
        g.outbox = database;
        g.fallbackHost = "gateway.local:9911";
        g.log = &log;
        gateway = std::make_unique<Gateway>(std::move(g));
        ServiceOptions so;
        so.sessionSecret = "sms";
        service = std::make_unique<Service>(so);
        http::HttpOptions h;
        h.port = 0;
        h.threads = 2;
        server = std::make_unique<http::HttpServer>(*service, h);
        addGatewayRoutes(*server, *gateway);
        auto port = server->start();
        ASSERT_TRUE(port) << port.error().message;
        client = std::make_unique<httplib::Client>("127.0.0.1", *port);
    }

    // The server is stopped and freed before the gateway and database its routes use. Null checks
    // make a second call, from TearDown after a test's own stop, harmless.
    void stop() {
        if (server)
            server->stop();
        client.reset();
        server.reset();
        gateway.reset();
        database.reset();
    }

    // Every received body is kept in replies so ThePasswordNeverLeavesTheGateway can search them
    // all.
    Reply post(const std::string &body, const std::string &contentType,
               const httplib::Headers &headers = {}) {
        auto r = client->Post(std::string(kGatewayPath), headers, body, contentType);
        if (!r)
            return {};
        Reply out{r->status, r->get_header_value("Content-Type"), r->body};
        replies.push_back(out.body);
        return out;
    }

    // Always names BatchSend2. SOAP 1.2 carries the action as a media type parameter, and SOAP 1.1
    // carries it in a quoted SOAPAction header.
    Reply call(SoapVersion v, const std::string &inner) {
        if (v == SoapVersion::Soap12)
            return post(envelope(v, inner),
                        "application/soap+xml; charset=utf-8; action=\"http://tempuri.org/BatchSend2\"");
        return post(envelope(v, inner), "text/xml; charset=utf-8",
                    {{"SOAPAction", "\"http://tempuri.org/BatchSend2\""}});
    }

    std::string result(SoapVersion v, const Send &s) {
        Reply r = call(v, batchSend2(s));
        EXPECT_EQ(r.status, 200) << r.body;
        return textAt(r.body, kTns, "BatchSend2Result");
    }

    // Returns -1 when no connection can be leased. where is pasted into the SQL unchanged.
    std::int64_t outboxCount(const std::string &where = "1=1") {
        auto lease = database->acquire();
        if (!lease)
            return -1;
        return testing::count(**lease, "SELECT COUNT(*) FROM SmsOutbox WHERE " + where);
    }

    std::ostringstream log;
    std::vector<std::string> replies;
    std::shared_ptr<sqlite::SqliteDatabase> database;
    std::unique_ptr<Gateway> gateway;
    std::unique_ptr<Service> service;
    std::unique_ptr<http::HttpServer> server;
    std::unique_ptr<httplib::Client> client;
};

// Both spellings of the query must give the same description. The ports' location is built from
// the request's Host header.
TEST_F(GatewayTest, DescribesItselfLikeAnAsmxService) {
    for (const char *query : {"?WSDL", "?wsdl"}) {
        auto r = client->Get((std::string(kGatewayPath) + query).c_str(),
                             {{"Host", "sms.example:8080"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/xml; charset=utf-8");
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(r->body.c_str()));
        const char *wsdl = "http://schemas.xmlsoap.org/wsdl/";
        auto defs = doc.document_element();
        ASSERT_TRUE(isElement(defs, wsdl, "definitions"));
        EXPECT_STREQ(defs.attribute("targetNamespace").value(), kTns);

        auto service = childElement(defs, wsdl, "service");
        EXPECT_STREQ(service.attribute("name").value(), "RidoziWS");
        std::vector<std::string> ports;
        for (auto port : service.children()) {
            ports.push_back(port.attribute("name").value());
            auto address = firstChildElement(port);
            const std::string expectedNs = ports.back() == "RidoziWSSoap12"
                                               ? "http://schemas.xmlsoap.org/wsdl/soap12/"
                                               : "http://schemas.xmlsoap.org/wsdl/soap/";
            EXPECT_EQ(namespaceOf(address), expectedNs);
            EXPECT_STREQ(address.attribute("location").value(),
                         "http://sms.example:8080/WSS/RidoziWS.asmx");
        }
        EXPECT_EQ(ports, (std::vector<std::string>{"RidoziWSSoap", "RidoziWSSoap12"}));

        // The 1.2 binding's action for BatchSend2, and the request element's
        // six strings in order.
        std::string action;
        // Walks the bindings to the SOAP 1.2 one, then to its BatchSend2 operation, and reads the
        // soapAction of the soap12:operation element inside it.
        for (auto b : defs.children())
            if (isElement(b, wsdl, "binding") && std::string_view(b.attribute("name").value()) == "RidoziWSSoap12")
                for (auto op : b.children())
                    if (std::string_view(op.attribute("name").value()) == "BatchSend2")
                        action = childElement(op, "http://schemas.xmlsoap.org/wsdl/soap12/", "operation")
                                     .attribute("soapAction").value();
        EXPECT_EQ(action, "http://tempuri.org/BatchSend2");
        auto schema = firstChildElement(childElement(defs, wsdl, "types"));
        std::vector<std::string> fields;
        int operations = 0;
        // Every top-level schema element whose name does not end in Response counts as one
        // operation's request element.
        for (auto e : schema.children()) {
            if (!std::string_view(e.attribute("name").value()).ends_with("Response"))
                ++operations;
            if (std::string_view(e.attribute("name").value()) == "BatchSend2")
                for (auto f : firstChildElement(firstChildElement(e)).children())
                    fields.push_back(f.attribute("name").value());
        }
        EXPECT_EQ(fields, (std::vector<std::string>{"CorpID", "Pwd", "Mobile", "Content", "Cell",
                                                    "SendTime"}));
        EXPECT_EQ(operations, 25);
    }
}

// A Host header holding quotes and markup must not reach the document; the configured fallbackHost
// is used instead.
TEST_F(GatewayTest, DescriptionKeepsOnlyAPlainHostFromTheRequest) {
    auto r = client->Get((std::string(kGatewayPath) + "?wsdl").c_str(),
                         {{"Host", "x\"><evil a=\"b"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.find("evil"), std::string::npos);
    EXPECT_NE(r->body.find("location=\"http://gateway.local:9911/WSS/RidoziWS.asmx\""),
              std::string::npos);
    // Without ?wsdl: the help page, as asmx shows one.
    auto page = client->Get(std::string(kGatewayPath).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("RidoziWS.asmx?WSDL"), std::string::npos);
}

TEST_F(GatewayTest, AnswersBatchSend2WithCodesOrABatchId) {
    struct Case {
        const char *what;
        Send send;
        const char *expected; // "+" for a batch id
    };
    // Copies the default Send and applies one change, so each case differs from an accepted
    // request in one field only.
    auto with = [](auto change) {
        Send s;
        change(s);
        return s;
    };
    // At the limit of 10, ten characters pass and eleven do not. The emoji counts twice, so 9
    // characters plus it make 11 and get -8. A trailing comma's empty part is ignored, but " , ,"
    // holds no number at all.
    const std::vector<Case> cases = {
        {"accepted", Send{}, "+"},
        {"wrong password", with([](Send &s) { s.pwd = "Pw-5ecret?"; }), "-3"},
        {"password as a prefix", with([](Send &s) { s.pwd = "Pw-5ecret"; }), "-3"},
        {"wrong account", with([](Send &s) { s.corp = "corp-8"; }), "-3"},
        {"no account", with([](Send &s) { s.corp.clear(); s.pwd.clear(); }), "-3"},
        {"no number", with([](Send &s) { s.mobile.clear(); }), "-9"},
        {"only commas", with([](Send &s) { s.mobile = " , ,"; }), "-9"},
        {"a number with letters", with([](Send &s) { s.mobile = "13800000000,1380000000x"; }), "-9"},
        {"no content", with([](Send &s) { s.content.clear(); }), "-8"},
        {"ten characters", with([](Send &s) { s.content = "一二三四五六七八九十"; }), "+"},
        {"eleven characters", with([](Send &s) { s.content = "一二三四五六七八九十A"; }), "-8"},
        {"an emoji counts twice", with([](Send &s) { s.content = "一二三四五六七八九\xF0\x9F\x98\x80"; }), "-8"},
        {"send time not 14 digits", with([](Send &s) { s.sendTime = "2024-01-01"; }), "-6"},
        {"send time given", with([](Send &s) { s.sendTime = "20300101120000"; }), "+"},
        {"trailing comma", with([](Send &s) { s.mobile = "13800000000,"; }), "+"},
    };
    // Each case runs in both versions, so the answer codes must not depend on the envelope
    // version.
    for (SoapVersion v : {SoapVersion::Soap12, SoapVersion::Soap11})
        for (const auto &c : cases) {
            const std::string got = result(v, c.send);
            if (std::string_view(c.expected) == "+")
                EXPECT_GT(std::atoll(got.c_str()), 0) << c.what << ": " << got;
            else
                EXPECT_EQ(got, c.expected) << c.what;
        }
}

// Restarts with a 500-character limit, because this content is longer than 10 characters. The
// three numbers give three rows, and the repeated one is kept twice. The second number's leading
// space is trimmed, since both copies match Mobile = '13800000000'. The leading zero of the third
// survives, and the content is stored exactly as sent.
TEST_F(GatewayTest, RecordsOneOutboxRowPerRecipient) {
    stop();
    start(kCorp, kPassword, 500);
    Send s;
    s.mobile = "13800000000, 13800000000,013912345678";
    s.content = "It's 'quoted' & <b>【签名】";
    const std::string first = result(SoapVersion::Soap12, s);
    const std::string second = result(SoapVersion::Soap11, Send{});
    ASSERT_GT(std::atoll(first.c_str()), 0);
    // Batch ids rise from batch to batch even when the second batch is sent in the other SOAP
    // version.
    EXPECT_GT(std::atoll(second.c_str()), std::atoll(first.c_str()));
    EXPECT_EQ(outboxCount("BatchID = " + first), 3);
    EXPECT_EQ(outboxCount("BatchID = " + first + " AND Mobile = '13800000000'"), 2);
    EXPECT_EQ(outboxCount("BatchID = " + second), 1);
    auto lease = database->acquire();
    ASSERT_TRUE(lease);
    EXPECT_EQ(testing::text(**lease, "SELECT Content FROM SmsOutbox WHERE BatchID = " + first +
                                         " AND Mobile = '013912345678'"),
              s.content);
    EXPECT_EQ(testing::text(**lease, "SELECT CorpID FROM SmsOutbox WHERE BatchID = " + second),
              kCorp);
    EXPECT_EQ(testing::count(**lease, "SELECT COUNT(*) FROM SmsOutbox WHERE sTime IS NULL"), 0);
}

// A refused batch answers its code before anything is recorded, so the outbox stays empty.
TEST_F(GatewayTest, RefusedBatchesLeaveNoRow) {
    Send wrong;
    wrong.pwd = "nope";
    EXPECT_EQ(result(SoapVersion::Soap12, wrong), "-3");
    Send empty;
    empty.content.clear();
    EXPECT_EQ(result(SoapVersion::Soap12, empty), "-8");
    EXPECT_EQ(outboxCount(), 0);
}

// With no account configured, every send answers -1, even one whose blank credentials equal that
// empty account.
TEST_F(GatewayTest, WithoutAnAccountEverySendAnswersMinusOne) {
    stop();
    start("", "", 500);
    EXPECT_EQ(result(SoapVersion::Soap12, Send{}), "-1");
    Send blank;
    blank.corp.clear();
    blank.pwd.clear();
    EXPECT_EQ(result(SoapVersion::Soap11, blank), "-1");
    EXPECT_EQ(outboxCount(), 0);
}

TEST_F(GatewayTest, MalformedRequestsGetSoapFaults) {
    const std::string soap12 = "application/soap+xml; charset=utf-8";
    const std::string soap11 = "text/xml; charset=utf-8";
    const std::string env12 = "http://www.w3.org/2003/05/soap-envelope";
    const std::string env11 = "http://schemas.xmlsoap.org/soap/envelope/";
    struct Case {
        const char *what;
        std::string body;
        std::string contentType;
        int status;
        std::string faultNs; // the answer's envelope
        const char *code;    // 1.2: Code/Value, 1.1: faultcode
    };
    // Sender faults are 400 in SOAP 1.2, while every 1.1 fault and the 1.2 Receiver,
    // VersionMismatch and MustUnderstand faults are 500. An unknown media type is 415. SelSum is
    // known to the service but not served, hence Receiver. In the external-entity case, substr(38)
    // drops envelope()'s 38-character XML declaration so the DOCTYPE can follow the case's own.
    const std::vector<Case> cases = {
        {"not XML", "<Envelope", soap12, 400, env12, "soap:Sender"},
        {"not XML, SOAP 1.1", "<Envelope", soap11, 500, env11, "soap:Client"},
        {"no envelope", "<BatchSend2 xmlns=\"http://tempuri.org/\"/>", soap12, 400, env12,
         "soap:Sender"},
        {"a 1.1 envelope sent as 1.2", envelope(SoapVersion::Soap11, batchSend2(Send{})), soap12,
         500, env12, "soap:VersionMismatch"},
        {"no body", "<e:Envelope xmlns:e=\"" + env12 + "\"/>", soap12, 400, env12, "soap:Sender"},
        {"unknown operation",
         envelope(SoapVersion::Soap12, "<Launch xmlns=\"http://tempuri.org/\"/>"), soap12, 400,
         env12, "soap:Sender"},
        {"operation in another namespace",
         envelope(SoapVersion::Soap12, "<BatchSend2 xmlns=\"urn:other\"/>"), soap12, 400, env12,
         "soap:Sender"},
        {"action of another operation", envelope(SoapVersion::Soap12, batchSend2(Send{})),
         soap12 + "; action=\"http://tempuri.org/SelSum\"", 400, env12, "soap:Sender"},
        {"declared but not served",
         envelope(SoapVersion::Soap12,
                  "<SelSum xmlns=\"http://tempuri.org/\"><CorpID>a</CorpID></SelSum>"),
         soap12, 500, env12, "soap:Receiver"},
        {"a header it must understand",
         "<e:Envelope xmlns:e=\"" + env12 + "\"><e:Header><x:Sign xmlns:x=\"urn:x\" "
         "e:mustUnderstand=\"true\"/></e:Header><e:Body>" + batchSend2(Send{}) +
             "</e:Body></e:Envelope>",
         soap12, 500, env12, "soap:MustUnderstand"},
        {"element content inside an argument",
         envelope(SoapVersion::Soap12, "<BatchSend2 xmlns=\"http://tempuri.org/\"><Mobile><a/></Mobile></BatchSend2>"),
         soap12, 400, env12, "soap:Sender"},
        {"not UTF-8", envelope(SoapVersion::Soap12, "<BatchSend2 xmlns=\"http://tempuri.org/\"><Content>\xC3\x28</Content></BatchSend2>"),
         soap12, 400, env12, "soap:Sender"},
        {"another media type", envelope(SoapVersion::Soap12, batchSend2(Send{})),
         "application/json", 415, env12, "soap:Sender"},
        {"an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
             envelope(SoapVersion::Soap12, "<BatchSend2 xmlns=\"http://tempuri.org/\"><Content>&x;</Content></BatchSend2>").substr(38),
         soap12, 400, env12, "soap:Sender"},
    };
    for (const auto &c : cases) {
        Reply r = post(c.body, c.contentType);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.body;
        const bool v12 = c.faultNs == env12;
        EXPECT_EQ(r.contentType, v12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8")
            << c.what;
        // A 1.1 faultcode and faultstring are in no namespace, so they are looked up with an empty
        // one.
        const std::string code = v12 ? textAt(r.body, env12, "Value") : textAt(r.body, "", "faultcode");
        EXPECT_EQ(code, c.code) << c.what << "\n" << r.body;
        const std::string reason = v12 ? textAt(r.body, env12, "Text") : textAt(r.body, "", "faultstring");
        EXPECT_FALSE(reason.empty() || reason == "<none>") << c.what;
    }
    EXPECT_EQ(outboxCount(), 0);
}

// No action is sent with the 1.2 request, so the body's element alone picks the operation. Neither
// request names a charset, which is accepted.
TEST_F(GatewayTest, HelloWorldAnswersInTheCallersVersion) {
    const std::string inner = "<HelloWorld xmlns=\"http://tempuri.org/\"/>";
    Reply r12 = post(envelope(SoapVersion::Soap12, inner), "application/soap+xml");
    EXPECT_EQ(textAt(r12.body, kTns, "HelloWorldResult"), "Hello World");
    EXPECT_NE(r12.body.find("http://www.w3.org/2003/05/soap-envelope"), std::string::npos);
    Reply r11 = post(envelope(SoapVersion::Soap11, inner), "text/xml",
                     {{"SOAPAction", "\"http://tempuri.org/HelloWorld\""}});
    EXPECT_EQ(textAt(r11.body, kTns, "HelloWorldResult"), "Hello World");
    EXPECT_NE(r11.body.find("http://schemas.xmlsoap.org/soap/envelope/"), std::string::npos);
}

// Exercises an accepted send, a refusal, a content error, a fault and both GET pages. It then
// checks that the password appears in none of the logs, reply bodies or outbox texts, while the
// log still mentions a batch.
TEST_F(GatewayTest, ThePasswordNeverLeavesTheGateway) {
    Send s;
    EXPECT_GT(std::atoll(result(SoapVersion::Soap12, s).c_str()), 0);
    s.pwd = "guess";
    EXPECT_EQ(result(SoapVersion::Soap12, s), "-3");
    s.pwd = kPassword;
    s.content.clear();
    EXPECT_EQ(result(SoapVersion::Soap11, s), "-8");
    post("<Envelope", "application/soap+xml");
    client->Get((std::string(kGatewayPath) + "?WSDL").c_str());
    client->Get(std::string(kGatewayPath).c_str());
    const std::string written = log.str();
    EXPECT_NE(written.find("batch"), std::string::npos) << written;
    EXPECT_EQ(written.find(kPassword), std::string::npos) << written;
    for (const auto &body : replies)
        EXPECT_EQ(body.find(kPassword), std::string::npos) << body;
    auto lease = database->acquire();
    ASSERT_TRUE(lease);
    EXPECT_EQ(testing::count(**lease, "SELECT COUNT(*) FROM SmsOutbox WHERE CorpID LIKE '%Pw-5%' "
                                      "OR Content LIKE '%Pw-5%'"),
              0);
}

} // namespace
} // namespace qm::sms
