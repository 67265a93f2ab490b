#pragma once
// Translations by statement shape: the token stream with every literal
// replaced by its kind. An LRU map bounded by count and by bytes, safe to
// share between threads.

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

// What a template and its key keep in memory, roughly.
std::size_t footprint(const std::string &key, const BatchTemplate &batch);

class StatementCache {
public:
    // At most `capacity` shapes and `budget` bytes (see footprint()); a shape
    // bigger than a sixteenth of the budget is not kept at all: a few huge
    // statements would otherwise push out every screen's shapes.
    explicit StatementCache(std::size_t capacity, std::size_t budget = std::size_t{32} << 20)
        : m_capacity(capacity), m_budget(budget) {}

    // The template of that shape, or null; a hit becomes the most recent.
    std::shared_ptr<const BatchTemplate> find(const std::string &key);
    void put(const std::string &key, std::shared_ptr<const BatchTemplate> batch);

    std::size_t size() const;
    std::size_t bytes() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const BatchTemplate> batch;
        std::size_t bytes;
    };
    void evictOver();

    std::size_t m_capacity;
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
};

} // namespace qm::tsql
