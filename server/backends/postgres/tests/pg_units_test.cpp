// Parts of the backend that need no server: URLs, the statement-name cache,
// cell conversion.
#include <gtest/gtest.h>

#include "backends/postgres/pg_types.h"
#include "backends/postgres/pg_url.h"
#include "backends/postgres/prepared_cache.h"

namespace qm::postgres {
namespace {

// Each URL is parsed into connection keywords and checked key by key; a null expectation means the
// key must be absent, so a URL without a port yields no port key rather than a default.
TEST(PostgresUrl, AcceptsTheFormsQmserverIsConfiguredWith) {
    struct Case {
        const char *url;
        const char *host;
        const char *port;
        const char *dbname;
        const char *user;
    };
    // The last form leaves the authority host empty and names a socket directory through the host
    // query parameter, so host and port come from the query string.
    const Case cases[] = {
        {"postgresql://crm@db.example/crm", "db.example", nullptr, "crm", "crm"},
        {"postgresql://crm@10.0.0.5:5433/crm", "10.0.0.5", "5433", "crm", "crm"},
        {"postgres://crm@localhost/sales", "localhost", nullptr, "sales", "crm"},
        {"postgresql://postgres@/crm_test?host=/tmp/pg.x&port=40001", "/tmp/pg.x", "40001",
         "crm_test", "postgres"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        auto p = parseUrl(c.url);
        ASSERT_TRUE(p) << p.error().message;
        // find answers a pointer, null for a missing key, and the message prints "(none)" so an
        // absent key reads differently from a wrong value.
        auto expect = [&](const char *key, const char *want) {
            const std::string *got = p->find(key);
            if (!want)
                EXPECT_EQ(got, nullptr) << key;
            else
                EXPECT_TRUE(got && *got == want) << key << " = " << (got ? *got : "(none)");
        };
        expect("host", c.host);
        expect("port", c.port);
        expect("dbname", c.dbname);
        expect("user", c.user);
        // These two are added to every parse, whatever the URL holds.
        expect("client_encoding", "UTF8");
        expect("connect_timeout", "5");
    }
}

TEST(PostgresUrl, RefusesPasswordsAndOtherSchemes) {
    struct Case {
        const char *url;
        const char *message;
    };
    // A password is refused both in the user part and as a query parameter; an unknown query
    // option fails as an invalid URL.
    const Case cases[] = {
        {"postgresql://crm:secret@db/crm", "must not hold a password"},
        {"postgresql://crm@db/crm?password=secret", "must not hold a password"},
        {"sqlite:/var/crm.sqlite", "starts with postgresql://"},
        {"postgresql://crm@db/crm?nosuchoption=1", "invalid database URL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        auto p = parseUrl(c.url);
        ASSERT_FALSE(p);
        EXPECT_NE(p.error().message.find(c.message), std::string::npos) << p.error().message;
        // No message may echo the password text, whichever case refused it.
        EXPECT_EQ(p.error().message.find("secret"), std::string::npos) << "password echoed";
    }
}

TEST(PostgresUrl, KeepsTheCallersOptionsAndForcesUtf8AndIsoDates) {
    // The options value is percent-encoded (%3D is '='), and it must come back decoded; the
    // caller's LATIN1 encoding is replaced by UTF8.
    auto p = parseUrl("postgresql://u@h/d?options=-csearch_path%3Dcrm&client_encoding=LATIN1");
    ASSERT_TRUE(p) << p.error().message;
    const std::string *options = p->find("options");
    ASSERT_TRUE(options);
    EXPECT_NE(options->find("-csearch_path=crm"), std::string::npos) << *options;
    EXPECT_NE(options->find("DateStyle=ISO"), std::string::npos) << *options;
    EXPECT_EQ(*p->find("client_encoding"), "UTF8");
    // The planner's cost of a random read is ours unless the URL sets it (later wins).
    auto tuned = parseUrl("postgresql://u@h/d?options=-crandom_page_cost%3D4");
    ASSERT_TRUE(tuned) << tuned.error().message;
    const std::string &both = *tuned->find("options");
    // The added random_page_cost=1.1 must appear before the caller's setting, so that the caller's
    // 4 is the one that takes effect.
    EXPECT_LT(both.find("random_page_cost=1.1"), both.find("-crandom_page_cost=4")) << both;
}

// Trace with capacity 2: add a and b, look up a so that it becomes the most recent, then add c,
// which evicts b and hands back b's name as the single evicted entry.
TEST(PreparedCache, EvictsTheLeastRecentlyUsedAndNeverReusesAName) {
    PreparedCache cache(2);
    EXPECT_TRUE(cache.add("a", cache.nextName()).empty());
    EXPECT_TRUE(cache.add("b", cache.nextName()).empty());
    const std::string nameA = *cache.find("a"); // a is now the most recent
    auto evictedNames = cache.add("c", cache.nextName());
    ASSERT_EQ(evictedNames.size(), 1u);
    // add answers the names of the entries it evicted; the vector lives to the end of the test, so
    // this pointer stays valid for the checks below.
    const auto *evicted = &evictedNames[0];
    EXPECT_EQ(cache.find("b"), nullptr);
    ASSERT_NE(cache.find("a"), nullptr);
    EXPECT_EQ(*cache.find("a"), nameA);
    EXPECT_NE(*evicted, nameA);

    ASSERT_TRUE(cache.erase("a"));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    // Even after erase and clear, nextName must not hand out a name it gave before.
    const std::string fresh = cache.nextName();
    EXPECT_NE(fresh, nameA);
    EXPECT_NE(fresh, *evicted);
}

TEST(PreparedCache, KeepsTextWithinItsByteBudget) {
    // 4 KiB: texts of 400 bytes count 800, so five fit and the sixth pushes
    // out the first; a text over a quarter of the budget is never kept.
    PreparedCache cache(100, 4096);
    const auto text = [](char c) { return std::string(400, c); };
    for (char c : {'a', 'b', 'c', 'd', 'e'})
        EXPECT_TRUE(cache.add(text(c), cache.nextName()).empty()) << c;
    // 5 × 800 = 4000 fits the 4096 budget; the sixth brings the count to 4800, so the least
    // recently used text, 'a', goes and the count is back at 4000.
    EXPECT_EQ(cache.add(text('f'), cache.nextName()).size(), 1u);
    EXPECT_EQ(cache.find(text('a')), nullptr);
    EXPECT_NE(cache.find(text('f')), nullptr);
    // The limit is a quarter of 4096, i.e. 1024 counted bytes: 512 bytes count exactly 1024 and
    // are kept, while 513 count 1026 and are not.
    EXPECT_TRUE(cache.keeps(std::string(512, 'x')));
    EXPECT_FALSE(cache.keeps(std::string(513, 'x')));
}

// Conversions whose input a test server doesn't readily produce: money in a
// locale's format, odd timestamps, broken bytea.
TEST(PostgresCells, ConvertTextOutputToThePacketType) {
    using wire::ColumnType;
    // text is the server's text output for a cell, source its type Oid, target the packet column
    // type, and want the exact variant expected.
    struct Case {
        const char *text;
        Oid source;
        ColumnType target;
        wire::Value want;
    };
    // Numeric converts to Integer only when nothing is lost (12.00, but 12.50 stays a double).
    // Timestamps drop fractions and the zone offset without shifting the time, a Date gains
    // midnight, and text that does not parse keeps its original type.
    const Case cases[] = {
        {"$1,234.50", oid::Money, ColumnType::Money, 1234.5},
        {"-$3.00", oid::Money, ColumnType::Money, -3.0},
        {"12.00", oid::Numeric, ColumnType::Integer, std::int64_t{12}},
        {"12.50", oid::Numeric, ColumnType::Integer, 12.5},
        {"t", oid::Bool, ColumnType::Integer, std::int64_t{1}},
        {"0", oid::Int4, ColumnType::Boolean, false},
        {"2024-01-05 13:45:12.123456", oid::Timestamp, ColumnType::DateTime,
         std::string("2024-01-05 13:45:12")},
        {"2024-01-05 13:45:12+08", oid::TimestampTz, ColumnType::DateTime,
         std::string("2024-01-05 13:45:12")},
        {"2024-01-05 13:45:12.5", oid::Timestamp, ColumnType::Date, std::string("2024-01-05")},
        {"2024-01-05", oid::Date, ColumnType::DateTime, std::string("2024-01-05 00:00:00")},
        {"infinity", oid::Timestamp, ColumnType::DateTime, std::string("infinity")},
        {"abc", oid::Text, ColumnType::Integer, std::string("abc")}, // text, not a wrong 0
        {"\\x00ff5c", oid::Bytea, ColumnType::Bytes, wire::Bytes{0x00, 0xff, 0x5c}},
        {"\\x0", oid::Bytea, ColumnType::Bytes, std::string("\\x0")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The whole variant is compared, so the kind must match as well as the value: int64 12 is
        // not equal to double 12.0.
        EXPECT_EQ(cellValue(c.text, c.source, c.target), c.want);
    }
}

} // namespace
} // namespace qm::postgres
