#include "sql_text.h"

#include <cctype>

namespace qm::schema {

std::string inDialect(std::string_view sql, Dialect dialect) {
    if (dialect == Dialect::SQLite)
        return std::string(sql);
    std::string out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size(); ++i) {
        bool placeholder = sql[i] == '?' && i + 1 < sql.size() &&
                           std::isdigit(static_cast<unsigned char>(sql[i + 1]));
        out += placeholder ? '$' : sql[i];
    }
    return out;
}

Statement statement(Dialect dialect, std::string_view sql, std::vector<Value> params) {
    return Statement{inDialect(sql, dialect), std::move(params), {}};
}

Result<void> inTransaction(Connection &connection, const std::function<Result<void>()> &work) {
    if (auto r = connection.begin(); !r)
        return r;
    auto done = work();
    if (!done) {
        (void)connection.rollback();
        return done;
    }
    if (auto r = connection.commit(); !r) {
        (void)connection.rollback();
        return r;
    }
    return {};
}

} // namespace qm::schema
