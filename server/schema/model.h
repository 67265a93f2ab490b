#pragma once
// A dialect-neutral description of the database: tables with their columns,
// keys, uniqueness rules and references, the views, and the rules that a
// plain foreign key can't express. ddl.h renders it for one engine.

#include <string>
#include <string_view>
#include <vector>

namespace qm::schema {

enum class Kind {
    Key,      // integer key the database assigns on insert
    Integer,
    Money,
    Text,     // compares without regard to case
    Date,     // 'yyyy-MM-dd'
    DateTime, // 'yyyy-MM-dd hh:mm:ss'
    Bytes,
};

enum class Default { None, Zero, One, Now };

struct Column {
    std::string_view name;
    Kind kind = Kind::Text;
    bool notNull = false;
    Default fallback = Default::None;
};

// `column` holds the ID of a row of `target`.
struct Reference {
    std::string_view column;
    std::string_view target;
    bool cascade = false; // deleting the target deletes this row; otherwise refused
};

struct Table {
    std::string_view name;
    std::vector<Column> columns;
    // Composite primary key for tables without an ID column.
    std::vector<std::string_view> primaryKey;
    std::vector<std::vector<std::string_view>> uniques;
    std::vector<Reference> references;
    // Text columns are indexed by the key `=` compares (tsql's textKey).
    std::vector<std::vector<std::string_view>> indexes;
    // Indexes on the columns as they are, to answer a query from the index alone.
    std::vector<std::vector<std::string_view>> covering;
};

struct View {
    std::string_view name;
    std::string select; // one SELECT that every dialect accepts
    // Columns that are never null, which the engines can't tell for a view.
    std::vector<std::string_view> notNull;
};

// Text columns that screens search with LIKE '%...%', indexed by trigrams: the
// FTS5 table `<table>_trigram` on SQLite, a pg_trgm GIN index per column on
// PostgreSQL.
struct TrigramIndex {
    std::string_view table;
    std::vector<std::string_view> columns;
};

// Where a trigram index serves a searched column: `column` of the table or view
// `source` shows `indexed` of `table`, on the row whose `tableKey` equals the
// source's ID (tsql's TrigramColumn).
struct SearchedColumn {
    std::string_view source;
    std::string_view column;
    std::string_view table;
    std::string_view indexed;
    std::string_view tableKey;
};

// Refuses deleting a row of `table` while `referrer`.`column` holds its ID.
// Used where the referring column keeps 0 for "none", so a foreign key can't.
struct DeleteGuard {
    std::string_view table;
    std::string_view referrer;
    std::string_view column;
};

// `table`.`target` holds the pinyin initials of `table`.`source`, looked up
// character by character in the table `lookup` (ch, py), for the first
// `maxChars` characters. Kept up to date on insert and on a change of source.
struct InitialsRule {
    std::string_view table;
    std::string_view source;
    std::string_view target;
    std::string_view lookup;
    int maxChars = 8;
};

struct Model {
    std::vector<Table> tables;
    std::vector<View> views;
    std::vector<DeleteGuard> guards;
    std::vector<InitialsRule> initials;
    std::vector<TrigramIndex> trigram;
    std::vector<SearchedColumn> searched;
    // Date columns whose ranges an index of `table` serves (the same shape:
    // `indexed` of `table` on the row whose `tableKey` equals the source's ID).
    std::vector<SearchedColumn> dated;

    const Table *table(std::string_view name) const;
};

// The database of qmserver (built on each call; it is small and immutable).
Model crmModel();

// The name of the FTS5 table of `table`'s trigram index (SQLite).
std::string trigramTable(std::string_view table);

} // namespace qm::schema
