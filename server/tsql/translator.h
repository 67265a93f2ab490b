#pragma once
// The translator's interface: what it reads (the catalogue), what it writes
// (statements of one dialect and procedure calls) and the procedures it knows.
// Header only, so that database engines and the service share these types
// without linking the translator.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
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
    // Date columns an index serves, in the same shape (no `index`: the
    // table's index on `indexed`); the source's ID is the key.
    std::vector<TrigramColumn> dated;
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

// ---- what a statement touches, for the service's access rules ------------

enum class Verb { Select, Insert, Update, Delete, Call };

// Read off the analysed tree of one statement (names in the catalogue's
// spelling); the service decides from these who may run it.
struct StatementFacts {
    Verb verb = Verb::Select;
    std::string table;                // the table written (Insert, Update, Delete)
    std::vector<std::string> columns; // INSERT's columns, UPDATE's SET columns
    // The password digest UserInfo.Pwd is read somewhere: a column, a
    // condition, an order, a star over UserInfo.
    bool readsSecret = false;
    // Pwd is written, and only as HashBytes('md5', 'literal'), whose literal
    // is `password`; `passwordParam` is the parameter bound to its digest.
    bool writesSecret = false;
    std::optional<std::string> password;
    std::optional<std::size_t> passwordParam;
    // UPDATE / DELETE whose whole condition is ID = <number>.
    std::optional<std::int64_t> keyId;
    // INSERT ... VALUES of one row: the literal text given for each column
    // (nullopt for NULL, for an expression, and for INSERT ... SELECT).
    std::vector<std::optional<std::string>> values;
};

// Which client rows the statements of one request may reach. The service
// fills it for the request's user; the translator builds it into every
// statement it prints, so the limit holds however the text is written.
struct RowScope {
    // Reads of client data: every client, the clients of the user's
    // department (plus those shared with him), or his own, those of the
    // users his search role covers and those shared with him.
    enum class Reads : std::uint8_t { All, Department, Own };
    Reads reads = Reads::All;
    // Changes and deletions of client data reach only the user's own
    // clients and those of the shared owner.
    bool ownerRule = false;
    // ... except a change of owner (a transfer), which reaches every client
    // the user sees.
    bool transferVisible = false;
    // Favourites and saved queries: only the user's own rows.
    bool selfRows = false;
    std::int64_t userId = 0;
    std::int64_t orgId = 0;
    std::int64_t searchRoleId = 0;
    // He sees few clients: his reads start from the keys of the clients he
    // sees rather than walk an index in the list's order (see access.cpp).
    bool fewClients = false;

    bool unrestricted() const { return reads == Reads::All && !ownerRule && !selfRows; }
};

// The owner id whose clients every user may change.
inline constexpr std::int64_t kSharedOwnerId = 147;

struct Batch {
    std::vector<BatchItem> items;
    // One per item, when the translator reads them off the tree (empty
    // otherwise).
    std::vector<StatementFacts> facts;
};

class Translator {
public:
    virtual ~Translator() = default;
    // Translates a whole batch before anything runs: an error anywhere in the
    // text gives an error and no items. Safe to call from many threads.
    virtual Result<Batch> translate(std::string_view tsql) = 0;
    // The same, with every statement limited to the rows of `scope`. A
    // translator that cannot limit rows refuses a restricted scope.
    virtual Result<Batch> translate(std::string_view tsql, const RowScope &scope) {
        if (!scope.unrestricted())
            return Error{"this translator cannot limit rows", wire::ErrorCode::Rights};
        return translate(tsql);
    }
};

} // namespace qm
