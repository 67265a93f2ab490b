/*
 * Builds and caches one fixture database template per engine, and renders wire values in the text
 * form the corpus expectations use. The first call of templateFor() for an engine makes its
 * template with loadFixture() as the filling step: that initialises the schema on a leased
 * connection, then starts a loopback server on the database and sends each fixture statement as an
 * ExecSql request of the administrator. The outcome, template or error message, is kept in a
 * static map and returned unchanged afterwards, so a failed build is not retried within the
 * process.
 */
#include "fixture_databases.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "corpus_file.h"
#include "loopback_server.h"
#include "schema/schema.h"

namespace qm::conformance {

namespace {

// Runs the fixture's statements as the administrator, each one request.
wire::Result<void> loadFixture(std::shared_ptr<Database> db) {
    {
        // The lease is released at the end of this block, before the server takes the database.
        auto lease = db->acquire();
        if (!lease)
            return lease.error();
        if (auto r = schema::init(**lease, schema::InitOptions{}); !r)
            return wire::fail("init: " + r.error().message);
    }
    auto statements = readStatements(QM_CORPUS_FIXTURE);
    if (!statements)
        return statements.error();
    auto server = LoopbackServer::start(std::move(db));
    if (!server)
        return server.error();
    auto rows = (*server)->login("admin", "807219");
    if (!rows || *rows != 1)
        return wire::fail("the administrator made by init cannot log in");
    // Stops at the first statement whose answer is not "OK", returning its text and the server's
    // sErr.
    for (const auto &sql : *statements) {
        wire::Request r;
        r.operation = wire::Operation::ExecSql;
        r.sql = sql;
        auto answer = (*server)->call(r);
        if (!answer)
            return wire::fail("fixture: " + answer.error().message);
        if (answer->sErr != "OK")
            return wire::fail("fixture statement refused: " + sql + "\n  -> " + answer->sErr);
    }
    return {};
}

std::string clusterUrl() {
    // A non-empty QM_PG_URL wins; otherwise the first line of the URL file, which is empty when
    // the file is missing, and templateFor() takes an empty URL as no cluster.
    if (const char *env = std::getenv("QM_PG_URL"); env && *env)
        return env;
    std::ifstream in(QM_PG_URL_FILE);
    std::string url;
    std::getline(in, url);
    return url;
}

} // namespace

std::string show(const wire::Value &v) {
    struct Visitor {
        std::string operator()(const wire::Null &) const { return "NULL"; }
        // Booleans are written as "1" and "0", like the corpus's flags.
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            // Up to 15 significant digits without trailing zeros: 2.5 shows as "2.5" and 3.0 as
            // "3".
            std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        std::string operator()(const std::string &s) const { return s; }
        std::string operator()(const wire::Bytes &b) const {
            static const char *hex = "0123456789abcdef";
            std::string out = "0x";
            for (auto byte : b) {
                // Two lower-case hex digits per byte, high nibble first: a byte of 171 gives "ab".
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 15]);
            }
            return out;
        }
    };
    return std::visit(Visitor{}, v);
}

// One template per engine and process, made by the first case that needs it.
DatabaseTemplate *templateFor(Engine engine, std::string &error) {
    struct Made {
        std::unique_ptr<DatabaseTemplate> t;
        std::string error;
    };
    static std::map<Engine, Made> made;
    auto it = made.find(engine);
    if (it == made.end()) {
        Made m;
        // Starts as the missing-cluster error, which stays only for Postgres when clusterUrl() is
        // empty.
        wire::Result<std::unique_ptr<DatabaseTemplate>> t =
            wire::fail("no PostgreSQL test cluster: " QM_PG_URL_FILE
                       " is missing (run through ctest, whose fixture pgcluster starts one, "
                       "or set QM_PG_URL)");
        if (engine == Engine::Sqlite)
            t = makeSqliteTemplate(QM_TEST_TMP, loadFixture);
        else if (auto url = clusterUrl(); !url.empty())
            t = makePostgresTemplate(url, loadFixture);
        if (t)
            m.t = std::move(*t);
        else
            m.error = t.error().message;
        it = made.emplace(engine, std::move(m)).first;
    }
    error = it->second.error;
    // The map keeps ownership; the pointer is null when the build failed, with error holding why.
    return it->second.t.get();
}

} // namespace qm::conformance
