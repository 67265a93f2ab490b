// PostgreSQL's half of printing: $n parameters typed in the text, citext
// without trailing blanks for text comparisons, tsql_sortkey for text order,
// and the tsql_* functions of postgres_support.cpp where PostgreSQL lacks SQL
// Server's behaviour.
//
// Every parameter carries its analysed type ($1::bigint, $2::citext, ...):
// the backend prepares statements without parameter types, and an untyped
// parameter would take whatever type PostgreSQL guesses from its place
// ('a' + 'b' has no unique operator). Text parameters are citext, so that a
// literal compared with a column, listed in IN or named in CASE compares
// without regard to case; the computed side of a comparison is cast to
// citext as well.

#include "emitter.h"
#include "lexer.h"
#include "tsql.h"

namespace qm::tsql {

namespace {

const char *sqlType(Type t) {
    switch (t) {
    case Type::Integer:
    case Type::Boolean: return "bigint";
    case Type::Money:
    case Type::Float: return "numeric";
    case Type::Text: return "citext";
    case Type::Bytes: return "bytea";
    case Type::Date: return "date";
    case Type::DateTime: return "timestamp";
    default: return nullptr;
    }
}

bool isNumber(Type t) {
    return t == Type::Integer || t == Type::Boolean || t == Type::Money || t == Type::Float;
}

class PostgresEmitter final : public EmitterBase {
public:
    explicit PostgresEmitter(EmitOptions options) : EmitterBase(false, options) {}

protected:
    std::string placeholder(std::size_t n) const override { return "$" + std::to_string(n); }

    std::string parameter(std::size_t n, const Expr &literal) const override {
        if (literal.conversion == Conversion::Md5Gbk || literal.conversion == Conversion::Md5Utf16)
            return placeholder(n) + "::bytea";
        const char *type = sqlType(literal.type);
        return type ? placeholder(n) + "::" + type : placeholder(n);
    }

    std::string textOperand(std::string sql) const override { return textKey(sql, Dialect::PostgreSQL); }
    std::string textOrder(std::string sql) const override {
        return chineseOrder(sql, Dialect::PostgreSQL);
    }
    bool sortKeysReadInputColumns() const override { return true; }

    // A value as text the way SQL Server writes it: money with two decimals,
    // dates as yyyy-MM-dd[ hh:mm:ss] (style 23 keeps the date, 108 the time).
    static std::string asText(const std::string &x, Type from, int style = 0) {
        switch (from) {
        case Type::Integer:
        case Type::Boolean: return "(" + x + ")::text";
        case Type::Money: return "round((" + x + ")::numeric, 2)::text";
        case Type::Float: return "(" + x + ")::float8::text";
        case Type::Date:
        case Type::DateTime: {
            const char *format = style == 23                 ? "YYYY-MM-DD"
                                 : style == 108              ? "HH24:MI:SS"
                                 : from == Type::Date        ? "YYYY-MM-DD"
                                                             : "YYYY-MM-DD HH24:MI:SS";
            return "to_char(" + x + ", '" + format + "')";
        }
        case Type::Null: return "NULL::text";
        default: return "(" + x + ")::text";
        }
    }

    std::string convert(std::string sql, Type from, Type to) const override {
        switch (to) {
        case Type::Integer: return "tsql_int(" + sql + ")";
        case Type::Boolean: return "tsql_bit(" + sql + ")";
        case Type::Money:
        case Type::Float: return "tsql_num(" + sql + ")";
        case Type::Date:
            return from == Type::DateTime ? "(" + sql + ")::date" : "tsql_date(" + sql + ")";
        case Type::DateTime:
            return from == Type::Date ? "(" + sql + ")::timestamp" : "tsql_datetime(" + sql + ")";
        case Type::Text: return asText(sql, from);
        default: return sql;
        }
    }

