// The listener under abuse, on loopback: bodies that would decompress into
// far more than they are, connections that trickle or sit idle. Whatever
// they do, a working desk's request still answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "http/http_server.h"
#include "service/session_tokens.h"
#include "wire/envelope.h"
#include "wire/message.h"

namespace qm::http {
namespace {

using namespace std::chrono_literals;

constexpr const char *kSecret = "limits";
constexpr std::int64_t kNow = 1'700'000'000;

const wire::ChannelKey &key() {
    static const auto k = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);
    return k;
}

std::string asString(const wire::Bytes &b) { return std::string(b.begin(), b.end()); }

// A statement text of `size` bytes that compresses about as well as real
// ones do (numbers, not a run of one letter).
std::string statementText(std::size_t size) {
    std::string sql = "SELECT ID FROM T WHERE ID IN (";
    std::uint32_t x = 12345;
    while (sql.size() < size) {
        x = x * 1103515245 + 12345;
        sql += std::to_string(x % 1000000) + ",";
    }
    return sql + "0)";
}

std::string sealedRequest(const std::string &session, const std::string &sql) {
    wire::Request r;
    r.operation = wire::Operation::GetSql;
    r.session = session;
    r.sql = sql;
    return asString(wire::seal(key(), wire::encodeRequest(r)));
}

// Peak resident memory of this process, in KiB.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// A client socket from `source` (any 127.x.y.z) to the server; -1 on failure.
int connectFrom(const char *source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed `fd` within `wait` (a read answers end of file or
// an error rather than timing out).
bool closedWithin(int fd, std::chrono::milliseconds wait) {
    timeval tv{};
    tv.tv_sec = wait.count() / 1000;
    tv.tv_usec = (wait.count() % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            continue; // an error answer before the close
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

class HttpLimitsTest : public ::testing::Test {
protected:
    void start(HttpOptions h = {}) {
        ServiceOptions options;
        options.sessionSecret = kSecret;
        options.clock = [] { return kNow; };
        service = std::make_unique<Service>(options);
        h.port = 0;
        h.threads = 4;
        server = std::make_unique<HttpServer>(*service, h);
        auto bound = server->start();
        ASSERT_TRUE(bound) << bound.error().message;
        port = *bound;
    }

    void TearDown() override {
        for (int fd : sockets)
            ::close(fd);
        if (server)
            server->stop();
    }

    // A desk's request through a fresh connection: its HTTP status.
    int deskStatus(const std::string &body) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10, 0);
        auto res = client.Post("/bin", body, "application/octet-stream");
        return res ? res->status : -1;
    }

    std::unique_ptr<Service> service;
    std::unique_ptr<HttpServer> server;
    int port = 0;
    std::vector<int> sockets;
};

TEST_F(HttpLimitsTest, LargeMessagesNeedASessionAndNoBodyDecompressesFarBeyondItsSize) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string session = SessionTokens(kSecret, 3600).issue("7", 1, kNow);
    const std::string forged = SessionTokens("other secret", 3600).issue("7", 1, kNow);
    const std::string big = statementText(200 << 10);
    struct Case {
        const char *what;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"a login-sized request without a session", sealedRequest("", "SELECT 1"), 200},
        {"a large request of a session", sealedRequest(session, big), 200},
        {"a large request without a session", sealedRequest("", big), 400},
        {"a large request under a forged session", sealedRequest(forged, big), 400},
        {"a session's request of 32 MiB of one byte",
         sealedRequest(session, std::string(std::size_t{32} << 20, ' ')), 400},
    };
    for (const auto &c : cases)
        EXPECT_EQ(deskStatus(c.body), c.status) << c.what;
}

TEST_F(HttpLimitsTest, AHundredDecompressionBombsAtOnceLeaveMemoryAlone) {
    ASSERT_NO_FATAL_FAILURE(start());
    // 64 MiB of one byte seals into a body of a few KB.
    wire::Bytes message(std::size_t{64} << 20, 0x20);
    const std::string bomb = asString(wire::seal(key(), message));
    message = wire::Bytes();
    ASSERT_LT(bomb.size(), std::size_t{16} << 10);
    const long before = peakKiB();

    std::vector<std::future<int>> sent;
    for (int i = 0; i < 100; ++i)
        sent.push_back(std::async(std::launch::async, [&] { return deskStatus(bomb); }));
    for (auto &f : sent)
        EXPECT_EQ(f.get(), 400);
    // Decompressing even a few of them would have taken 64 MiB each.
    EXPECT_LT(peakKiB() - before, 48 * 1024) << "KiB more at the peak";
    EXPECT_EQ(deskStatus(sealedRequest("", "SELECT 1")), 200);
}

TEST_F(HttpLimitsTest, SlowConnectionsNeverKeepADeskOut) {
    HttpOptions h;
    h.requestSeconds = 2;
    ASSERT_NO_FATAL_FAILURE(start(h));
    // 1,100 connections from other addresses, each having sent the first
    // bytes of a request and then nothing more.
    for (int i = 0; i < 1100; ++i) {
        const std::string source = "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
        const int fd = connectFrom(source.c_str(), port);
        ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
        sockets.push_back(fd);
        ASSERT_EQ(::send(fd, "POST /bin HTTP/1.1\r\n", 20, MSG_NOSIGNAL), 20);
    }
    EXPECT_EQ(deskStatus(sealedRequest("", "SELECT 1")), 200);

    // One that keeps trickling a byte at a time is cut at the request's
    // deadline all the same.
    const int trickle = connectFrom("127.0.9.1", port);
    ASSERT_GE(trickle, 0);
    sockets.push_back(trickle);
    const auto started = std::chrono::steady_clock::now();
    bool open = true;
    for (int i = 0; open && i < 60; ++i) {
        open = ::send(trickle, "P", 1, MSG_NOSIGNAL) == 1 && !closedWithin(trickle, 100ms);
    }
    EXPECT_FALSE(open) << "still reading the request after 6 s";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST_F(HttpLimitsTest, BodiesArrivingAtOnceShareABudget) {
    HttpOptions h;
    h.bodyBudget = 64 << 10;
    ASSERT_NO_FATAL_FAILURE(start(h));
    const std::string desk = sealedRequest("", statementText(12 << 10));
    // A body that declares most of the budget and arrives slowly.
    const int slow = connectFrom("127.0.0.7", port);
    ASSERT_GE(slow, 0);
    sockets.push_back(slow);
    const std::string head = "POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\nabc";
    ASSERT_EQ(::send(slow, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(deskStatus(desk), 503);
    ::close(slow);
    sockets.pop_back();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(deskStatus(desk), 200);
}

TEST_F(HttpLimitsTest, AnAddressAtItsCapGivesUpItsLongestIdleConnection) {
    HttpOptions h;
    h.maxConnectionsPerPeer = 3;
    ASSERT_NO_FATAL_FAILURE(start(h));
    // Three idle connections: the fourth closes the first.
    for (int i = 0; i < 3; ++i) {
        sockets.push_back(connectFrom("127.0.0.5", port));
        ASSERT_GE(sockets.back(), 0);
        std::this_thread::sleep_for(20ms); // so that their order is certain
    }
    sockets.push_back(connectFrom("127.0.0.5", port));
    EXPECT_TRUE(closedWithin(sockets[0], 2000ms)) << "the longest idle one";
    EXPECT_FALSE(closedWithin(sockets[1], 200ms));

    // Three connections busy reading a request: the newcomer is refused,
    // and other addresses are not concerned.
    for (int i = 1; i < 4; ++i)
        ASSERT_EQ(::send(sockets[i], "POST", 4, MSG_NOSIGNAL), 4);
    std::this_thread::sleep_for(100ms);
    const int late = connectFrom("127.0.0.5", port);
    ASSERT_GE(late, 0);
    sockets.push_back(late);
    EXPECT_TRUE(closedWithin(late, 2000ms));
    EXPECT_EQ(deskStatus(sealedRequest("", "SELECT 1")), 200);
}

} // namespace
} // namespace qm::http
