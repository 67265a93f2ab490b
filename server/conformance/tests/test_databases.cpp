/*
 * Makes per-case databases from a template that is filled once. Each make*Template function
 * creates the template under a unique name, opens it, hands it to the loader, and lets that
 * connection close before returning. Each fresh() copies the template, opens the copy with the
 * case's limits, and returns a CaseDatabase whose drop removes the copy. A template's destructor
 * removes the template itself.
 */
#include "test_databases.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "app/database_url.h"
#include "app/translators.h"

#include "pg_test_support.h"

namespace qm::conformance {

namespace fs = std::filesystem;

namespace {

std::string uniqueSuffix() {
    static std::atomic<int> counter{0};
    // The process id plus a per-process counter keeps names apart across test processes sharing a
    // directory or cluster and across calls in one process, e.g. 4242_1, then 4242_2.
    return std::to_string(getpid()) + "_" + std::to_string(++counter);
}

void removeSqlite(const fs::path &path) {
    std::error_code ec;
    // Removes the file and its WAL, shared-memory and journal companions. Errors, such as a file
    // that is not there, are swallowed in ec.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(path.string() + suffix, ec);
}

wire::Result<std::shared_ptr<Database>> open(const std::string &url, const app::DatabaseLimits &limits = {}) {
    auto db = app::openDatabaseUrl(url, 2, app::sqliteOpenHook(), limits);
    if (!db)
        return db.error();
    return db->database;
}

class SqliteTemplate : public DatabaseTemplate {
public:
    SqliteTemplate(fs::path dir, fs::path file) : m_dir(std::move(dir)), m_file(std::move(file)) {}
    ~SqliteTemplate() override { removeSqlite(m_file); }

    wire::Result<std::unique_ptr<CaseDatabase>> fresh(const app::DatabaseLimits &limits) override {
        auto path = m_dir / ("case_" + uniqueSuffix() + ".sqlite");
        // Clears a leftover of the same name first, because copy_file with default options fails
        // when the target exists.
        removeSqlite(path);
        std::error_code ec;
        fs::copy_file(m_file, path, ec);
        if (ec)
            return wire::fail("cannot copy the template database: " + ec.message());
        auto db = open("sqlite:" + path.string(), limits);
        if (!db) {
            // A copy that cannot be opened is removed here, since no CaseDatabase will own it.
            removeSqlite(path);
            return db.error();
        }
        return std::make_unique<CaseDatabase>(*db, [path] { removeSqlite(path); });
    }

private:
    fs::path m_dir;
    fs::path m_file;
};

using postgres::testing::adminExec;
using postgres::testing::withDatabase;

class PostgresTemplate : public DatabaseTemplate {
public:
    PostgresTemplate(std::string cluster, std::string name)
        : m_cluster(std::move(cluster)), m_name(std::move(name)) {}
    ~PostgresTemplate() override {
        adminExec(m_cluster, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    }

    wire::Result<std::unique_ptr<CaseDatabase>> fresh(const app::DatabaseLimits &limits) override {
        std::string name = "conf_case_" + uniqueSuffix();
        // PostgreSQL refuses to copy a template that still has connections, which is why the
        // loader's connection must be gone.
        if (auto e = adminExec(m_cluster, "CREATE DATABASE " + name + " TEMPLATE " + m_name);
            !e.empty())
            return wire::fail("CREATE DATABASE " + name + ": " + e);
        std::string cluster = m_cluster;
        auto drop = [cluster, name] {
            adminExec(cluster, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        };
        auto db = open(withDatabase(m_cluster, name), limits);
        if (!db) {
            drop();
            return db.error();
        }
        return std::make_unique<CaseDatabase>(*db, drop);
    }

private:
    std::string m_cluster;
    std::string m_name;
};

} // namespace

wire::Result<std::unique_ptr<DatabaseTemplate>> makeSqliteTemplate(const std::string &dir,
                                                                   const TemplateLoader &load) {
    fs::path file = fs::path(dir) / ("template_" + uniqueSuffix() + ".sqlite");
    removeSqlite(file);
    // The template object exists before loading, so any early return below destroys it and removes
    // the half-filled file.
    auto t = std::make_unique<SqliteTemplate>(dir, file);
    {
        auto db = open("sqlite:" + file.string());
        if (!db)
            return db.error();
        if (auto r = load(std::move(*db)); !r)
            return r.error();
    }
    // The last connection has closed, so the file holds everything (no WAL left).
    return std::unique_ptr<DatabaseTemplate>(std::move(t));
}

wire::Result<std::unique_ptr<DatabaseTemplate>>
makePostgresTemplate(const std::string &clusterUrl, const TemplateLoader &load) {
    std::string name = "conf_template_" + uniqueSuffix();
    if (auto e = adminExec(clusterUrl, "CREATE DATABASE " + name); !e.empty())
        return wire::fail("CREATE DATABASE " + name + ": " + e);
    // Made right after CREATE DATABASE, so a failure below drops the new database through the
    // destructor.
    auto t = std::make_unique<PostgresTemplate>(clusterUrl, name);
    {
        auto db = open(withDatabase(clusterUrl, name));
        if (!db)
            return db.error();
        if (auto r = load(std::move(*db)); !r)
            return r.error();
    }
    return std::unique_ptr<DatabaseTemplate>(std::move(t));
}

} // namespace qm::conformance
