#pragma once
// The names of the statements one connection has prepared, kept by SQL text.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::postgres {

// A bounded LRU of SQL text -> server-side statement name. The cache only
// keeps the books; the connection prepares and deallocates on the server.
// Besides a count it bounds the SQL text kept (the server's plans grow with
// it); a text over a quarter of `budget` is not to be kept at all (keeps()).
class PreparedCache {
public:
    explicit PreparedCache(std::size_t capacity, std::size_t budget = std::size_t{4} << 20);
    PreparedCache(const PreparedCache &) = delete;
    PreparedCache &operator=(const PreparedCache &) = delete;

    // The statement name for `sql`, marked as most recently used.
    const std::string *find(std::string_view sql);

    // A fresh name that no statement of this connection has had.
    std::string nextName();

    // Whether a statement of this text is kept; others run unnamed.
    bool keeps(std::string_view sql) const { return 2 * sql.size() <= m_budget / 4; }

    // Records `sql` as prepared under `name`. Answers the names of the least
    // recently used statements that made room, which the caller deallocates.
    std::vector<std::string> add(std::string sql, std::string name);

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
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::uint64_t m_counter = 0;
    std::list<Entry> m_entries; // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
};

} // namespace qm::postgres
