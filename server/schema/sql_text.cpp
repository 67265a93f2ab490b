#include "sql_text.h"

#include <cctype>
#include <set>

#include "model.h"

namespace qm::schema {

namespace {

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every name of the model as it is spelled there: tables, columns, views and
// the names views give their columns.
const std::set<std::string, std::less<>> &modelNames() {
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> out;
        const Model m = crmModel();
        for (const auto &t : m.tables) {
            out.emplace(t.name);
            for (const auto &c : t.columns)
                out.emplace(c.name);
        }
        for (const auto &v : m.views) {
            out.emplace(v.name);
            for (std::size_t at = v.select.find(" AS "); at != std::string::npos;
                 at = v.select.find(" AS ", at + 4)) {
                std::size_t end = at + 4;
                while (end < v.select.size() && wordChar(v.select[end]))
                    ++end;
                out.emplace(v.select.substr(at + 4, end - at - 4));
            }
        }
        return out;
    }();
    return names;
}

} // namespace

// PostgreSQL folds unquoted names to lower case; quoted, they keep the
// model's spelling, which is what its catalogue then answers and what result
// columns are called, as on SQLite. Only exact spellings of model names are
// quoted, so keywords, functions and aliases stay as they are; text in
// single quotes and names already quoted are left alone.
std::string inDialect(std::string_view sql, Dialect dialect) {
    if (dialect == Dialect::SQLite)
        return std::string(sql);
    const auto &names = modelNames();
    std::string out;
    out.reserve(sql.size() + sql.size() / 4);
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t end = sql.find(c, i + 1);
            end = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '?' && i + 1 < sql.size() &&
                   std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            out += '$';
            ++i;
        } else if (wordChar(c)) {
            std::size_t end = i;
            while (end < sql.size() && wordChar(sql[end]))
                ++end;
            std::string_view word = sql.substr(i, end - i);
            const bool name = !std::isdigit(static_cast<unsigned char>(c)) &&
                              (i == 0 || sql[i - 1] != '$') && names.count(word) > 0;
            if (name)
                out.append("\"").append(word).append("\"");
            else
                out.append(word);
            i = end;
        } else {
            out += c;
            ++i;
        }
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
