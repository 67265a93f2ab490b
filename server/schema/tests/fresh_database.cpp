/*
 * Fixtures for the schema tests. emptyDatabase deletes any old file and its WAL and shared-memory
 * companions, then opens a new SQLite connection with the server's SQL functions registered;
 * seededDatabase runs schema::init on top of it. exec, tryExec, count, text and rows each run one
 * statement. Failures are reported through gtest and turned into a null pointer, -1, "<error>" or
 * an empty result, so the calling test decides whether to go on.
 */
#include "fresh_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tsql/sqlite_functions.h"

namespace qm::testing {

std::unique_ptr<sqlite::SqliteConnection> emptyDatabase(const std::string &name) {
    std::filesystem::path path = std::filesystem::path(CRM_TEST_TMP) / ("schema-" + name + ".db");
    // std::filesystem::remove answers false for a file that is not there, so a first run goes
    // through. Old -wal and -shm files would otherwise sit beside the new database.
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
    auto c = sqlite::SqliteConnection::open(path.string(), {});
    if (!c) {
        ADD_FAILURE() << c.error().message;
        return nullptr;
    }
    // As qmserver opens its connections: the procedures use the translator's collation.
    registerSqliteFunctions((*c)->handle());
    return std::move(*c);
}

std::unique_ptr<sqlite::SqliteConnection> seededDatabase(const std::string &name) {
    auto c = emptyDatabase(name);
    if (!c)
        return nullptr;
    auto r = schema::init(*c, {});
    if (!r) {
        ADD_FAILURE() << "init: " << r.error().message;
        return nullptr;
    }
    return c;
}

void exec(Connection &c, const std::string &sql, std::vector<Value> params) {
    auto r = c.execute(Statement{sql, std::move(params), {}}, nullptr);
    // ASSERT in a void helper returns only from exec. The calling test goes on unless it checks
    // for a fatal failure itself.
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
}

bool tryExec(Connection &c, const std::string &sql, std::vector<Value> params) {
    return c.execute(Statement{sql, std::move(params), {}}, nullptr).ok();
}

std::int64_t count(Connection &c, const std::string &sql, std::vector<Value> params) {
    auto v = c.scalar(Statement{sql, std::move(params), {}});
    EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().message);
    if (!v)
        return -1;
    // Only an integer result counts. A real or text scalar answers -1, just as a failed query
    // does.
    auto *n = std::get_if<std::int64_t>(&*v);
    return n ? *n : -1;
}

std::string text(Connection &c, const std::string &sql, std::vector<Value> params) {
    auto v = c.scalar(Statement{sql, std::move(params), {}});
    EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().message);
    if (!v)
        return "<error>";
    if (auto *s = std::get_if<std::string>(&*v))
        return *s;
    if (auto *n = std::get_if<std::int64_t>(&*v))
        return std::to_string(*n);
    if (auto *d = std::get_if<double>(&*v)) {
        std::ostringstream os;
        os << *d;
        return os.str();
    }
    // Any other kind of value, a null for instance, answers empty text.
    return "";
}

namespace {

class TextSink : public wire::CellSink {
public:
    // The list starts with one empty row so that cells have a row to land in before the first
    // endRow. Each endRow opens the next row, which leaves one empty row at the end.
    std::vector<std::vector<std::string>> rows{{}};
    void null() override { rows.back().emplace_back(); }
    void integer(std::int64_t v) override { rows.back().push_back(std::to_string(v)); }
    void real(double v) override {
        std::ostringstream os;
        os << v;
        rows.back().push_back(os.str());
    }
    void boolean(bool v) override { rows.back().push_back(v ? "1" : "0"); }
    void text(std::string_view v) override { rows.back().emplace_back(v); }
    void bytes(std::span<const std::uint8_t> v) override {
        rows.back().push_back("<" + std::to_string(v.size()) + " bytes>");
    }
    void endRow() override { rows.emplace_back(); }
};

} // namespace

std::vector<std::vector<std::string>> rows(Connection &c, const Statement &s,
                                           std::vector<wire::Column> *columns) {
    wire::PacketWriter out;
    auto r = c.execute(s, &out);
    EXPECT_TRUE(r.ok()) << s.sql << ": " << (r.ok() ? "" : r.error().message);
    if (!r)
        return {};
    auto packet = out.finish();
    // The result is written to a packet and read back, so the columns and their types are the ones
    // the packet carries.
    auto reader = wire::PacketReader::open(packet);
    EXPECT_TRUE(reader.ok());
    if (!reader)
        return {};
    if (columns)
        *columns = reader->columns();
    TextSink sink;
    EXPECT_TRUE(reader->read(sink).ok());
    // This drops the trailing empty row. A result with no rows goes from {{}} to {}, and two rows
    // go from three entries to two.
    sink.rows.pop_back();
    return sink.rows;
}

} // namespace qm::testing
