#pragma once
// The translator's interface: what it reads (the catalogue), what it writes
// (statements of one dialect and procedure calls) and the procedures it knows.
// Header only, so that database engines and the service share these types
// without linking the translator.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/packet.h"
#include "wire/result.h"
#include "wire/value.h"

namespace qm {

using wire::Error;
using wire::Result;
using wire::Value;

enum class Dialect { SQLite, PostgreSQL };

// One statement in the connection's own dialect. Parameters are written ?1..?n
// for SQLite and $1..$n for PostgreSQL and bound from `params` in order.
struct Statement {
    std::string sql;
    std::vector<Value> params;
    // Packet type of each result column when the translator knows it; a
    // backend falls back to the engine's declared or run-time types.
    std::vector<wire::ColumnType> resultTypes;
};

struct ColumnInfo {
    std::string name;
    wire::ColumnType type = wire::ColumnType::Text;
    // Never null: ORDER BY needs no NULLS FIRST/LAST for it, so keys and
    // indexes give the order.
    bool notNull = false;
};

// A text column whose LIKE a trigram index can narrow. The index `index` holds
// the column `indexed` of table `table`; a row of the source whose `column`
// matches a pattern has, in the source's column TableInfo::trigramKey, the
// value of `table`.`tableKey` on an index row that matches it too. (SQLite: an
// FTS5 table `index` whose rowid is `table`.ID; PostgreSQL: a pg_trgm index on
// `table`.`indexed`.)
struct TrigramColumn {
    std::string column;
    std::string table;
    std::string indexed;
    std::string tableKey;
    std::string index;
};

struct TableInfo {
    std::string name;
    bool isView = false;
    std::vector<ColumnInfo> columns;
    // The column a trigram narrowing restricts (empty: none), and the columns it serves.
    std::string trigramKey;
    std::vector<TrigramColumn> trigram;
};

// ---- procedures ---------------------------------------------------------

enum class ProcedureId { Login, OrgStats, UserStats };

struct ProcedureName {
    ProcedureId id;
    std::string_view name; // as the client spells it
    // A successful call answers the user row a session is opened for; the
    // service lets it through without a session.
    bool opensSession = false;
};

// Every stored procedure the client calls. Names compare without regard to case.
inline constexpr ProcedureName kProcedures[] = {
    {ProcedureId::Login, "PP_Login", true},
    {ProcedureId::OrgStats, "GetOrgTj"},
    {ProcedureId::UserStats, "GetUserTj"},
};

// The procedure of that name; nullptr when there is none.
inline const ProcedureName *findProcedure(std::string_view name) {
    auto same = [&](std::string_view p) {
        return p.size() == name.size() &&
               std::equal(p.begin(), p.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (const auto &p : kProcedures)
        if (same(p.name))
            return &p;
    return nullptr;
}

// A stored procedure named by a bare call ("GetOrgTj '2024-01-01','2024-12-31'")
// or by GetProc; the service runs it from the procedure registry.
struct ProcCall {
    std::string name;
    std::vector<Value> args;
};

using BatchItem = std::variant<Statement, ProcCall>;

struct Batch {
    std::vector<BatchItem> items;
};

class Translator {
public:
    virtual ~Translator() = default;
    // Translates a whole batch before anything runs: an error anywhere in the
    // text gives an error and no items. Safe to call from many threads.
    virtual Result<Batch> translate(std::string_view tsql) = 0;
};

} // namespace qm