    // PostgreSQL puts NULLs last going up and first going down. A column that is
    // never null is left as it is, so that its key or index gives the order.
    std::string order(bool desc, bool nullable) const override {
        if (!nullable)
            return desc ? " DESC" : "";
        return desc ? " DESC NULLS LAST" : " NULLS FIRST";
    }

    // An IN sub-select becomes a semi-join whose size the planner guesses from
    // the sub-select's statistics: a search role's owners look like 100,000
    // clients each. An array worked out once (an init plan) is taken as a few
    // values, and each is then found by the key's index.
    std::string fewKeysIn(std::string value, std::string keys) const override {
        return "(" + value + " = ANY (ARRAY(" + keys + ")))";
    }

    std::string like(std::string value, std::string pattern, bool negated) const override {
        std::string call = "tsql_like(" + value + ", " + pattern + ")";
        return negated ? "(NOT " + call + ")" : call;
    }

    std::string cast(const Expr &e, const std::vector<std::string> &args) const override {
        const Type from = e.args[0]->type;
        const std::string &x = args[0];
        const bool fromText = from == Type::Text;
        switch (e.type) {
        case Type::Text: {
            const int n = e.castType.length >= 0 ? e.castType.length : 30;
            const bool unicode = e.castType.name == "NVARCHAR" || e.castType.name == "NCHAR";
            const int style = args.size() > 1 ? std::atoi(args[1].c_str()) : 0;
            std::string text = asText(x, from, style);
            // An int of 11 characters or fewer always fits; most casts are of ids.
            if ((from == Type::Integer || from == Type::Boolean) && !unicode)
                return n >= 11 ? text : "tsql_varchar_int((" + x + ")::bigint, " + std::to_string(n) + ")";
            return "tsql_varchar(" + text + ", " + std::to_string(n) + ", '" + kindName(from) +
                   "', " + (unicode ? "true" : "false") + ")";
        }
        // SQL Server truncates a number cast to int; PostgreSQL would round.
        case Type::Integer:
            return fromText ? "tsql_int(" + x + ")" : isNumber(from) ? "trunc((" + x + ")::numeric)::bigint" : x;
        case Type::Boolean:
            return fromText ? "tsql_bit(" + x + ")"
                            : "(CASE WHEN (" + x + ") <> 0 THEN 1 WHEN (" + x + ") = 0 THEN 0 END)";
        case Type::Money:
            return "round(" + (fromText ? "tsql_num(" + x + ")" : "(" + x + ")::numeric") + ", 4)";
        case Type::Float: return fromText ? "tsql_num(" + x + ")" : "(" + x + ")::numeric";
        case Type::Date:
            return fromText ? "tsql_date(" + x + ")" : from == Type::Null ? "NULL::date" : "(" + x + ")::date";
        case Type::DateTime:
            return fromText ? "tsql_datetime(" + x + ")"
                            : from == Type::Null ? "NULL::timestamp" : "(" + x + ")::timestamp";
        default: return x;
        }
    }

    Spelling spelling(const Expr &e) const override {
        const FunctionEntry *f = findFunction(e.text);
        return f ? f->postgres : nullptr;
    }

    // A pg_trgm index on each column's text serves ILIKE with a wider pattern;
    // the index scans of the columns are OR-ed by the planner.
    std::string trigramRows(const TrigramColumn &c, const std::vector<std::string> &indexed,
                            std::size_t literal) override {
        m_out->params.push_back({literal, Conversion::TrigramLike});
        const std::string pattern = placeholder(m_out->params.size()) + "::text";
        std::string any;
        for (const auto &name : indexed)
            any += (any.empty() ? "" : " OR ") + quote(name) + "::text ILIKE " + pattern;
        return "SELECT " + quote(c.tableKey) + " FROM " + quote(c.table) + " WHERE " + any;
    }
};

} // namespace

std::unique_ptr<Emitter> makePostgresEmitter(EmitOptions options) {
    return std::make_unique<PostgresEmitter>(options);
}

} // namespace qm::tsql
