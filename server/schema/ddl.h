#pragma once
// Renders the database description as DDL statements for one engine.

#include <string>
#include <vector>

#include "backends/backend.h"
#include "model.h"

namespace qm::schema {

// CREATE statements in dependency order: tables, indexes, views, triggers.
// Each element is one statement without a trailing semicolon.
Result<std::vector<std::string>> renderDdl(const Model &model, Dialect dialect);

} // namespace qm::schema
