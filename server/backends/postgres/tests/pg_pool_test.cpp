// The session pool: its bound, its timeout, and what it does when the
// database server goes away and comes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "pg_test_support.h"

namespace qm::postgres::testing {
namespace {

std::int64_t sessionsNamed(const std::string &url, const std::string &app) {
    PGconn *c = PQconnectdb(url.c_str());
    const std::string q =
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + app + "'";
    PGresult *r = PQexec(c, q.c_str());
    std::int64_t n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(c);
    return n;
}

TEST(PgPool, HandsOutAtMostPoolSizeSessionsAndWaitsForAFreeOne) {
    ScratchDatabase scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string app = "pooltest_" + std::to_string(getpid());
    DatabaseOptions o;
    o.url = scratch.url() + "&application_name=" + app;
    o.poolSize = 2;
    o.acquireTimeout = std::chrono::milliseconds(200);
    auto db = PostgresDatabase::open(o);
    ASSERT_TRUE(db) << db.error().message;

    auto a = (*db)->acquire();
    auto b = (*db)->acquire();
    ASSERT_TRUE(a && b);
    auto c = (*db)->acquire();
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().message.find("no free connection"), std::string::npos);
    EXPECT_EQ(sessionsNamed(scratch.url(), app), 2);

    // A waiting request gets the session that the other one returns.
    std::promise<void> waiting;
    auto later = std::async(std::launch::async, [&] {
        waiting.set_value();
        return (*db)->acquire();
    });
    waiting.get_future().wait();
    a = wire::fail("returned");
    auto got = later.get();
    ASSERT_TRUE(got) << got.error().message;
    auto v = (*got)->scalar(sql("SELECT 1"));
    EXPECT_TRUE(v);
    EXPECT_EQ(sessionsNamed(scratch.url(), app), 2);
}

// A cluster of the test's own: stopping the shared one would fail the tests
// that run beside this one.
class PrivateCluster {
public:
    PrivateCluster() {
        m_state = std::string(QM_TEST_TMP) + "/pgcluster-reconnect-" + std::to_string(getpid());
        m_ok = script("start") == 0;
        std::ifstream in(m_state + "/url");
        std::getline(in, m_url);
    }
    ~PrivateCluster() { script("stop"); }
    int script(const char *command) {
        const std::string line =
            std::string(QM_PGCLUSTER_SCRIPT) + " " + command + " '" + m_state + "' >/dev/null";
        return std::system(line.c_str());
    }
    bool ok() const { return m_ok && !m_url.empty(); }
    const std::string &url() const { return m_url; }

private:
    std::string m_state, m_url;
    bool m_ok = false;
};

TEST(PgPool, ServerDownGivesDatabaseUnavailableAndTheSameDatabaseRecovers) {
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.ok()) << "tools/pgcluster.sh start failed (see its message above)";
    DatabaseOptions o;
    o.url = cluster.url();
    o.poolSize = 2;
    auto opened = PostgresDatabase::open(o);
    ASSERT_TRUE(opened) << opened.error().message;
    PostgresDatabase &db = **opened;
    const Statement create = sql("CREATE TABLE IF NOT EXISTS t (v integer)");
    const Statement insert = sql("INSERT INTO t VALUES ($1)", {std::int64_t{1}});
    {
        // Both sessions of the pool open, so that the outage finds them idle.
        auto first = db.acquire();
        auto second = db.acquire();
        ASSERT_TRUE(first && second);
        ASSERT_TRUE((*first)->execute(create, nullptr));
        ASSERT_TRUE((*first)->execute(insert, nullptr));
        ASSERT_TRUE((*second)->execute(insert, nullptr));
    }
    auto held = db.acquire(); // a lease held across the outage
    ASSERT_TRUE(held);

    ASSERT_EQ(cluster.script("server-stop"), 0);
    auto down = db.acquire();
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().message.rfind(kUnavailable, 0), 0u) << down.error().message;
    auto lost = (*held)->execute(insert, nullptr);
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error().message.rfind(kUnavailable, 0), 0u) << lost.error().message;
    auto noBegin = (*held)->begin();
    ASSERT_FALSE(noBegin);
    EXPECT_EQ(noBegin.error().message.rfind(kUnavailable, 0), 0u) << noBegin.error().message;

    ASSERT_EQ(cluster.script("server-start"), 0);
    // Both the pooled session and the held one work again, with their
    // prepared statements made anew.
    ASSERT_TRUE((*held)->begin()) << "the held session reconnects on BEGIN";
    auto again = (*held)->execute(insert, nullptr);
    ASSERT_TRUE(again) << again.error().message;
    ASSERT_TRUE((*held)->commit());
    held = wire::fail("returned");
    for (int i = 0; i < 2; ++i) {
        auto lease = db.acquire();
        ASSERT_TRUE(lease) << lease.error().message;
        auto n = (*lease)->scalar(sql("SELECT count(*) FROM t"));
        ASSERT_TRUE(n) << n.error().message;
        EXPECT_EQ(*n, Value{std::int64_t{3}});
    }
}

} // namespace
} // namespace qm::postgres::testing
