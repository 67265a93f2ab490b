/*
 * Keeps one connection's prepared statements in an LRU list with a map from SQL text to list node.
 * A hit moves the node to the front and hands back the same statement reset and unbound. A miss
 * prepares with SQLITE_PREPARE_PERSISTENT and rejects text holding a second statement. The new
 * statement is then either parked as the single one-off when too large, or stored after evicting
 * from the back until both count and bytes fit.
 */
#include "statement_cache.h"

#include <algorithm>
#include <cctype>

#include "engine_error.h"

namespace qm::sqlite {

namespace {

bool blankOrSemicolons(const char *p) {
    for (; *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
            return false;
    }
    return true;
}

} // namespace

StatementCache::StatementCache(sqlite3 *db, std::size_t capacity, std::size_t budget)
    : m_db(db), m_capacity(std::max<std::size_t>(capacity, 1)), m_budget(budget) {}

StatementCache::~StatementCache() {
    sqlite3_finalize(m_oneOff);
    for (auto &e : m_entries)
        sqlite3_finalize(e.stmt);
}

wire::Result<sqlite3_stmt *> StatementCache::get(std::string_view sql) {
    // The previous one-off is only valid until this call, so it is finalized first, on a hit as
    // well as a miss.
    sqlite3_finalize(m_oneOff);
    m_oneOff = nullptr;
    if (auto it = m_index.find(sql); it != m_index.end()) {
        // Splice relinks the node without invalidating the iterator that m_index holds for it.
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        sqlite3_stmt *stmt = it->second->stmt;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }

    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK)
        return engineError(m_db);
    // SQLite returns SQLITE_OK with no statement when the text is only whitespace or comments.
    if (!stmt)
        return wire::fail("empty statement");
    std::string rest(tail, sql.data() + sql.size() - tail);
    if (!blankOrSemicolons(rest.c_str())) {
        sqlite3_finalize(stmt);
        return wire::fail("more than one statement in one statement text");
    }

    // Cost is twice the text length plus SQLite's own figure: a 100-byte text whose statement
    // reports 3000 bytes counts 3200.
    const std::size_t bytes =
        2 * sql.size() + static_cast<std::size_t>(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0));
    // With the default 4 MiB budget, anything over 1 MiB bypasses the cache and displaces no kept
    // entry.
    if (bytes > m_budget / 4) {
        m_oneOff = stmt;
        return stmt;
    }
    while (!m_entries.empty() && (m_entries.size() >= m_capacity || m_bytes + bytes > m_budget)) {
        Entry &last = m_entries.back();
        // The map key is a view into the entry's string, so it is erased before the node that owns
        // that string goes.
        m_index.erase(last.sql);
        sqlite3_finalize(last.stmt);
        m_bytes -= last.bytes;
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{std::string(sql), stmt, bytes});
    m_index.emplace(m_entries.front().sql, m_entries.begin());
    m_bytes += bytes;
    return stmt;
}

} // namespace qm::sqlite
