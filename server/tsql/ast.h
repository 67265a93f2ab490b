#pragma once
// The syntax tree of the Transact-SQL subset. The parser builds it; the
// analyser fills the "analysis" fields (types, resolved names, conversions);
// the emitters and the T-SQL printer read it.

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qm {
struct TableInfo;
}

namespace qm::tsql {

// Value types as the analyser sees them. A text literal is Text with
// Expr::isLiteral set: it takes the type of what it meets, as SQL Server's
// lowest-precedence type does.
enum class Type { Unknown, Null, Boolean, Integer, Money, Float, Text, Bytes, Date, DateTime };

// How a literal (or, for run-time wrappers, a whole expression) is converted
// to fit its context.
enum class Conversion {
    None,
    ToInteger,  // '12' -> 12, '' -> 0, 'abc' -> error
    ToBoolean,  // '1' / '0' / 'true'
    ToNumber,   // money, float: '12.5' -> 12.5, '' -> 0
    ToText,     // 12 -> '12'
    ToDate,     // 'yyyy-MM-dd[ hh:mm:ss]' -> 'yyyy-MM-dd'
    ToDateTime, // 'yyyy-MM-dd[ hh:mm:ss]' -> 'yyyy-MM-dd hh:mm:ss'
    TopCount,   // TOP n: a whole number >= 0
    Md5Gbk,     // HashBytes('md5', 'text'): 16 bytes over the GBK form
    Md5Utf16,   // HashBytes('md5', N'text'): 16 bytes over UTF-16LE
    CheckMd5,   // the algorithm name; must be md5, bound to nothing
    TrigramMatch, // a LIKE pattern as the FTS5 query that narrows it (like_pattern.h)
    TrigramLike,  // a LIKE pattern as the ILIKE pattern that narrows it
};

enum class LiteralKind { String, NString, Number };

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
    Literal,   // text / number; literalIndex says which literal of the text
    Null,      // NULL
    Column,    // [qualifier.]name
    Unary,     // op: "-", "+", "NOT"
    Binary,    // op: + - * / % = <> < > <= >= AND OR
    Like,      // args[0] [NOT] LIKE args[1]
    InList,    // args[0] [NOT] IN (args[1..])
    InSelect,  // args[0] [NOT] IN (subquery)
    Between,   // args[0] [NOT] BETWEEN args[1] AND args[2]
    IsNull,    // args[0] IS [NOT] NULL
    Exists,    // [NOT] EXISTS (subquery)
    Subquery,  // (subquery) as a scalar
    Case,      // args: [operand], when, then, when, then, ..., [else]; see caseHasOperand/Else
    Function,  // name(args); name upper-cased; datePart for DATEDIFF/DATEADD
    CountStar, // COUNT(*)
    Cast,      // CAST(args[0] AS castType) / CONVERT(castType, args[0])
};

struct TypeName {
    std::string name; // upper-cased: VARCHAR, NVARCHAR, INT, MONEY, DATETIME, ...
    int length = -1;  // varchar(n); -1 when not given
    int scale = -1;   // decimal(p, s)
    std::size_t lengthLiteral = 0; // literal index of n (pinned by the cache)
    std::size_t scaleLiteral = 0;
};

struct Expr {
    ExprKind kind = ExprKind::Literal;
    std::size_t offset = 0;

    // Literal
    LiteralKind literalKind = LiteralKind::String;
    std::size_t literalIndex = 0;
    std::string text; // literal as written (value), column name, function name

    std::string qualifier; // Column: table or alias as written
    std::string op;        // Unary / Binary operator
    bool negated = false;  // NOT LIKE / NOT IN / NOT BETWEEN / IS NOT NULL / NOT EXISTS
    bool fewKeys = false;  // IN (sub-select): a handful of keys, best worked out before anything else
    bool distinct = false; // COUNT(DISTINCT x), SUM(DISTINCT x)
    bool caseHasOperand = false;
    bool caseHasElse = false;
    std::string datePart;   // DATEDIFF / DATEADD unit, upper-cased canonical (DAY, WEEK, ...)
    std::string datePartAs; // the unit as written, for printing
    TypeName castType;
    bool isConvert = false;

