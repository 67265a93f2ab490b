// SQLite's half of printing: ?n parameters, COLLATE NOCASE for text
// comparisons, and the tsql_* functions of sqlite_functions.cpp for what
// SQLite lacks or does differently.

#include "emitter.h"
#include "lexer.h"

namespace qm::tsql {

namespace {

class SqliteEmitter final : public EmitterBase {
protected:
    std::string placeholder(std::size_t n) const override { return "?" + std::to_string(n); }

    std::string caseInsensitive(std::string sql) const override { return sql + " COLLATE NOCASE"; }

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

    std::string function(const Expr &e, const std::vector<std::string> &a) override {
        const std::string &f = e.text;
        auto part = [&] { return "'" + e.datePart + "'"; };
        if (f == "GETDATE")
            return "tsql_getdate()";
        if (f == "DATEDIFF")
            return "tsql_datediff(" + part() + ", " + a[0] + ", " + a[1] + ")";
        if (f == "DATEADD")
            return "tsql_dateadd(" + part() + ", " + a[0] + ", " + a[1] + ", " +
                   (e.type == Type::Date ? "'date'" : "'datetime'") + ")";
        if (f == "ISNULL" || f == "COALESCE")
            return call("coalesce", a);
        if (f == "HASHBYTES") {
            // A literal was hashed when bound; the algorithm name binds to nothing.
            if (e.args[1]->kind == ExprKind::Literal)
                return a[1];
            return "tsql_md5(" + a[1] + ", " + (e.hashSource == Type::Bytes ? "'bytes'" : "'utf16'") + ")";
        }
        if (f == "CHARINDEX")
            return call("tsql_charindex", a);
        if (f == "LEN")
            return call("tsql_len", a);
        if (f == "LTRIM")
            return "ltrim(" + a[0] + ", ' ')";
        if (f == "RTRIM")
            return "rtrim(" + a[0] + ", ' ')";
        if (f == "UPPER" || f == "LOWER" || f == "ABS")
            return call(toLowerAscii(f), a);
        if (f == "SUBSTRING")
            return call("tsql_substring", a);
        if (f == "LEFT")
            return call("tsql_left", a);
        if (f == "RIGHT")
            return call("tsql_right", a);
        if (f == "ROUND")
            return call("tsql_round", a);
        if (f == "YEAR" || f == "MONTH" || f == "DAY")
            return "tsql_datepart('" + f + "', " + a[0] + ")";
        std::string distinct = e.distinct ? "DISTINCT " : "";
        if (f == "AVG") {
            // SQL Server's AVG keeps the argument's type: an int average is truncated.
            std::string avg = "avg(" + distinct + a[0] + ")";
            if (e.type == Type::Integer)
                return "CAST(" + avg + " AS INTEGER)";
            if (e.type == Type::Money)
                return "round(" + avg + ", 4)";
            return avg;
        }
        fail("function " + f + " is not supported on SQLite");
        return {};
    }
};

} // namespace

std::unique_ptr<Emitter> makeSqliteEmitter() { return std::make_unique<SqliteEmitter>(); }

} // namespace qm::tsql
