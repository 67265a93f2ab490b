#pragma once
// Fresh databases for the cases: a template made once (schema, seed rows and
// the fixture), then one cheap copy per case. SQLite copies a file;
// PostgreSQL makes a database from the template database.

#include <functional>
#include <memory>
#include <string>

#include "app/database_url.h"
#include "backends/backend.h"
#include "wire/result.h"

namespace qm::conformance {

// A case's own database; dropped when this goes.
class CaseDatabase {
public:
    CaseDatabase(std::shared_ptr<Database> database, std::function<void()> drop)
        : m_database(std::move(database)), m_drop(std::move(drop)) {}
    ~CaseDatabase() {
        m_database.reset();
        if (m_drop)
            m_drop();
    }
    CaseDatabase(const CaseDatabase &) = delete;
    CaseDatabase &operator=(const CaseDatabase &) = delete;

    const std::shared_ptr<Database> &database() const { return m_database; }

private:
    std::shared_ptr<Database> m_database;
    std::function<void()> m_drop;
};

// Fills the template; every connection to it must be gone when it returns.
using TemplateLoader = std::function<wire::Result<void>(std::shared_ptr<Database>)>;

class DatabaseTemplate {
public:
    virtual ~DatabaseTemplate() = default;
    // `limits`: the statement timeout and caches of the case's connections.
    virtual wire::Result<std::unique_ptr<CaseDatabase>> fresh(const app::DatabaseLimits &limits = {}) = 0;
};

// Files live in `dir`.
wire::Result<std::unique_ptr<DatabaseTemplate>> makeSqliteTemplate(const std::string &dir,
                                                                   const TemplateLoader &load);

// `clusterUrl` names a server where this user may create databases.
wire::Result<std::unique_ptr<DatabaseTemplate>>
makePostgresTemplate(const std::string &clusterUrl, const TemplateLoader &load);

} // namespace qm::conformance
