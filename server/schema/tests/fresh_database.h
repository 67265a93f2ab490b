#pragma once
// A seeded database in a fresh file below the build tree, and small readers
// for test assertions.

#include <memory>
#include <string>
#include <vector>

#include "backends/backend.h"
#include "backends/sqlite/sqlite_connection.h"
#include "schema/schema.h"

namespace qm::testing {

// A new, empty database file (any old one of that name is removed).
std::unique_ptr<sqlite::SqliteConnection> emptyDatabase(const std::string &name);

// emptyDatabase + schema::init with the default options; fails the test
// (fatally) when init fails.
std::unique_ptr<sqlite::SqliteConnection> seededDatabase(const std::string &name);

// Runs one statement (SQLite text, ?1.. parameters); fatal on failure.
void exec(Connection &c, const std::string &sql, std::vector<Value> params = {});
// Runs one statement and answers whether it succeeded.
bool tryExec(Connection &c, const std::string &sql, std::vector<Value> params = {});

std::int64_t count(Connection &c, const std::string &sql, std::vector<Value> params = {});
std::string text(Connection &c, const std::string &sql, std::vector<Value> params = {});

// Every cell of a result, row by row, as display text ("" for null).
std::vector<std::vector<std::string>> rows(Connection &c, const Statement &s,
                                           std::vector<wire::Column> *columns = nullptr);

} // namespace qm::testing
