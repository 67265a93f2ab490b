#pragma once
// The functions that statements translated for PostgreSQL call: SQL
// Server's conversions, DATEDIFF/DATEADD, CHARINDEX, LIKE with [sets] and
// CAST to varchar(n). Created in the database by the schema's init; each
// answers NULL for a NULL argument as SQL Server's functions do.

#include <string>
#include <vector>

namespace qm::tsql {

// CREATE OR REPLACE FUNCTION statements, one per element, in order.
const std::vector<std::string> &postgresSupportStatements();

} // namespace qm::tsql
