// The listener's own routes, reached with a plain HTTP client.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http/http_server.h"
#include "wire/envelope.h"
#include "wire/message.h"

namespace qm::http {
namespace {

// Starts a server on a free port with a 4096-byte body limit and one extra SOAP route, then
// reaches it through an httplib client.
class HttpRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceOptions options;
        options.sessionSecret = "routes";
        service = std::make_unique<Service>(options);
        HttpOptions h;
        h.port = 0;
        h.threads = 2;
        h.maxBody = 4096;
        server = std::make_unique<HttpServer>(*service, h);
        // The route echoes its body with a prefix, so the test can tell that this handler answered
        // and not the channel.
        server->addRoute("POST", "/WSS/RidoziWS.asmx", [](const PlainRequest &r) {
            PlainResponse answer;
            answer.contentType = "application/soap+xml";
            answer.body = "echo:" + r.body;
            return answer;
        });
        auto port = server->start();
        // When start() fails, ASSERT in SetUp shows its message and stops the test before it uses
        // the port.
        ASSERT_TRUE(port) << port.error().message;
        client = std::make_unique<httplib::Client>("127.0.0.1", *port);
    }

    std::unique_ptr<Service> service;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<httplib::Client> client;
};

// Every body posted to /bin that fails to open answers 400, including an empty one and a correctly
// sealed body that is no request. Only the good one answers 200, and a body past maxBody answers
// 413.
TEST_F(HttpRoutesTest, BodiesThatDoNotOpenAreRefusedBeforeDecoding) {
    const auto key = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);
    const auto otherKey = *wire::ChannelKey::fromHex("00112233445566778899AABBCCDDEEFF");
    wire::Request request;
    request.operation = wire::Operation::GetSql;
    const wire::Bytes message = wire::encodeRequest(request);
    auto asString = [](const wire::Bytes &b) { return std::string(b.begin(), b.end()); };
    std::string tampered = asString(wire::seal(key, message));
    // Flipping one bit in the middle of a correctly sealed body must be enough to make it fail to
    // open.
    tampered[tampered.size() / 2] ^= 1;

    struct Case {
        const char *what;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"empty", "", 400},
        {"garbage", "not an envelope", 400},
        {"other key", asString(wire::seal(otherKey, message)), 400},
        {"altered", tampered, 400},
        {"sealed non-message", asString(wire::seal(key, wire::Bytes{1, 2, 3})), 400},
        {"over the size limit", std::string(8192, 'x'), 413},
        {"good", asString(wire::seal(key, message)), 200},
    };
    for (const auto &c : cases) {
        // Each case reuses the one client. ASSERT_TRUE stops at a case whose exchange got no
        // response at all.
        auto res = client->Post("/bin", c.body, "application/octet-stream");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
    }
}

TEST_F(HttpRoutesTest, HealthAndExtraRoutes) {
    auto health = client->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok");

    auto soap = client->Post("/WSS/RidoziWS.asmx", "<x/>", "application/soap+xml");
    ASSERT_TRUE(soap);
    EXPECT_EQ(soap->body, "echo:<x/>");
    // The path is matched exactly, not as a pattern.
    auto near = client->Post("/WSS/RidoziWSXasmx", "<x/>", "application/soap+xml");
    ASSERT_TRUE(near);
    // The path has 'X' where the route has '.', so a route read as a pattern would have matched
    // it.
    EXPECT_EQ(near->status, 404);
}

} // namespace
} // namespace qm::http
