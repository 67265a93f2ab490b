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

struct DemoOptions {
    int clients = 3000;
};

// Adds the deterministic demo data set of `options.clients` clients, with
// contacts, follow-ups, sales, shares and the rest in the same proportions, to a
// database made by init(). Rows go in with copyRows while the indexes are
// dropped; the indexes are made again and the statistics gathered after.
Result<void> demo(Connection &connection, const DemoOptions &options = {});

} // namespace qm::schema
