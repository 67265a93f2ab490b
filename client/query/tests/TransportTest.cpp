// The gateway client's transport rules over real connections: redirects of the description
// are followed but never from https to http, an http address in an https description is
// taken over https, and the SOAP post is never redirected.
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>


#include "LocalHttpServer.h"
#include "query/RidoziWS.h"

namespace {

// The result text differs per server, so the answer shows which server took the post.
std::string Envelope(const std::string &result)
{
    return "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
           "<BatchSend2Response xmlns=\"http://tempuri.org/\"><BatchSend2Result>" + result +
           "</BatchSend2Result></BatchSend2Response></e:Body></e:Envelope>";
}

// This is a description with only the SOAP 1.2 port and no binding, so the client has to derive
// the action from the namespace. The location is inserted as given, so relative, absolute and
// other-host addresses can all be served.
std::string Description(const std::string &location)
{
    return "<?xml version=\"1.0\"?><w:definitions xmlns:w=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:s12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" targetNamespace=\"http://tempuri.org/\">"
           "<w:service name=\"RidoziWS\"><w:port name=\"RidoziWSSoap12\" binding=\"B\">"
           "<s12:address location=\"" + location + "\"/></w:port></w:service></w:definitions>";
}

// The THTTPRIO is shared by the caller, so settings such as CaFile reach every request of one
// send. The five-second timeout keeps a hanging server from stalling the test.
wire::Result<QString> Send(const std::string &wsdl, std::shared_ptr<THTTPRIO> rio)
{
    rio->TimeoutMs = 5000;
    return GetRidoziWSSoap(true, QString::fromStdString(wsdl), rio)
        ->BatchSend2("c", "p", "13800000000", "t", "", "");
}

TEST(GatewayTransport, FollowsDescriptionRedirectsButNeverPostRedirects)
{
    LocalHttpServer<httplib::Server> plain;
    // A 301 moves the description to the path whose GET serves it. The GET handler ignores the
    // query, so the redirect's query does not matter.
    plain.server.Get("/old.wsdl", [&](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/WSS/RidoziWS.asmx?WSDL", 301);
    });
    plain.server.Get("/WSS/RidoziWS.asmx", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(Description("/WSS/RidoziWS.asmx"), "text/xml");
    });
    // The same path answers the post, so a followed description ends in the result "8".
    plain.server.Post("/WSS/RidoziWS.asmx", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(Envelope("8"), "application/soap+xml");
    });
    // The description points at a path whose post answers 307. The client must stop there with the
    // "地址已转移 (HTTP 307" error instead of posting again.
    plain.server.Get("/moving.wsdl", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(Description("/elsewhere"), "text/xml");
    });
    plain.server.Post("/elsewhere", [&](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/WSS/RidoziWS.asmx", 307);
    });
    // The redirect points to itself, so only a limit on redirects ends it, with "重定向次数过多".
    plain.server.Get("/loop.wsdl", [&](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("/loop.wsdl", 302);
    });
    plain.Start();

    // The three sends reuse one THTTPRIO, so one send's settings carry over to the next.
    auto rio = std::make_shared<THTTPRIO>();
    auto followed = Send(plain.Url("http", "/old.wsdl"), rio);
    ASSERT_TRUE(followed) << followed.error().message;
    EXPECT_EQ(*followed, QStringLiteral("8"));

    auto moved = Send(plain.Url("http", "/moving.wsdl"), rio);
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().message.find("地址已转移 (HTTP 307"), std::string::npos) << moved.error().message;

    auto loop = Send(plain.Url("http", "/loop.wsdl"), rio);
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().message.find("重定向次数过多"), std::string::npos) << loop.error().message;
}

TEST(GatewayTransport, HttpsNeverFallsBackToHttp)
{
    QTemporaryDir dir;
    const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
    // The self-signed certificate names the loopback IP in subjectAltName, so it verifies for the
    // TLS server once given as CaFile. Without openssl the test is skipped rather than failed.
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", key, "-out", cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl cannot make a certificate here";

    LocalHttpServer<httplib::Server> plain;
    // Every post to the plain server is counted; none may arrive, since each https case must
    // either stay on TLS or fail.
    int plainPosts = 0;
    plain.server.Get("/d.wsdl", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(Description("/gw"), "text/xml");
    });
    plain.server.Post("/gw", [&](const httplib::Request &, httplib::Response &res) {
        ++plainPosts;
        res.set_content(Envelope("1"), "application/soap+xml");
    });
    plain.Start();

    LocalHttpServer<httplib::SSLServer> tls(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    ASSERT_TRUE(tls.server.is_valid());
    int tlsPosts = 0;
    // Behind a TLS proxy a service advertises its inner http address.
    tls.server.Get("/inner.wsdl", [&](const httplib::Request &, httplib::Response &res) {
        // Port 1 in the advertised address means the post reaches the TLS server only if the
        // client keeps the description's scheme and port. The answer "2" proves that.
        res.set_content(Description("http://127.0.0.1:1/gw"), "text/xml");
    });
    tls.server.Post("/gw", [&](const httplib::Request &, httplib::Response &res) {
        ++tlsPosts;
        res.set_content(Envelope("2"), "application/soap+xml");
    });
    tls.server.Get("/down.wsdl", [&](const httplib::Request &, httplib::Response &res) {
        // The redirect leaves https for plain http and must be refused with "拒绝从 https 重定向到 http".
        res.set_redirect(plain.Url("http", "/d.wsdl"), 302);
    });
    tls.server.Get("/other-host.wsdl", [&](const httplib::Request &, httplib::Response &res) {
        // The advertised host is named differently from the one the description came from. So the
        // http address is neither upgraded nor posted to, and the error mentions "另一主机".
        res.set_content(Description("http://localhost:" + std::to_string(plain.port) + "/gw"), "text/xml");
    });
    tls.Start();

    auto rio = std::make_shared<THTTPRIO>();
    // Only with the test certificate as CaFile does the TLS handshake succeed.
    rio->CaFile = cert;
    auto upgraded = Send(tls.Url("https", "/inner.wsdl"), rio);
    ASSERT_TRUE(upgraded) << upgraded.error().message;
    EXPECT_EQ(*upgraded, QStringLiteral("2"));

    auto redirected = Send(tls.Url("https", "/down.wsdl"), rio);
    ASSERT_FALSE(redirected);
    EXPECT_NE(redirected.error().message.find("拒绝从 https 重定向到 http"), std::string::npos)
        << redirected.error().message;

    auto elsewhere = Send(tls.Url("https", "/other-host.wsdl"), rio);
    ASSERT_FALSE(elsewhere);
    EXPECT_NE(elsewhere.error().message.find("另一主机"), std::string::npos) << elsewhere.error().message;

    // Without the gateway's certificate nothing is sent at all.
    auto untrusted = Send(tls.Url("https", "/inner.wsdl"), std::make_shared<THTTPRIO>());
    // A fresh THTTPRIO has no CaFile, so verification fails before anything is posted. That is why
    // the TLS server has seen exactly the one post from the upgraded case.
    EXPECT_FALSE(untrusted);
    EXPECT_EQ(tlsPosts, 1);
    EXPECT_EQ(plainPosts, 0);
}

} // namespace
