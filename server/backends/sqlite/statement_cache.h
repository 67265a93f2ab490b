#pragma once
// Prepared statements of one connection, kept by their SQL text.

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "wire/result.h"

namespace qm::sqlite {

// An LRU bounded by count and by the memory SQLite reports for its
// statements: the screens send the same few statement shapes again and again,
// and a prepare costs 6-35 us against <1 us to reuse. A statement taking more
// than a quarter of the budget is not kept. Statements handed out stay owned
// by the cache and are valid until the next get().
class StatementCache {
public:
    StatementCache(sqlite3 *db, std::size_t capacity, std::size_t budget = std::size_t{4} << 20);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // The prepared statement for `sql`, reset and without bindings. A text
    // holding more than one statement is an error: callers bind and step one.
    wire::Result<sqlite3_stmt *> get(std::string_view sql);

    std::size_t size() const { return m_entries.size(); }
    std::size_t bytes() const { return m_bytes; }

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt *stmt;
        std::size_t bytes;
    };
    sqlite3 *m_db;
    std::size_t m_capacity;
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    sqlite3_stmt *m_oneOff = nullptr; // the last statement too big to keep
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
};

} // namespace qm::sqlite
