// Runaway statements through the whole server, on the corpus fixture (a few
// dozen custom fields: a join of eight copies of xCstFld never ends). The deadline
// stops them and rolls their work back, a caller that goes away takes its
// statement with it, and no desk waits for another desk's runaway.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "fixture_databases.h"
#include "loopback_server.h"
#include "wire/envelope.h"

namespace qm::conformance {
namespace {

using namespace std::chrono_literals;
using wire::Operation;

#define EIGHT_COPIES                                                                                   \
    "xCstFld a, xCstFld b, xCstFld c, xCstFld d, xCstFld e, xCstFld f, xCstFld g, xCstFld h WHERE "  \
    "a.ID+b.ID+c.ID+d.ID+e.ID+f.ID+g.ID+h.ID < 0"
constexpr const char *kRunaway = "SELECT COUNT(*) FROM " EIGHT_COPIES;

class Limits : public ::testing::TestWithParam<Engine> {
protected:
    // `timeout`: the statement deadline; `slots`: requests at work at once.
    void start(std::chrono::milliseconds timeout, std::size_t slots) {
        std::string error;
        auto *tpl = templateFor(GetParam(), error);
        ASSERT_NE(tpl, nullptr) << error;
        app::DatabaseLimits limits;
        limits.statementTimeout = timeout;
        auto db = tpl->fresh(limits);
        ASSERT_TRUE(db) << db.error().message;
        m_db = std::move(*db);
        ServiceOptions options;
        options.concurrentQueries = slots;
        options.overloadedAfter = 300ms;
        auto server = LoopbackServer::start(m_db->database(), options);
        ASSERT_TRUE(server) << server.error().message;
        m_admin = std::move(*server);
        ASSERT_NO_FATAL_FAILURE(login(*m_admin, "admin"));
    }

    static void login(LoopbackServer &desk, const std::string &user) {
        auto rows = desk.login(user, "807219");
        ASSERT_TRUE(rows) << rows.error().message;
        ASSERT_EQ(*rows, 1u) << user;
    }

    std::unique_ptr<LoopbackServer> deskOf(const std::string &user) {
        auto desk = m_admin->desk();
        login(*desk, user);
        return desk;
    }

    // The runaway on a desk of its own, answered later.
    std::future<wire::Response> runaway(Operation op, const std::string &sql) {
        auto desk = std::shared_ptr<LoopbackServer>(m_admin->desk());
        desk->useSession(m_admin->session());
        return std::async(std::launch::async, [desk, op, sql] {
            auto answer = desk->call(op, sql);
            return answer ? *answer : wire::Response{};
        });
    }

    // A socket connected to the server.
    int connectToServer() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(m_admin->port()));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
        return fd;
    }

    // The status GET /health answers.
    int health() {
        const int fd = connectToServer();
        const std::string get = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        (void)::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
        char status[13] = {};
        std::size_t got = 0;
        while (got < 12) {
            const ssize_t n = ::recv(fd, status + got, 12 - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return got == 12 ? std::atoi(status + 9) : -1; // "HTTP/1.1 503"
    }

    std::unique_ptr<CaseDatabase> m_db;
    std::unique_ptr<LoopbackServer> m_admin;
};

TEST_P(Limits, TheDeadlineStopsARunawayAndRollsItsWorkBack) {
    ASSERT_NO_FATAL_FAILURE(start(1500ms, 2));
    const auto started = std::chrono::steady_clock::now();
    auto running = runaway(Operation::ExecSql,
                           "UPDATE Client SET City='changed' WHERE ClientName='Acme'; "
                           "UPDATE Client SET City='x' WHERE ID IN (SELECT a.ID FROM " EIGHT_COPIES ")");
    std::this_thread::sleep_for(200ms);
    // Another desk works meanwhile.
    auto desk = deskOf("lisi");
    auto answer = desk->call(Operation::GetValue, "SELECT COUNT(*) FROM xOrg");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sErr, "OK");
    EXPECT_EQ(running.wait_for(0s), std::future_status::timeout) << "the runaway ended too soon to tell";

    const wire::Response stopped = running.get();
    EXPECT_EQ(stopped.code, wire::ErrorCode::Timeout) << stopped.sErr;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    auto city = m_admin->call(Operation::GetValue, "SELECT City FROM Client WHERE ClientName='Acme'");
    ASSERT_TRUE(city);
    EXPECT_EQ(std::get<std::string>(city->ret), "石家庄") << "the first statement was not rolled back";
}

TEST_P(Limits, OneUsersRunawaysLeaveTheOtherDesksASlot) {
    // Two slots, one per user: the administrator's second runaway waits and
    // lisi goes ahead of it.
    ASSERT_NO_FATAL_FAILURE(start(2000ms, 2));
    auto first = runaway(Operation::GetValue, kRunaway);
    auto second = runaway(Operation::GetValue, kRunaway);
    std::this_thread::sleep_for(200ms);
    auto desk = deskOf("lisi");
    auto answer = desk->call(Operation::GetValue, "SELECT COUNT(*) FROM xOrg");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sErr, "OK");
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the runaway ended too soon to tell";
    EXPECT_EQ(first.get().code, wire::ErrorCode::Timeout);
    EXPECT_EQ(second.get().code, wire::ErrorCode::Timeout);
}

TEST_P(Limits, ACallerThatGoesAwayTakesItsStatementWithIt) {
    // One slot and a deadline far away: only the cancellation frees the slot
    // in time for the next desk; /health tells meanwhile that all are busy.
    ASSERT_NO_FATAL_FAILURE(start(60s, 1));
    wire::Request r;
    r.operation = Operation::GetValue;
    r.session = m_admin->session();
    r.sql = kRunaway;
    const wire::Bytes body = wire::seal(*wire::ChannelKey::fromHex(wire::kDefaultChannelKey), wire::encodeRequest(r));
    const std::string head = "POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n";
    const int fd = connectToServer();
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::send(fd, body.data(), body.size(), MSG_NOSIGNAL), static_cast<ssize_t>(body.size()));

    std::this_thread::sleep_for(800ms);
    EXPECT_EQ(health(), 503);
    const auto closed = std::chrono::steady_clock::now();
    ::close(fd);
    auto desk = deskOf("lisi");
    auto answer = desk->call(Operation::GetValue, "SELECT COUNT(*) FROM xOrg");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->sErr, "OK");
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 20s) << "the slot was freed by the deadline, not the close";
    EXPECT_EQ(health(), 200);
}

std::string engineName(const ::testing::TestParamInfo<Engine> &info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Limits, ::testing::Values(Engine::Sqlite), engineName);
INSTANTIATE_TEST_SUITE_P(Postgres, Limits, ::testing::Values(Engine::Postgres), engineName);

} // namespace
} // namespace qm::conformance
