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

// An index, or a trigram index with the triggers that keep it: what a bulk load
// drops before and makes again after (the statements that make it also fill
// it from the rows there are).
struct Secondary {
    std::vector<std::string> drop;
    std::vector<std::string> create;
};

// Every index and the triggers that keep derived columns and trigram indexes,
// in an order in which they can be made.
std::vector<Secondary> renderSecondary(const Model &model, Dialect dialect);

} // namespace qm::schema
