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
};

struct TableInfo {
    std::string name;
    bool isView = false;
    std::vector<ColumnInfo> columns;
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
