#pragma once
// Translations by statement shape: the token stream with every literal
// replaced by its kind. A bounded LRU map, safe to share between threads.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch_template.h"

namespace qm::tsql {

// The shape key of a token stream and its literals in order.
struct Shape {
    std::string key;
    std::vector<LiteralValue> literals;
};
Shape shapeOf(const std::vector<Token> &tokens);

class StatementCache {
public:
    explicit StatementCache(std::size_t capacity) : m_capacity(capacity) {}

    // The template of that shape, or null; a hit becomes the most recent.
    std::shared_ptr<const BatchTemplate> find(const std::string &key);
    void put(const std::string &key, std::shared_ptr<const BatchTemplate> batch);

    std::size_t size() const;

private:
    using Entry = std::pair<std::string, std::shared_ptr<const BatchTemplate>>;
    std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

} // namespace qm::tsql
