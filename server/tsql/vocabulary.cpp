// The function table. A rule converts the arguments the way SQL Server does
// before the call; a spelling relies on that and on the run-time functions of
// its dialect. Aggregates keep the argument's type as SQL Server's do: an int
// AVG is truncated, a money AVG keeps four decimals.

#include "vocabulary.h"

#include <array>

#include "lexer.h"

namespace qm::tsql {

namespace {

using Args = std::vector<std::string>;

// ---- type rules ---------------------------------------------------------

template <Type result>
bool returns(Typing &, Expr &e) {
    e.type = result;
    return true;
}

// Every argument converted to the listed types in turn; the result is fixed.
template <Type result, Type... argTypes>
bool converts(Typing &t, Expr &e) {
    // The result type is set before any argument is checked, so the call carries it even when a
    // conversion below is refused.
    e.type = result;
    constexpr Type types[] = {argTypes...};
    // The loop stops at the shorter of the two lists: CHARINDEX with two arguments converts them
    // to Text and Text and never uses the third listed type, Integer.
    for (std::size_t i = 0; i < e.args.size() && i < sizeof...(argTypes); ++i)
        if (!t.coerce(*e.args[i], types[i]))
            return false;
    return true;
}

// The date part of DATEDIFF is held in e.datePart and not among the arguments, so every argument
// here must pass dateArg: texts become datetimes, other non-date types are refused.
template <Type result>
bool ofDates(Typing &t, Expr &e) {
    e.type = result;
    for (auto &a : e.args)
        if (!t.dateArg(*a))
            return false;
    return true;
}

// The table gives DATEADD exactly two arguments, so args[0] is the count, converted to an integer,
// and args[1] is the date.
bool dateAdd(Typing &t, Expr &e) {
    if (!t.coerce(*e.args[0], Type::Integer) || !t.dateArg(*e.args[1]))
        return false;
    // The result has the type of the date argument; a literal is a datetime.
    e.type = e.args[1]->type == Type::Date ? Type::Date : Type::DateTime;
    // Only a time part on a Date result is refused; DAY or MONTH added to a date keeps the Date
    // type.
    if ((e.datePart == "HOUR" || e.datePart == "MINUTE" || e.datePart == "SECOND") &&
        e.type == Type::Date)
        return t.refuse("DATEADD of " + e.datePart + " on a date", e.offset);
    return true;
}

// The first argument is never converted; it fixes the type unless it is the bare NULL.
// ISNULL(NULL, 5) is Integer; ISNULL(textColumn, 0) is Text, and the 0 is converted to text.
bool isNull(Typing &t, Expr &e) {
    Type type = e.args[0]->type == Type::Null ? e.args[1]->type : e.args[0]->type;
    if (!t.coerce(*e.args[1], type))
        return false;
    e.type = type;
    return true;
}

// Folding starts from Null, which yields to any type. For COALESCE(intColumn, 1.5), Null then
// Integer gives Integer, and Integer then Float gives Float, so both arguments are converted to
// Float. If every argument is NULL, the type stays Null.
bool coalesce(Typing &t, Expr &e) {
    Type type = Type::Null;
    for (auto &a : e.args)
        type = commonType(type, a->type);
    for (auto &a : e.args)
        if (!t.coerce(*a, type))
            return false;
    e.type = type;
    return true;
}

// The algorithm must be a text literal; CheckMd5 marks it for a check when it is bound, and it is
// never printed.
bool hashBytes(Typing &t, Expr &e) {
    Expr &alg = *e.args[0];
    if (alg.kind != ExprKind::Literal || alg.literalKind == LiteralKind::Number)
        return t.refuse("HashBytes needs the algorithm name as a literal", alg.offset);
    alg.conversion = Conversion::CheckMd5;
    Expr &v = *e.args[1];
    if (v.kind == ExprKind::Literal) {
        // A literal value is hashed when it is bound: an N'' literal with Md5Utf16, any other with
        // Md5Gbk. The spellings then print only its parameter.
        v.conversion = v.literalKind == LiteralKind::NString ? Conversion::Md5Utf16 : Conversion::Md5Gbk;
        if (v.literalKind == LiteralKind::Number)
            return t.refuse("HashBytes needs a text", v.offset);
    } else if (v.type == Type::Text || v.type == Type::Bytes || v.type == Type::Null) {
        // hashSource selects the run-time spelling: Bytes hashes the raw bytes, while Text or Null
        // goes through the UTF-16 form.
        e.hashSource = v.type;
    } else {
        return t.refuse("HashBytes needs a text", v.offset);
    }
    e.type = Type::Bytes;
    return true;
}

// ABS and ROUND: a number keeps its type; a text becomes a float.
bool numeric(Typing &t, Expr &e) {
    Expr &x = *e.args[0];
    // A text is converted to Float first, so the number check below sees Float and ROUND('2.5', 0)
    // is typed Float.
    if (x.type == Type::Text && !t.coerce(x, Type::Float))
        return false;
    if (!isNumeric(x.type) && x.type != Type::Null)
        return t.refuse(e.text + " needs a number", x.offset);
    // A bare NULL argument types the call as Integer. The second argument, ROUND's precision, is
    // converted to an integer; ABS has none, so the size test answers true.
    e.type = x.type == Type::Null ? Type::Integer : x.type;
    return e.args.size() < 2 || t.coerce(*e.args[1], Type::Integer);
}

// Unlike ABS and ROUND, a text is refused here rather than converted. Boolean and NULL sum as
// Integer; Money stays Money, which average() rounds to four places.
bool sumOrAvg(Typing &t, Expr &e) {
    Expr &x = *e.args[0];
    if (!isNumeric(x.type) && x.type != Type::Null)
        return t.refuse(e.text + " needs a number, not " + typeName(x.type), x.offset);
    e.type = x.type == Type::Boolean || x.type == Type::Null ? Type::Integer : x.type;
    return true;
}

// MAX and MIN accept any type, including text and dates, and answer the argument's type unchanged.
bool sameAsArgument(Typing &, Expr &e) {
    e.type = e.args[0]->type;
    return true;
}

// ---- spellings ----------------------------------------------------------

std::string part(const Expr &e) { return "'" + e.datePart + "'"; }

// The name is a template argument, so it must be a char array with linkage; this is why the
// spellings' names are constexpr arrays in the dialect namespaces.
template <const char *name>
std::string callAs(const Expr &, const Args &a) {
    return callSql(name, a);
}

// The call in lower case, DISTINCT kept (abs, upper, count, sum, max, min).
std::string lowered(const Expr &e, const Args &a) {
    // Only aggregates take DISTINCT, and each has one argument: COUNT(DISTINCT x) prints as
    // count(DISTINCT x).
    if (e.distinct)
        return toLowerAscii(e.text) + "(DISTINCT " + a[0] + ")";
    return callSql(toLowerAscii(e.text), a);
}

// The explicit ' ' makes both dialects strip only blanks: LTRIM(a) prints as ltrim(a, ' ').
std::string trimmed(const Expr &e, const Args &a) { return toLowerAscii(e.text) + "(" + a[0] + ", ' ')"; }

std::string getDate(const Expr &, const Args &) { return "tsql_getdate()"; }

// The date part goes first as a quoted text, so DATEDIFF(DAY, a, b) prints as tsql_datediff('DAY',
// a, b).
std::string dateDiff(const Expr &e, const Args &a) {
    return "tsql_datediff(" + part(e) + ", " + a[0] + ", " + a[1] + ")";
}

// A literal hashed when bound stands for itself; the algorithm name binds to nothing.
bool hashedLiteral(const Expr &e) { return e.args[1]->kind == ExprKind::Literal; }

// The truncate function runs only when the type rule made the result Integer. For an int AVG over
// 1 and 2, avg gives 1.5 and truncation gives 1. Money is rounded to four places; any other type
// is printed as plain avg.
std::string average(const Expr &e, const Args &a, std::string (*truncate)(std::string)) {
    std::string avg = "avg(" + std::string(e.distinct ? "DISTINCT " : "") + a[0] + ")";
    if (e.type == Type::Integer)
        return truncate(avg);
    if (e.type == Type::Money)
        return "round(" + avg + ", 4)";
    return avg;
}

// SQLite: ?n parameters and the functions of sqlite_functions.cpp.
namespace sqlite {

// coalesce is SQLite's own built-in; the other names are run-time functions.
constexpr char charIndex[] = "tsql_charindex", len[] = "tsql_len", substring[] = "tsql_substring",
               left[] = "tsql_left", right[] = "tsql_right", round[] = "tsql_round",
               coalesce[] = "coalesce";

// SQLite has no date type, so the wanted result form is passed as a fourth argument, 'date' or
// 'datetime', for the run-time function to format.
std::string dateAdd(const Expr &e, const Args &a) {
    return "tsql_dateadd(" + part(e) + ", " + a[0] + ", " + a[1] + ", " +
           (e.type == Type::Date ? "'date'" : "'datetime'") + ")";
}

std::string hashBytes(const Expr &e, const Args &a) {
    // The literal's parameter already holds the hash, so it stands alone and the algorithm
    // argument a[0] is dropped.
    if (hashedLiteral(e))
        return a[1];
    return "tsql_md5(" + a[1] + ", " + (e.hashSource == Type::Bytes ? "'bytes'" : "'utf16'") + ")";
}

// e.text is the function name (YEAR, MONTH or DAY), passed quoted as the part to extract.
std::string datePart(const Expr &e, const Args &a) {
    return "tsql_datepart('" + e.text + "', " + a[0] + ")";
}

std::string avg(const Expr &e, const Args &a) {
    // CAST to INTEGER drops the fraction of SQLite's real avg.
    return average(e, a, [](std::string x) { return "CAST(" + x + " AS INTEGER)"; });
}

} // namespace sqlite

// PostgreSQL: the functions of postgres_support.cpp, and built-ins cast to
// the types SQL Server's answer has.
namespace postgres {

constexpr char charIndex[] = "tsql_charindex", coalesce[] = "coalesce", abs[] = "abs";

// Instead of SQLite's extra argument, a Date result is cast to date around the run-time call.
std::string dateAdd(const Expr &e, const Args &a) {
    std::string sum = "tsql_dateadd(" + part(e) + ", " + a[0] + ", " + a[1] + ")";
    return e.type == Type::Date ? "(" + sum + ")::date" : sum;
}

std::string hashBytes(const Expr &e, const Args &a) {
    if (hashedLiteral(e))
        return a[1];
    // PostgreSQL has a separate run-time function for each source type, where SQLite passes a mode
    // text.
    return e.hashSource == Type::Bytes ? "tsql_md5_bytes(" + a[1] + ")" : "tsql_md5_utf16(" + a[1] + ")";
}

// Trailing blanks are stripped before counting, as SQL Server's LEN ignores them: LEN('ab  ')
// counts 2.
std::string len(const Expr &, const Args &a) { return "length(rtrim(" + a[0] + ", ' '))"; }

// The argument is cast to text before upper() or lower(): UPPER(x) prints as upper((x)::text).
std::string caseOf(const Expr &e, const Args &a) { return toLowerAscii(e.text) + "((" + a[0] + ")::text)"; }

// substr counts positions before 1 the way SQL Server does.
std::string substring(const Expr &, const Args &a) {
    // Position and length are cast to int, the types PostgreSQL's substr takes.
    return "substr(" + a[0] + ", (" + a[1] + ")::int, (" + a[2] + ")::int)";
}

std::string leftOrRight(const Expr &e, const Args &a) {
    return toLowerAscii(e.text) + "(" + a[0] + ", (" + a[1] + ")::int)";
}

std::string round(const Expr &e, const Args &a) {
    // PostgreSQL's two-argument round takes a numeric, so the value is cast to numeric. An Integer
    // result is cast back to bigint: ROUND(i, -1) prints as (round((i)::numeric,
    // (-1)::int))::bigint.
    std::string r = "round((" + a[0] + ")::numeric, (" + a[1] + ")::int)";
    return e.type == Type::Integer ? "(" + r + ")::bigint" : r;
}

std::string datePart(const Expr &e, const Args &a) {
    // extract answers a non-integer type, so the result is cast to integer: YEAR(d) prints as
    // extract(YEAR from d)::integer.
    return "extract(" + e.text + " from " + a[0] + ")::integer";
}

std::string avg(const Expr &e, const Args &a) {
    // trunc drops the fraction before the cast, so an int AVG of 1.5 gives 1.
    return average(e, a, [](std::string x) { return "trunc(" + x + ")::bigint"; });
}

} // namespace postgres

// The most arguments COALESCE accepts.
constexpr std::size_t kMany = 64;

// clang-format off
const std::array kFunctions = {
    //            name         args      aggregate, date part first, type rule                                   SQLite                        PostgreSQL
    FunctionEntry{"GETDATE",   0, 0,     false, false, returns<Type::DateTime>,                         getDate,                      getDate},
    FunctionEntry{"DATEDIFF",  2, 2,     false, true,  ofDates<Type::Integer>,                          dateDiff,                     dateDiff},
    FunctionEntry{"DATEADD",   2, 2,     false, true,  dateAdd,                                         sqlite::dateAdd,              postgres::dateAdd},
    FunctionEntry{"YEAR",      1, 1,     false, false, ofDates<Type::Integer>,                          sqlite::datePart,             postgres::datePart},
    FunctionEntry{"MONTH",     1, 1,     false, false, ofDates<Type::Integer>,                          sqlite::datePart,             postgres::datePart},
    FunctionEntry{"DAY",       1, 1,     false, false, ofDates<Type::Integer>,                          sqlite::datePart,             postgres::datePart},
    FunctionEntry{"ISNULL",    2, 2,     false, false, isNull,                                          callAs<sqlite::coalesce>,     callAs<postgres::coalesce>},
    FunctionEntry{"COALESCE",  2, kMany, false, false, coalesce,                                        callAs<sqlite::coalesce>,     callAs<postgres::coalesce>},
    FunctionEntry{"HASHBYTES", 2, 2,     false, false, hashBytes,                                       sqlite::hashBytes,            postgres::hashBytes},
    FunctionEntry{"CHARINDEX", 2, 3,     false, false, converts<Type::Integer, Type::Text, Type::Text, Type::Integer>,
                                                                                                 callAs<sqlite::charIndex>,    callAs<postgres::charIndex>},
    FunctionEntry{"LEN",       1, 1,     false, false, converts<Type::Integer, Type::Text>,             callAs<sqlite::len>,          postgres::len},
    FunctionEntry{"LTRIM",     1, 1,     false, false, converts<Type::Text, Type::Text>,                trimmed,                      trimmed},
    FunctionEntry{"RTRIM",     1, 1,     false, false, converts<Type::Text, Type::Text>,                trimmed,                      trimmed},
    FunctionEntry{"UPPER",     1, 1,     false, false, converts<Type::Text, Type::Text>,                lowered,                      postgres::caseOf},
    FunctionEntry{"LOWER",     1, 1,     false, false, converts<Type::Text, Type::Text>,                lowered,                      postgres::caseOf},
    FunctionEntry{"SUBSTRING", 3, 3,     false, false, converts<Type::Text, Type::Text, Type::Integer, Type::Integer>,
                                                                                                 callAs<sqlite::substring>,    postgres::substring},
    FunctionEntry{"LEFT",      2, 2,     false, false, converts<Type::Text, Type::Text, Type::Integer>, callAs<sqlite::left>,         postgres::leftOrRight},
    FunctionEntry{"RIGHT",     2, 2,     false, false, converts<Type::Text, Type::Text, Type::Integer>, callAs<sqlite::right>,        postgres::leftOrRight},
    FunctionEntry{"ABS",       1, 1,     false, false, numeric,                                         lowered,                      callAs<postgres::abs>},
    FunctionEntry{"ROUND",     2, 2,     false, false, numeric,                                         callAs<sqlite::round>,        postgres::round},
    FunctionEntry{"COUNT",     1, 1,     true, false,  returns<Type::Integer>,                          lowered,                      lowered},
    FunctionEntry{"SUM",       1, 1,     true, false,  sumOrAvg,                                        lowered,                      lowered},
    FunctionEntry{"AVG",       1, 1,     true, false,  sumOrAvg,                                        sqlite::avg,                  postgres::avg},
    FunctionEntry{"MAX",       1, 1,     true, false,  sameAsArgument,                                  lowered,                      lowered},
    FunctionEntry{"MIN",       1, 1,     true, false,  sameAsArgument,                                  lowered,                      lowered},
};
// clang-format on

} // namespace

// A linear scan with exact comparison: the name must already be upper case, so "getdate" finds
// nothing and returns nullptr.
const FunctionEntry *findFunction(std::string_view name) {
    for (const auto &f : kFunctions)
        if (f.name == name)
            return &f;
    return nullptr;
}

// With no arguments this gives name(); callSql("coalesce", {"a", "b"}) gives coalesce(a, b).
std::string callSql(std::string_view name, const std::vector<std::string> &args) {
    std::string out(name);
    out += '(';
    for (std::size_t i = 0; i < args.size(); ++i)
        out += (i ? ", " : "") + args[i];
    return out + ")";
}

bool isNumeric(Type t) {
    // Boolean counts as numeric (SQL Server's bit), so SUM accepts it and types the result as
    // Integer.
    return t == Type::Integer || t == Type::Money || t == Type::Float || t == Type::Boolean;
}

bool isDate(Type t) { return t == Type::Date || t == Type::DateTime; }

const char *typeName(Type t) {
    switch (t) {
    case Type::Integer: return "int";
    case Type::Money: return "money";
    case Type::Float: return "float";
    case Type::Boolean: return "bit";
    case Type::Text: return "varchar";
    case Type::Bytes: return "varbinary";
    case Type::Date: return "date";
    case Type::DateTime: return "datetime";
    case Type::Null: return "null";
    case Type::Unknown: return "unknown";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

// SQL Server's data type precedence, higher wins.
int precedence(Type t) {
    switch (t) {
    case Type::DateTime: return 9;
    case Type::Date: return 8;
    case Type::Float: return 7;
    case Type::Money: return 6;
    case Type::Integer: return 5;
    case Type::Boolean: return 4;
    case Type::Text: return 3;
    case Type::Bytes: return 2;
    case Type::Null:
    case Type::Unknown: return 0;
    }
    return 0;
}

// On equal precedence the first type is kept. commonType(Text, Integer) is Integer, since 5 > 3;
// commonType(Null, Null) is Null.
Type commonType(Type a, Type b) {
    if (a == Type::Null)
        return b;
    if (b == Type::Null)
        return a;
    return precedence(b) > precedence(a) ? b : a;
}

} // namespace qm::tsql
