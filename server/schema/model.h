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
    std::vector<std::vector<std::string_view>> indexes;
};

struct View {
    std::string_view name;
    std::string select; // one SELECT that every dialect accepts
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

    const Table *table(std::string_view name) const;
};

// The database of qmserver (built on each call; it is small and immutable).
Model crmModel();

} // namespace qm::schema
