/*
 * Keeps the books of a least-recently-used cache that maps SQL text to statement names. A list
 * ordered most recently used first owns each text and name. A hash index maps string_views of
 * those texts to list iterators. The views point into the list's own strings, which std::list
 * never moves, so an index entry must go before its node. m_bytes counts twice each kept text's
 * size against the budget.
 */
#include "prepared_cache.h"

#include <algorithm>

namespace qm::postgres {

PreparedCache::PreparedCache(std::size_t capacity, std::size_t budget)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_budget(budget) {}

const std::string *PreparedCache::find(std::string_view sql) {
    auto it = m_index.find(sql);
    if (it == m_index.end())
        return nullptr;
    // splice moves the node to the front and leaves the index's iterator and view valid.
    m_entries.splice(m_entries.begin(), m_entries, it->second);
    return &it->second->name;
}

std::string PreparedCache::nextName() { return "qm_" + std::to_string(++m_counter); }

std::vector<std::string> PreparedCache::add(std::string sql, std::string name) {
    std::vector<std::string> evicted;
    const std::size_t bytes = 2 * sql.size();
    // Eviction stops at an empty list, so a text larger than the whole budget is still added,
    // alone.
    while (!m_entries.empty() && (m_entries.size() >= m_capacity || m_bytes + bytes > m_budget)) {
        Entry &last = m_entries.back();
        m_index.erase(last.sql);
        m_bytes -= 2 * last.sql.size();
        evicted.push_back(std::move(last.name));
        m_entries.pop_back();
    }
    m_bytes += bytes;
    m_entries.push_front(Entry{std::move(sql), std::move(name)});
    m_index.emplace(m_entries.front().sql, m_entries.begin());
    return evicted;
}

std::optional<std::string> PreparedCache::erase(std::string_view sql) {
    auto it = m_index.find(sql);
    if (it == m_index.end())
        return std::nullopt;
    auto entry = it->second;
    m_index.erase(it);
    m_bytes -= 2 * entry->sql.size();
    std::string name = std::move(entry->name);
    m_entries.erase(entry);
    return name;
}

void PreparedCache::clear() {
    m_bytes = 0;
    m_index.clear();
    m_entries.clear();
}

} // namespace qm::postgres