    std::vector<ExprPtr> args;
    std::unique_ptr<Select> subquery;

    // Analysis.
    Type type = Type::Unknown;
    bool isLiteral = false;            // a literal or a literal in parentheses
    Conversion conversion = Conversion::None; // literal: applied when binding
    Type wrapTo = Type::Unknown;       // non-literal: converted at run time to this type
    Type wrapFrom = Type::Unknown;     // ... from this one
    bool textCompare = false;          // Binary/Like/In/Between on text: case-insensitive
    std::string resolvedSource;        // Column: the emitted qualifier (alias or catalogue name)
    std::string resolvedName;          // Column: the catalogue spelling
    const TableInfo *sourceTable = nullptr; // Column: its table or view (null: a derived table)
    bool notNull = false;              // Column: never null
    bool resolvedToAlias = false;      // ORDER BY naming a select-list alias
    Type hashSource = Type::Unknown;   // HASHBYTES over a non-literal
};

enum class JoinKind { None, Inner, Left, Right, Full, Cross, Comma };

struct TableRef {
    std::size_t offset = 0;
    JoinKind join = JoinKind::None; // how it joins the refs before it
    std::string name;               // table or view as written
    std::string alias;
    std::unique_ptr<Select> derived;
    ExprPtr on;

    // Analysis.
    const TableInfo *table = nullptr;
    std::string resolvedName; // catalogue spelling
};

struct SelectItem {
    std::size_t offset = 0;
    ExprPtr expr;           // null for * and t.*
    std::string starQualifier;
    bool star = false;
    std::string alias;
    bool aliasQuoted = false;
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
};

struct Select {
    std::size_t offset = 0;
    bool distinct = false;
    bool hasTop = false;
    std::size_t topLiteral = 0;
    std::string topText;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    std::vector<OrderItem> orderBy;
    std::unique_ptr<Select> unionNext;
    bool unionAll = false;

    // Analysis: one entry per result column (stars expanded).
    struct OutColumn {
        std::string name;
        Type type = Type::Unknown;
        bool notNull = false; // a never-null column passed on as it is
    };
    std::vector<OutColumn> outColumns;
    // Stars expanded to (source, column) pairs, in select-list order.
    struct Expanded {
        std::string source;
        std::string column;
    };
    std::vector<std::vector<Expanded>> starExpansion; // parallel to items
};

struct Insert {
    std::size_t offset = 0;
    bool writtenInto = false;
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::size_t> columnOffsets;
    std::vector<std::vector<ExprPtr>> rows; // VALUES (...), (...)
    std::unique_ptr<Select> select;         // INSERT ... SELECT

    const TableInfo *target = nullptr;
    std::string resolvedTable;
    std::vector<std::string> resolvedColumns;
};

struct Assignment {
    std::size_t offset = 0;
    std::string column;
    ExprPtr value;
    std::string resolvedColumn;
};

struct Update {
    std::size_t offset = 0;
    std::string table;
    std::vector<Assignment> sets;
    std::vector<TableRef> from;
    ExprPtr where;

    const TableInfo *target = nullptr;
    std::string resolvedTable;
};

struct Delete {
    std::size_t offset = 0;
    bool writtenFrom = false;
    std::string table;
    ExprPtr where;

    const TableInfo *target = nullptr;
    std::string resolvedTable;
};

struct ProcCallStmt {
    std::size_t offset = 0;
    bool writtenExec = false;
    std::string name;
    std::vector<ExprPtr> args; // literals and NULL only

    std::string resolvedName;
};

using StatementNode = std::variant<Select, Insert, Update, Delete, ProcCallStmt>;

struct Script {
    std::vector<StatementNode> statements;
    std::size_t literalCount = 0;
};

} // namespace qm::tsql
