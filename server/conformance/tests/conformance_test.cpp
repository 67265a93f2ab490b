// Runs every case of the corpus as the client would: a fresh copy of the
// fixture database, an in-process qmserver on loopback, a login through
// PP_Login, then the case's requests through the client's channel, and
// checks the answer and what the database holds afterwards.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "corpus_file.h"
#include "loopback_server.h"
#include "packet_table.h"
#include "schema/schema.h"
#include "fixture_databases.h"

namespace qm::conformance {
namespace {

// The corpus, read once; a corpus that does not read is reported by the
// test Corpus.Reads and gives no cases.
struct LoadedCorpus {
    // Empty whenever error is set, so a bad corpus registers no parameterised cases.
    std::vector<CorpusCase> cases;
    std::string error;
};

// Built once on first use; params() calls this while the suites are instantiated, before any test
// runs, so every caller sees the same result.
const LoadedCorpus &corpus() {
    static const LoadedCorpus loaded = [] {
        LoadedCorpus out;
        auto cases = readCorpus(QM_CORPUS_FILE);
        if (!cases) {
            out.error = cases.error().message;
            return out;
        }
        // Names are compared after testName(), since gtest needs unique parameter names and
        // distinct case names can map to one; on a clash all cases are dropped and only
        // Corpus.Reads fails.
        std::set<std::string> names;
        for (const auto &c : *cases)
            if (!names.insert(testName(c.name)).second) {
                out.error = "two cases are named '" + c.name + "'";
                return out;
            }
        out.cases = std::move(*cases);
        return out;
    }();
    return loaded;
}

// The only test that reports an unreadable corpus or a name clash; the parameterised suites then
// simply have no cases.
TEST(Corpus, Reads) {
    EXPECT_EQ(corpus().error, "");
    EXPECT_FALSE(corpus().cases.empty());
}


struct Param {
    Engine engine;
    // Cases are named by position, so a parameter stays small and the name is looked up again in
    // paramName().
    std::size_t index; // into corpus().cases
};

class CorpusCaseTest : public ::testing::TestWithParam<Param> {
protected:
    const CorpusCase &theCase() const { return corpus().cases.at(GetParam().index); }

    static wire::Request request(const CorpusCase &c, const std::string &line) {
        wire::Request r;
        // Each corpus Call maps to the wire operation of the same name.
        switch (c.call) {
        case Call::GetSql: r.operation = wire::Operation::GetSql; break;
        case Call::ExecSql: r.operation = wire::Operation::ExecSql; break;
        case Call::GetValue: r.operation = wire::Operation::GetValue; break;
        case Call::GetProc: r.operation = wire::Operation::GetProc; break;
        }
        // For GetProc the line is split at each " | " into positional parameters, untrimmed: "1 |
        // a b" gives "1" and "a b", and a line without the separator is a single parameter.
        if (c.call == Call::GetProc) {
            r.procName = c.procName;
            r.iType = 1;
            std::string rest = line;
            for (;;) {
                auto at = rest.find(" | ");
                r.param.emplace_back(rest.substr(0, at));
                if (at == std::string::npos)
                    break;
                rest.erase(0, at + 3);
            }
        } else {
            r.sql = line;
        }
        return r;
    }

