#pragma once
// The tsql_* SQL functions that translated statements call on SQLite:
// DATEDIFF/DATEADD with SQL Server's boundary rules, GetDate, checked
// conversions to numbers and dates, the varchar cast, HashBytes md5,
// charindex and the string functions whose SQLite spelling differs.

struct sqlite3;

namespace qm::tsql {

// Registers every function on one connection; call it from the connection's
// open hook. All but tsql_getdate are deterministic. A function SQLite
// refuses to register shows later as "no such function" on the statement.
void registerSqliteFunctions(sqlite3 *db);

} // namespace qm::tsql

namespace qm {
using tsql::registerSqliteFunctions;
}
