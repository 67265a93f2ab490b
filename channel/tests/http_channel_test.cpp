// The channel against a real HTTP server on loopback that speaks the sealed
// protocol: headers, keep-alive, HTTP errors, refused answers and proxies.

#include "http_channel.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using wire::Bytes;

// options() sets no key, so these tests depend on the channel's default key being this same key,
// which the echo handler uses to open requests.
const wire::ChannelKey kKey = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);

std::string sealText(const Bytes &message) {
    const Bytes body = wire::seal(kKey, message);
    return {body.begin(), body.end()};
}

// What the server saw of the last request.
struct Seen {
    // Handlers run on the server thread while the test reads on its own thread. remotePorts gets
    // one entry per /bin request and shows whether a connection was reused.
    std::mutex mutex;
    std::string contentType, userAgent, proxyAuth, target;
    std::vector<int> remotePorts;
};

// Answers a sealed request with a sealed echo: ret = the Sql text,
// session = the request's session with "!" added.
void echo(const httplib::Request &req, httplib::Response &res, Seen &seen) {
    {
        std::lock_guard lock(seen.mutex);
        seen.contentType = req.get_header_value("Content-Type");
        seen.userAgent = req.get_header_value("User-Agent");
        seen.proxyAuth = req.get_header_value("Proxy-Authorization");
        seen.target = req.target;
        seen.remotePorts.push_back(req.remote_port);
    }
    // A body that fails to open is answered with HTTP 400 and the reason as plain text.
    const auto *data = reinterpret_cast<const std::uint8_t *>(req.body.data());
    auto message = wire::open(kKey, {data, req.body.size()});
    if (!message) {
        res.status = 400;
        res.set_content(message.error().message, "text/plain");
        return;
    }
    auto request = wire::decodeRequest(*message);
    if (!request) {
        res.status = 400;
        return;
    }
    // The aggregate fills sErr, ret, packet and session in that order. ret carries the SQL back as
    // a text value.
    wire::Response answer{"OK", request->sql, {}, request->session + "!"};
    res.set_content(sealText(wire::encodeResponse(answer)), "application/octet-stream");
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without TCP_NODELAY on the server side every kept-alive request
        // waits for the delayed ACK.
        m_server.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // /bin is the working endpoint. Each route after it triggers one failure case from
        // FailuresAreErrors.
        m_server.Post("/bin", [this](const auto &req, auto &res) { echo(req, res, m_seen); });
        // The body is over 500 characters, so the test's 300-character cap on the message checks
        // that only an excerpt is kept.
        m_server.Post("/fail", [](const auto &, auto &res) {
            res.status = 500;
            res.set_content("database is locked" + std::string(500, '.'), "text/plain");
        });
        // A body that does not open as a sealed message; the channel must report "answer refused".
        m_server.Post("/garbage", [](const auto &, auto &res) {
            res.set_content("QMW1 not really", "application/octet-stream");
        });
        // 200000 bytes against a 1000-byte maxMessage in the limit case.
        m_server.Post("/big", [](const auto &, auto &res) {
            res.set_content(std::string(200'000, 'x'), "application/octet-stream");
        });
        // A well-formed response sealed with a key the channel does not hold, expected to fail
        // authentication.
        m_server.Post("/wrongkey", [](const auto &, auto &res) {
            const auto other = *wire::ChannelKey::fromHex("00000000000000000000000000000001");
            const Bytes body = wire::seal(other, wire::encodeResponse({"OK", {}, {}, {}}));
            res.set_content(std::string(body.begin(), body.end()), "application/octet-stream");
        });
        // Acting as a proxy (libcurl sends the absolute URL as the target):
        // note what came and answer as a proxy that cannot reach the host.
        m_server.set_pre_routing_handler([this](const auto &req, auto &res) {
            // Only absolute-URL targets are treated as proxied traffic. Ordinary paths fall
            // through to the routes above.
            if (req.target.rfind("http://", 0) != 0)
                return httplib::Server::HandlerResponse::Unhandled;
            std::lock_guard lock(m_seen.mutex);
            m_seen.target = req.target;
            m_seen.proxyAuth = req.get_header_value("Proxy-Authorization");
            res.status = 502;
            return httplib::Server::HandlerResponse::Handled;
        });
        // Binding to any free port avoids clashes between runs. Waiting for is_running keeps the
        // first request from being refused.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }

    // stop makes listen_after_bind return, so the join does not hang.
    void TearDown() override {
        m_server.stop();
        m_thread.join();
    }

    // Short timeouts make a failing case fail quickly instead of stalling the suite.
    channel::ChannelOptions options(const std::string &path = "/bin") const {
        channel::ChannelOptions o;
        o.url = "http://127.0.0.1:" + std::to_string(m_port) + path;
        o.connectTimeoutMs = 2000;
        o.timeoutMs = 5000;
        return o;
    }

    // The echo handler answers session "s1" with "s1!", which the tests check.
    static wire::Request request(std::string sql) {
        wire::Request r;
        r.operation = wire::Operation::GetValue;
        r.sql = std::move(sql);
        r.session = "s1";
        return r;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    Seen m_seen;
};

TEST_F(ChannelTest, CallsAndKeepsTheConnection) {
    channel::HttpChannel channel(options());
    // The three SQL texts cover a short statement, a long one that takes the compressed path, and
    // non-ASCII text.
    const std::string longSql = "select '" + std::string(5000, 'x') + "'"; // compressed path
    for (const std::string &sql : {std::string("select 1"), longSql, std::string("select 张三")}) {
        auto answer = channel.call(request(sql));
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(answer->sErr, "OK");
        EXPECT_EQ(answer->ret, wire::Value(sql));
        EXPECT_EQ(answer->session, "s1!");
    }
    EXPECT_EQ(m_seen.contentType, "application/octet-stream");
    EXPECT_EQ(m_seen.userAgent, "VIDovize APP3");
    ASSERT_EQ(m_seen.remotePorts.size(), 3u);
    // The first and third requests come from the same client port only if one TCP connection
    // carried all of them.
    EXPECT_EQ(m_seen.remotePorts[0], m_seen.remotePorts[2]) << "one kept-alive connection";

    // setOptions with identical options still drops the connection, so the next call arrives from
    // a new port.
    channel.setOptions(options());
    ASSERT_TRUE(channel.call(request("x")));
    EXPECT_NE(m_seen.remotePorts.back(), m_seen.remotePorts[0]) << "reopened after setOptions";
}

TEST_F(ChannelTest, FailuresAreErrors) {
    struct Case {
        const char *name;
        channel::ChannelOptions options;
        const char *expected;
    };
    auto limited = options("/big");
    limited.limits.maxMessage = 1000;
    auto refused = options();
    // Nothing listens on port 1 of loopback, so only the "channel: " prefix of the connect error
    // is checked.
    refused.url = "http://127.0.0.1:1/bin";
    const Case cases[] = {
        {"HTTP 500 with an excerpt", options("/fail"), "HTTP 500: database is locked"},
        {"HTTP 404", options("/nowhere"), "HTTP 404"},
        {"body that does not open", options("/garbage"), "answer refused"},
        {"answer sealed with another key", options("/wrongkey"), "authentication failed"},
        {"answer beyond the limit", limited, "larger than the message limit"},
        {"nobody listening", refused, "channel: "},
    };
    // Each case gets a fresh channel. The message must contain the expected text and stay under
    // 300 characters.
    for (const auto &c : cases) {
        channel::HttpChannel channel(c.options);
        auto answer = channel.call(request("select 1"));
        ASSERT_FALSE(answer) << c.name;
        EXPECT_NE(answer.error().message.find(c.expected), std::string::npos)
            << c.name << ": " << answer.error().message;
        EXPECT_LT(answer.error().message.size(), 300u) << c.name;
    }
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // m_name keeps the pointer, not a copy, so the name must outlive the object. The tests pass
    // string literals.
    ScopedEnv(const char *name, const std::string &value) : m_name(name) {
        if (const char *old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    // Restores the earlier value, or removes the variable if it had none.
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

TEST_F(ChannelTest, DirectIgnoresTheEnvironmentsProxy) {
    // The proxy points at port 1, so any attempt to use it would fail the call.
    ScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
    // An empty no_proxy keeps an inherited value from exempting 127.0.0.1.
    ScopedEnv none("no_proxy", "");
    channel::HttpChannel channel(options());
    auto answer = channel.call(request("direct"));
    ASSERT_TRUE(answer) << answer.error().message;
    // A relative target shows the request reached the server directly, not as a proxied absolute
    // URL.
    EXPECT_EQ(m_seen.target, "/bin");
}

TEST_F(ChannelTest, SystemAccessUsesTheEnvironmentsProxyWithCredentials) {
    // The test server plays the proxy; the target host does not exist.
    ScopedEnv proxy("http_proxy", "http://127.0.0.1:" + std::to_string(m_port));
    ScopedEnv none("no_proxy", "");
    auto o = options();
    // The .invalid domain never resolves, so only a request through the proxy can produce the 502.
    o.url = "http://crm.invalid:9911/bin";
    o.access = channel::ChannelOptions::Access::System;
    o.proxyUser = "sales";
    // The colon in the password stays inside the Basic credentials; only the first colon separates
    // user from password.
    o.proxyPassword = "pa:ss";
    channel::HttpChannel channel(o);
    auto answer = channel.call(request("via proxy"));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "channel: HTTP 502");
    EXPECT_EQ(m_seen.target, "http://crm.invalid:9911/bin");
    EXPECT_EQ(m_seen.proxyAuth, "Basic c2FsZXM6cGE6c3M="); // sales:pa:ss
}

} // namespace
