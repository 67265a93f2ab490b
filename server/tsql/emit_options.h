#pragma once
// What the emitters may do beyond printing the tree as it stands; a field of
// TsqlOptions (tsql.h).

namespace qm::tsql {

struct EmitOptions {
    // Text ORDER BY in SQL Server's Chinese order; false leaves the engine's own
    // code-point order (the comparison point of the benchmarks).
    bool chineseOrder = true;
};

} // namespace qm::tsql