    static void checkRows(const CorpusCase &c, const testing::PacketTable &t) {
        // Column and row matches below apply whenever the case gives them, whatever the count
        // check.
        if (c.expect.kind == Expectation::Kind::Rows) {
            EXPECT_EQ(static_cast<std::int64_t>(t.rows.size()), c.expect.count) << "rows";
        }
        if (!c.columnName.empty()) {
            int col = t.column(c.columnName);
            // A fatal failure here leaves checkRows only; the caller's database checks still run.
            ASSERT_GE(col, 0) << "no column " << c.columnName;
            std::vector<std::string> got;
            for (const auto &row : t.rows)
                got.push_back(show(row[col]));
            EXPECT_EQ(got, c.columnValues) << "column " << c.columnName;
        }
        // Each group must be met by at least one row holding every listed cell; an unknown column
        // makes that row miss rather than abort the test.
        for (const auto &match : c.rowMatches) {
            bool found = false;
            for (const auto &row : t.rows) {
                bool all = true;
                for (const auto &cell : match) {
                    int col = t.column(cell.column);
                    if (col < 0 || show(row[col]) != cell.value)
                        all = false;
                }
                found = found || all;
            }
            std::string wanted;
            for (const auto &cell : match)
                wanted += cell.column + "=" + cell.value + "; ";
            EXPECT_TRUE(found) << "no row with " << wanted;
        }
    }
};

TEST_P(CorpusCaseTest, AnswersAsTheClientExpects) {
    const auto &c = theCase();
    SCOPED_TRACE("corpus line " + std::to_string(c.line) + ": " + c.name);
    std::string error;
    auto *tpl = templateFor(GetParam().engine, error);
    ASSERT_NE(tpl, nullptr) << error;
    // Each case works on a fresh copy of the template, so no case sees another's changes.
    auto db = tpl->fresh();
    ASSERT_TRUE(db) << db.error().message;
    auto server = LoopbackServer::start((*db)->database());
    ASSERT_TRUE(server) << server.error().message;
    auto logged = (*server)->login(c.login, c.password);
    ASSERT_TRUE(logged) << logged.error().message;
    // The login answer counts the rows PP_Login returned; exactly one means the login worked.
    ASSERT_EQ(*logged, 1u) << "login of " << c.login << " failed";

    for (std::size_t i = 0; i < c.requests.size(); ++i) {
        const auto &line = c.requests[i];
        auto answer = (*server)->call(request(c, line));
        ASSERT_TRUE(answer) << answer.error().message;
        // Every request but the last must answer "OK"; only the last is measured against the
        // expectation.
        if (i + 1 < c.requests.size()) {
            ASSERT_EQ(answer->sErr, "OK") << line;
            continue;
        }
        switch (c.expect.kind) {
        case Expectation::Kind::Error:
            EXPECT_NE(answer->sErr, "OK") << line;
            // An empty fragment is found in any text, so a bare "expect: error" only requires an
            // answer other than "OK".
            EXPECT_NE(answer->sErr.find(c.expect.text), std::string::npos)
                << line << "\n  -> " << answer->sErr;
            break;
        case Expectation::Kind::Changes:
            ASSERT_EQ(answer->sErr, "OK") << line;
            // The returned value, in its shown form, must equal the expected count: 3 changed rows
            // must show as "3".
            EXPECT_EQ(show(answer->ret), std::to_string(c.expect.count)) << line;
            break;
        case Expectation::Kind::Value:
            ASSERT_EQ(answer->sErr, "OK") << line;
            EXPECT_EQ(show(answer->ret), c.expect.text) << line;
            break;
        case Expectation::Kind::Rows: {
            ASSERT_EQ(answer->sErr, "OK") << line;
            std::string packetError;
            // The packet is decoded into a table only after sErr is "OK"; a decode error fails
            // before any row check.
            auto table = testing::readPacket(answer->packet, &packetError);
            ASSERT_EQ(packetError, "") << line;
            checkRows(c, table);
            break;
        }
        }
    }

    // The checks look at what the database holds, so they read as the
    // administrator, whom no row limit hides anything from.
    bool asAdministrator = c.login == "admin";
    // The checks run in corpus order, and the session carries over from one check to the next.
    for (const auto &k : c.checks) {
        if (k.login) {
            auto rows = (*server)->login(k.statement, k.password);
            ASSERT_TRUE(rows) << rows.error().message;
            EXPECT_EQ(std::to_string(*rows), k.expected) << "login " << k.statement;
            // A login check replaces the session whatever it answered, so the next value check
            // logs back in first.
            asAdministrator = false;
            continue;
        }
        // A case already run as the administrator keeps its session for the checks until a login
        // check intervenes.
        if (!asAdministrator) {
            auto rows = (*server)->login("admin", "807219");
            ASSERT_TRUE(rows && *rows == 1u) << "the administrator cannot log in for the checks";
            asAdministrator = true;
        }
        wire::Request r;
        r.operation = wire::Operation::GetValue;
        r.sql = k.statement;
        auto answer = (*server)->call(r);
        ASSERT_TRUE(answer) << answer.error().message;
        ASSERT_EQ(answer->sErr, "OK") << k.statement;
        EXPECT_EQ(show(answer->ret), k.expected) << k.statement;
    }
}

// One parameter per case index, so each engine runs every case; an unreadable corpus yields an
// empty list.
std::vector<Param> params(Engine engine) {
    std::vector<Param> out;
    for (std::size_t i = 0; i < corpus().cases.size(); ++i)
        out.push_back({engine, i});
    return out;
}

std::string paramName(const ::testing::TestParamInfo<Param> &info) {
    // The suite name added by INSTANTIATE keeps the two engines' tests apart, so only names within
    // one engine must be unique.
    return testName(corpus().cases.at(info.param.index).name);
}

// Both engines run the same cases; when a template cannot be made, each case of that engine fails
// at the template assertion.
INSTANTIATE_TEST_SUITE_P(Sqlite, CorpusCaseTest, ::testing::ValuesIn(params(Engine::Sqlite)),
                         paramName);
INSTANTIATE_TEST_SUITE_P(Postgres, CorpusCaseTest,
                         ::testing::ValuesIn(params(Engine::Postgres)), paramName);

} // namespace
} // namespace qm::conformance
