#pragma once
// The names of the statements one connection has prepared, kept by SQL text.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::postgres {

// A bounded LRU of SQL text -> server-side statement name. The cache only
// keeps the books; the connection prepares and deallocates on the server.
class PreparedCache {
public:
    explicit PreparedCache(std::size_t capacity);
    PreparedCache(const PreparedCache &) = delete;
    PreparedCache &operator=(const PreparedCache &) = delete;

    // The statement name for `sql`, marked as most recently used.
    const std::string *find(std::string_view sql);

    // A fresh name that no statement of this connection has had.
    std::string nextName();

    // Records `sql` as prepared under `name`. Answers the name of the least
    // recently used statement that made room, which the caller deallocates.
    std::optional<std::string> add(std::string sql, std::string name);

    // Forgets one statement (its plan went stale) and answers its name.
    std::optional<std::string> erase(std::string_view sql);

    // Forgets everything: the server dropped the session's statements.
    void clear();

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::string sql;
        std::string name;
    };
    std::size_t m_capacity;
    std::uint64_t m_counter = 0;
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
};

} // namespace qm::postgres
