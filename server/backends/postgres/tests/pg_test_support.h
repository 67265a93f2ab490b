#pragma once
// Test support: the throwaway cluster's URL, a scratch database per test and
// data packets read back into rows of values.

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "../../sqlite/tests/packet_table.h"
#include "backends/postgres/pg_database.h"
#include "wire/packet.h"

namespace qm::postgres::testing {

// The cluster that ctest's pgcluster fixture started (or QM_PG_URL); empty
// after a test failure that says how to get one.
inline std::string clusterUrl() {
    if (const char *env = std::getenv("QM_PG_URL"); env && *env)
        return env;
    std::ifstream in(QM_PG_URL_FILE);
    std::string url;
    std::getline(in, url);
    if (url.empty())
        ADD_FAILURE() << "no PostgreSQL test cluster: " QM_PG_URL_FILE " is missing. Run the "
                         "tests through ctest (its fixture pgcluster starts one with "
                         "tools/pgcluster.sh) or set QM_PG_URL.";
    return url;
}

// The URL with another database name.
inline std::string withDatabase(const std::string &url, const std::string &db) {
    const auto authority = url.find("://") + 3;
    const auto slash = url.find('/', authority);
    const auto query = url.find('?', authority);
    std::string head = url.substr(0, slash == std::string::npos ? query : slash);
    return head + "/" + db + (query == std::string::npos ? "" : url.substr(query));
}

// Runs one statement on its own session; answers the error text, empty on success.
inline std::string adminExec(const std::string &url, const std::string &sql) {
    PGconn *c = PQconnectdb(url.c_str());
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PGresult *r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    return error;
}

// A database of its own for one test, so that tests can run side by side.
class ScratchDatabase {
public:
    ScratchDatabase() {
        static std::atomic<int> counter{0};
        m_admin = clusterUrl();
        if (m_admin.empty())
            return;
        m_name = "t_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        if (auto e = adminExec(m_admin, "CREATE DATABASE " + m_name); !e.empty()) {
            ADD_FAILURE() << "CREATE DATABASE failed: " << e;
            m_name.clear();
        }
    }
    ~ScratchDatabase() {
        if (!m_name.empty())
            adminExec(m_admin, "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    bool ok() const { return !m_name.empty(); }
    std::string url() const { return withDatabase(m_admin, m_name); }

private:
    std::string m_admin;
    std::string m_name;
};

using qm::testing::PacketTable;

inline PacketTable readPacket(const wire::Bytes &bytes) {
    std::string error;
    PacketTable t = qm::testing::readPacket(bytes, &error);
    if (!error.empty())
        ADD_FAILURE() << "packet does not read: " << error;
    return t;
}

inline Statement sql(std::string text, std::vector<Value> params = {}) {
    return Statement{std::move(text), std::move(params), {}};
}

} // namespace qm::postgres::testing
