#pragma once
// The tsql_* SQL functions that translated statements call on SQLite:
// DATEDIFF/DATEADD with SQL Server's boundary rules, GetDate, checked
// conversions to numbers and dates, the varchar cast, HashBytes md5,
// charindex, the string functions whose SQLite spelling differs, and the
// collation of the Chinese text order.

struct sqlite3;

namespace qm::tsql {

// The collation ORDER BY names for text: SQL Server's Chinese order
// (common/chinese_order.h). Only translated statements name it, so the
// database file stays readable by any SQLite.
inline constexpr const char *kChineseCollation = "tsql_chinese";

// Registers every function and the collation on one connection; call it from
// the connection's open hook. All functions but tsql_getdate are
// deterministic. A function SQLite refuses to register shows later as "no such
// function" on the statement.
void registerSqliteFunctions(sqlite3 *db);

} // namespace qm::tsql

namespace qm {
using tsql::registerSqliteFunctions;
}
