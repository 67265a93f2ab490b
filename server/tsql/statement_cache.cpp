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
        shape.key += '\x1f';
    }
    return shape;
}

std::shared_ptr<const BatchTemplate> StatementCache::find(const std::string &key) {
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->second;
}

void StatementCache::put(const std::string &key, std::shared_ptr<const BatchTemplate> batch) {
    if (m_capacity == 0)
        return;
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(key);
    if (it != m_index.end()) {
        it->second->second = std::move(batch);
        m_order.splice(m_order.begin(), m_order, it->second);
        return;
    }
    m_order.emplace_front(key, std::move(batch));
    m_index.emplace(key, m_order.begin());
    while (m_order.size() > m_capacity) {
        m_index.erase(m_order.back().first);
        m_order.pop_back();
    }
}

std::size_t StatementCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

} // namespace qm::tsql
