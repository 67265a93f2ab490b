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

StatementCache::StatementCache(sqlite3 *db, std::size_t capacity)
    : m_db(db), m_capacity(std::max<std::size_t>(capacity, 1)) {}

StatementCache::~StatementCache() {
    for (auto &e : m_entries)
        sqlite3_finalize(e.stmt);
}

wire::Result<sqlite3_stmt *> StatementCache::get(std::string_view sql) {
    if (auto it = m_index.find(sql); it != m_index.end()) {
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
    if (!stmt)
        return wire::fail("empty statement");
    std::string rest(tail, sql.data() + sql.size() - tail);
    if (!blankOrSemicolons(rest.c_str())) {
        sqlite3_finalize(stmt);
        return wire::fail("more than one statement in one statement text");
    }

    if (m_entries.size() >= m_capacity) {
        Entry &last = m_entries.back();
        m_index.erase(last.sql);
        sqlite3_finalize(last.stmt);
        m_entries.pop_back();
    }
    m_entries.push_front(Entry{std::string(sql), stmt});
    m_index.emplace(m_entries.front().sql, m_entries.begin());
    return stmt;
}

} // namespace qm::sqlite
