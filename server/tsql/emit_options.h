#pragma once
// What the emitters may do beyond printing the tree as it stands; a field of
// TsqlOptions (tsql.h).

namespace qm::tsql {

struct EmitOptions {
    // Text ORDER BY in SQL Server's Chinese order; false leaves the engine's own
    // code-point order (the comparison point of the benchmarks).
    bool chineseOrder = true;
    // The rewrites that let indexes serve the screens' statements: DATEDIFF(..)=0
    // as a date range, trigram narrowing of LIKE. False prints statements as
    // they stand (what tests compare them with).
    bool rewrites = true;
};

} // namespace qm::tsql
