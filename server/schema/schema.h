#pragma once
// The database: tables, views, indexes and rules, seed rows and demo data,
// from one description for both dialects.

#include <string>

#include "backends/backend.h"

namespace qm::schema {

struct InitOptions {
    std::string adminLogin = "admin";
    std::string adminPassword = "807219";
};

// Creates the schema and the seed rows in an empty database, in one transaction.
Result<void> init(Connection &connection, const InitOptions &options);

// The SMS account the demo data set keeps in xSetting (WSULOGIN, WSPASS); a
// qmserver serving the demo gets the same for its gateway (./crm run does).
inline constexpr const char *kDemoSmsCorpId = "crmdemo";
inline constexpr const char *kDemoSmsPassword = "807219";

// Adds the deterministic demo data set to a database made by init().
Result<void> demo(Connection &connection);

} // namespace qm::schema
