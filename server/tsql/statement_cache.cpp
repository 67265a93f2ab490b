/*
 * Turns a token stream into a shape key and caches translated batch templates under that key.
 * shapeOf swaps each string, N-string and number literal for a kind marker and collects the
 * literal, so statements that differ only in literals share one key, and footprint estimates what
 * an entry costs against the byte budget. The cache is a list kept most recent first, with a hash
 * index holding iterators into it. find, put, size and bytes lock m_mutex; evictOver takes no lock
 * and runs only inside put.
 */
#include "statement_cache.h"

namespace qm::tsql {

Shape shapeOf(const std::vector<Token> &tokens) {
    Shape shape;
    shape.key.reserve(tokens.size() * 6);
    for (const Token &t : tokens) {
        switch (t.kind) {
        case TokenKind::String:
        case TokenKind::NString:
        case TokenKind::Number:
            // The markers differ by kind, so "x=1" and "x='1'" get different keys.
            shape.key += t.kind == TokenKind::String ? "'" : t.kind == TokenKind::NString ? "N'" : "#";
            shape.literals.push_back({t.kind, t.offset, t.text});
            break;
        case TokenKind::Identifier:
            shape.key += 'i';
            shape.key += t.text;
            break;
        case TokenKind::QuotedIdentifier:
            // The length keeps "[a b]" apart from any run of other tokens.
            shape.key += 'q' + std::to_string(t.text.size()) + ':';
            shape.key += t.text;
            break;
        case TokenKind::Punct:
            shape.key += t.text;
            break;
        case TokenKind::Illegal:
            shape.key += "!" + std::to_string(t.text.size()) + ':' + t.text;
            break;
        case TokenKind::End:
            break;
        }
        // A separator after every token keeps neighbours apart: "<" then "=" differs from a single
        // "<=".
        shape.key += '\x1f';
    }
    return shape;
}

std::size_t footprint(const std::string &key, const BatchTemplate &batch) {
    // The key is held twice (list and index); per item its SQL text and
    // slots; facts and pins are small beside them. 256: nodes and headers.
    std::size_t n = 2 * key.size() + 256;
    for (const auto &item : batch.items) {
        if (const auto *st = std::get_if<StatementTemplate>(&item))
            n += st->sql.size() + (st->params.size() + st->checks.size()) * sizeof(ParamSlot) +
                 st->resultTypes.size() * sizeof(wire::ColumnType);
        else
            n += std::get<ProcTemplate>(item).args.size() * sizeof(ProcTemplate::Arg) + 64;
    }
    for (const auto &facts : batch.facts) {
        n += sizeof facts + facts.table.size() + facts.values.size() * sizeof(facts.values[0]);
        for (const auto &column : facts.columns)
            n += column.size() + sizeof column;
    }
    return n + batch.pins.size() * 48;
}

std::shared_ptr<const BatchTemplate> StatementCache::find(const std::string &key) {
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    // splice moves the node to the front without invalidating the iterator that m_index holds.
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->batch;
}

void StatementCache::put(const std::string &key, std::shared_ptr<const BatchTemplate> batch) {
    if (m_capacity == 0 || !batch)
        return;
    // The footprint is computed before locking, so the lock stays short.
    const std::size_t bytes = footprint(key, *batch);
    // With the default budget of 32 MiB, an entry over 2 MiB is too big.
    const bool tooBig = bytes > m_budget / 16;
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(key);
    // An old entry for the key goes even when the new one is too big, so that put leaves no entry
    // for the key.
    if (it != m_index.end()) {
        m_bytes -= it->second->bytes;
        m_order.erase(it->second);
        m_index.erase(it);
    }
    if (tooBig)
        return;
    m_order.push_front(Entry{key, std::move(batch), bytes});
    m_index.emplace(key, m_order.begin());
    m_bytes += bytes;
    evictOver();
}

void StatementCache::evictOver() {
    // Drops from the back, the least recent end, until both count and bytes fit. A kept entry is
    // at most a sixteenth of the budget and capacity is at least one, so the entry just pushed to
    // the front is never evicted.
    while (!m_order.empty() && (m_order.size() > m_capacity || m_bytes > m_budget)) {
        m_bytes -= m_order.back().bytes;
        // The index entry is erased by key before pop_back, because that key string lives in the
        // list node.
        m_index.erase(m_order.back().key);
        m_order.pop_back();
    }
}

std::size_t StatementCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

std::size_t StatementCache::bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

} // namespace qm::tsql
