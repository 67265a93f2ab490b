#pragma once
// What the engines can't describe of the model, added to the translator's
// catalogue: the columns of the views that are never null, and which searched
// columns the trigram indexes serve.

#include <vector>

#include "backends/backend.h"

namespace qm::schema {

// `catalogue` as the engine describes it, with the model's facts; the trigram
// facts only when `trigramIndexes` (a database made before them has none).
std::vector<TableInfo> withModelFacts(std::vector<TableInfo> catalogue, bool trigramIndexes);

// Whether the database holds the model's trigram indexes.
Result<bool> hasTrigramIndexes(Connection &connection);

} // namespace qm::schema
