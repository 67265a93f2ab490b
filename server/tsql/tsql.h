#pragma once
// The Transact-SQL translator of qmserver: the client's statement text in,
// statements of the database's own dialect (with every literal bound as a
// parameter) or procedure calls out.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emit_options.h"
#include "parser.h"
#include "translator.h"

namespace qm {

struct TsqlOptions {
    std::size_t cacheCapacity = 2048; // statement shapes kept; 0 turns the cache off
    // Memory the kept shapes may take; a shape above a sixteenth of it is
    // translated every time.
    std::size_t cacheBytes = std::size_t{32} << 20;
    tsql::ParseLimits limits;
    tsql::EmitOptions output;
};

// A translator over the tables and views of `catalogue`, printing for
// `dialect`. Thread-safe. Statements for PostgreSQL call the functions of
// postgres_support.h, which the schema's init creates.
std::unique_ptr<Translator> makeTsqlTranslator(std::vector<TableInfo> catalogue, Dialect dialect);
std::unique_ptr<Translator> makeTsqlTranslator(std::vector<TableInfo> catalogue, Dialect dialect,
                                               TsqlOptions options);

// What a database of `dialect` must hold before translated statements run on
// it: CREATE FUNCTION statements, in order (none for SQLite, whose functions
// each connection registers when it opens).
const std::vector<std::string> &runtimeStatements(Dialect dialect);

// Text as SQL Server's Chinese collation compares and orders it, spelled for
// one dialect; the translator prints these, and the server's own SQL (indexes,
// procedures) uses them so that its lookups and unique keys agree.
//
// What `=` and the unique keys compare: the text without its trailing blanks,
// without regard to letter case (SQLite: NOCASE; PostgreSQL: lower(), as
// citext). An index on textKey(column) serves `=`.
std::string textKey(std::string_view sql, Dialect dialect);
// An ORDER BY item in the Chinese order (common/chinese_order.h).
std::string chineseOrder(std::string_view sql, Dialect dialect);

} // namespace qm
