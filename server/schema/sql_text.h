#pragma once
// Small helpers for SQL that the server itself writes: placeholders per
// dialect and one transaction around a unit of work.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/backend.h"

namespace qm::schema {

// `sql` is written with SQLite's ?1..?n and the model's names as spelled
// there; PostgreSQL gets $1..$n and those names quoted (so that they keep
// their spelling). The texts passed here hold no '?' inside literals.
std::string inDialect(std::string_view sql, Dialect dialect);

Statement statement(Dialect dialect, std::string_view sql, std::vector<Value> params = {});

// Runs `work` in one transaction: commits when it succeeds, rolls back and
// answers its error otherwise.
Result<void> inTransaction(Connection &connection, const std::function<Result<void>()> &work);

} // namespace qm::schema
