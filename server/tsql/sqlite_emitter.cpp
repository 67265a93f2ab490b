// SQLite's half of printing: ?n parameters, text compared by NOCASE without
// trailing blanks and ordered by the collation tsql_chinese, and the tsql_*
// functions of sqlite_functions.cpp for what SQLite lacks or does differently.

#include "emitter.h"
#include "lexer.h"
#include "tsql.h"

namespace qm::tsql {

namespace {

class SqliteEmitter final : public EmitterBase {
public:
    explicit SqliteEmitter(EmitOptions options) : EmitterBase(false, options) {}

protected:
    std::string placeholder(std::size_t n) const override { return "?" + std::to_string(n); }

    std::string textOperand(std::string sql) const override { return textKey(sql, Dialect::SQLite); }
    std::string textOrder(std::string sql) const override { return chineseOrder(sql, Dialect::SQLite); }

    std::string convert(std::string sql, Type from, Type to) const override {
        switch (to) {
        case Type::Integer:
        case Type::Boolean: return "tsql_int(" + sql + ")";
        case Type::Money:
        case Type::Float: return "tsql_num(" + sql + ")";
        case Type::Date: return "tsql_date(" + sql + ")";
        case Type::DateTime: return "tsql_datetime(" + sql + ")";
        case Type::Text: return "tsql_varchar(" + sql + ", -1, '" + kindName(from) + "', 1, 0)";
        default: return sql;
        }
    }

    // SQLite's LIKE has no [set] wildcards; tsql_like has. The pattern comes first: tsql_like
    // keeps the compiled pattern on its first argument for as long as that stays the same.
    std::string like(std::string value, std::string pattern, bool negated) const override {
        std::string call = "tsql_like(" + pattern + ", " + value + ")";
        return negated ? "(NOT " + call + ")" : call;
    }

    std::string cast(const Expr &e, const std::vector<std::string> &args) const override {
        const Expr &source = *e.args[0];
        const std::string &x = args[0];
        switch (e.type) {
        case Type::Text: {
            // CAST without a length means 30 characters; CONVERT too.
            int n = e.castType.length >= 0 ? e.castType.length : 30;
            bool unicode = e.castType.name == "NVARCHAR" || e.castType.name == "NCHAR";
            std::string style = args.size() > 1 ? args[1] : "0";
            return "tsql_varchar(" + x + ", " + std::to_string(n) + ", '" + kindName(source.type) + "', " +
                   (unicode ? "1" : "0") + ", " + style + ")";
        }
        case Type::Integer: return "tsql_int(" + x + ")";
        case Type::Boolean: return "tsql_bit(" + x + ")";
        case Type::Money: return "round(tsql_num(" + x + "), 4)";
        case Type::Float: return "tsql_num(" + x + ")";
        case Type::Date: return "tsql_date(" + x + ")";
        case Type::DateTime: return "tsql_datetime(" + x + ")";
        default: return x;
        }
    }

    Spelling spelling(const Expr &e) const override {
        const FunctionEntry *f = findFunction(e.text);
        return f ? f->sqlite : nullptr;
    }

    bool countsOverRows() const override { return true; }
    bool narrowsRanges() const override { return true; }

    // likelihood() keeps the bound usable by an index and sets its estimate: a
    // day's range stays selective as SQLite assumes, a week or a month holds
    // about a quarter of the rows between its two bounds.
    std::string rangeBound(std::string bound, const std::string &datePart) const override {
        return datePart == "DAY" ? bound : "likelihood(" + bound + ", 0.5)";
    }

    // The FTS5 table's rowids are the table's IDs; its column filter lists the
    // indexed columns.
    std::string trigramRows(const TrigramColumn &c, const std::vector<std::string> &indexed,
                            std::size_t literal) override {
        m_out->params.push_back({literal, Conversion::TrigramMatch});
        std::string filter;
        for (const auto &name : indexed)
            filter += (filter.empty() ? "" : " ") + name;
        const std::string fts = quote(c.index);
        std::string rows = "SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH ('{" + filter + "}: (' || " +
                           placeholder(m_out->params.size()) + " || ')')";
        if (c.tableKey == "ID")
            return rows;
        return "SELECT " + quote(c.tableKey) + " FROM " + quote(c.table) + " WHERE \"ID\" IN (" + rows + ")";
    }
};

} // namespace

std::unique_ptr<Emitter> makeSqliteEmitter(EmitOptions options) {
    return std::make_unique<SqliteEmitter>(options);
}

} // namespace qm::tsql
