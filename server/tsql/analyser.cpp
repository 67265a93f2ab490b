// Name resolution and typing. Scopes nest for sub-selects, so a correlated
// column finds the outer query's table; an unqualified name that two tables
// of one FROM both have is ambiguous, as in SQL Server.

#include "analyser.h"

#include <algorithm>

#include "lexer.h"
#include "vocabulary.h"

namespace qm::tsql {

namespace {

// One output column of a FROM source as the analyser sees it; notNull starts from the catalogue,
// or from a derived table's result, and is cleared when an outer join can supply nulls for it.
struct SourceColumn {
    std::string name;
    Type type;
    bool notNull = false;
};

// A table or derived table visible in one scope. Column lookup matches qualifiers against
// `exposed`, while resolved columns record `emitted`, so the two may differ without changing how
// names are found.
struct Source {
    std::string exposed; // the name a qualifier must match: alias, else table name
    std::string emitted; // what the emitters print as the qualifier
    std::vector<SourceColumn> columns;
    const TableInfo *table = nullptr; // null for a derived table
};

// One level of name lookup. Sub-selects get a new Scope whose parent is the enclosing one, so an
// unresolved column keeps searching outward; `select` is set only for SELECT cores and is what
// lets ORDER BY find select-list aliases.
struct Scope {
    std::vector<Source> sources;
    const Scope *parent = nullptr;
    const Select *select = nullptr; // for ORDER BY aliases
};

// Walks each statement tree once, annotating nodes in place with resolved names, types and
// conversions. It inherits Typing privately so that vocabulary entries can call back into coerce,
// dateArg and refuse when typing a function call.
class Analyser final : private Typing {
public:
    explicit Analyser(const Catalogue &catalogue) : m_catalogue(catalogue) {}

    // Stops at the first statement that fails; statements before it keep their annotations, and
    // the rest are never visited.
    bool run(Script &script) {
        for (auto &st : script.statements) {
            bool ok = std::visit([&](auto &node) { return statement(node); }, st);
            if (!ok)
                return false;
        }
        return true;
    }

    // Only meaningful after run() returned false; before any failure the message is empty and the
    // code is Syntax.
    wire::Error error() const { return {m_error, m_code}; }

private:
    bool fail(std::string message, std::size_t offset,
              wire::ErrorCode code = wire::ErrorCode::Syntax) {
        // Only the first failure is kept: later calls still return false, but never overwrite it.
        // For example, "unknown table 'x'" at offset 14 is stored as "unknown table 'x' at 14".
        if (m_error.empty()) {
            m_error = std::move(message) + " at " + std::to_string(offset);
            m_code = code;
        }
        return false;
    }
    bool failUnknown(std::string message, std::size_t offset) {
        return fail(std::move(message), offset, wire::ErrorCode::UnknownName);
    }
    bool failConversion(std::string message, std::size_t offset) {
        return fail(std::move(message), offset, wire::ErrorCode::Conversion);
    }

    // ---- statements -----------------------------------------------------

    bool statement(Select &s) { return query(s, nullptr); }

    // An unknown procedure is not an error here: resolvedName stays as it was, and the call is
    // still accepted.
    bool statement(ProcCallStmt &call) {
        if (const ProcedureName *p = findProcedure(call.name))
            call.resolvedName = p->name;
        return true;
    }

    const TableInfo *table(const std::string &name, std::size_t offset, bool writable) {
        const TableInfo *t = m_catalogue.find(name);
        if (!t) {
            failUnknown("unknown table '" + name + "'", offset);
            return nullptr;
        }
        // Views are refused only for INSERT, UPDATE and DELETE targets; FROM passes writable =
        // false, so views may be read.
        if (writable && t->isView) {
            fail("view '" + t->name + "' cannot be changed", offset);
            return nullptr;
        }
        return t;
    }

    static Source sourceOf(const TableInfo &t, const std::string &alias) {
        Source s;
        // Without an alias the catalogue's spelling of the table becomes both the qualifier to
        // match and the one printed, not the spelling used in the statement.
        s.exposed = alias.empty() ? t.name : alias;
        s.emitted = s.exposed;
        s.table = &t;
        for (const auto &c : t.columns)
            s.columns.push_back({c.name, typeOf(c.type), c.notNull});
        return s;
    }

    bool statement(Insert &ins) {
        ins.target = table(ins.table, ins.offset, true);
        if (!ins.target)
            return false;
        ins.resolvedTable = ins.target->name;
        std::vector<Type> types;
        for (std::size_t i = 0; i < ins.columns.size(); ++i) {
            // Each named column is looked up in the catalogue, and its catalogue spelling is kept
            // in resolvedColumns. `types` stays parallel to it and gives the target type for each
            // value position.
            int c = Catalogue::column(*ins.target, ins.columns[i]);
            if (c < 0)
                return failUnknown("unknown column '" + ins.columns[i] + "' in '" + ins.target->name + "'",
                            ins.columnOffsets[i]);
            const std::string &name = ins.target->columns[c].name;
            // Duplicates are found by resolved name, so the same column written in two different
            // cases is still rejected.
            for (const auto &seen : ins.resolvedColumns)
                if (seen == name)
                    return fail("column '" + name + "' named twice", ins.columnOffsets[i]);
            ins.resolvedColumns.push_back(name);
            types.push_back(typeOf(ins.target->columns[c].type));
        }
        // VALUES expressions are analysed in a scope with no sources, so any column reference in
        // them fails as unknown.
        Scope empty;
        for (auto &row : ins.rows) {
            // The error points at the row's first value, or at the statement itself when the row
            // is empty.
            if (row.size() != types.size())
                return fail("VALUES has " + std::to_string(row.size()) + " values for " +
                                std::to_string(types.size()) + " columns",
                            row.empty() ? ins.offset : row.front()->offset);
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (!expr(*row[i], empty) || !coerce(*row[i], types[i]))
                    return false;
            }
        }
        if (ins.select) {
            if (!query(*ins.select, nullptr))
                return false;
            if (ins.select->outColumns.size() != types.size())
                return fail("SELECT gives " + std::to_string(ins.select->outColumns.size()) +
                                " columns for " + std::to_string(types.size()),
                            ins.select->offset);
            // Each select item converts to its target column, literal or not.
            std::size_t col = 0;
            // `col` counts output columns, not items. A star advances it by the number of columns
            // it expanded to; for example, with x.* expanding to two columns, the next item is
            // coerced to the type of the third target column.
            for (auto &item : ins.select->items) {
                if (item.star) {
                    col += ins.select->starExpansion[&item - ins.select->items.data()].size();
                    continue;
                }
                // When the select is a UNION, its items are not converted: the head's output types
                // were already merged across all branches.
                if (!ins.select->unionNext && !coerce(*item.expr, types[col]))
                    return false;
                ++col;
            }
        }
        return true;
    }

    bool statement(Update &up) {
        up.target = table(up.table, up.offset, true);
        if (!up.target)
            return false;
        up.resolvedTable = up.target->name;
        Scope scope;
        // The target comes first in the scope and has no alias, so SET values and WHERE can name
        // it by its table name. Sources added by FROM follow it.
        scope.sources.push_back(sourceOf(*up.target, ""));
        scope.sources.back().emitted = up.target->name;
        for (auto &ref : up.from) {
            // Compared against the table name as written in UPDATE, ignoring case; derived tables
            // are not checked here.
            if (ref.derived == nullptr && equalsIgnoreCase(ref.name, up.table))
                return fail("UPDATE of a table that its FROM names again is not supported", ref.offset);
        }
        if (!from(up.from, scope))
            return false;
        for (auto &a : up.sets) {
            // SET columns resolve only against the target table, but their values may use any
            // source in the scope, including tables named in FROM.
            int c = Catalogue::column(*up.target, a.column);
            if (c < 0)
                return failUnknown("unknown column '" + a.column + "' in '" + up.target->name + "'", a.offset);
            a.resolvedColumn = up.target->columns[c].name;
            if (!expr(*a.value, scope) || !coerce(*a.value, typeOf(up.target->columns[c].type)))
                return false;
        }
        // A missing WHERE is accepted; when it is present, its result decides the statement's
        // outcome.
        return !up.where || predicate(*up.where, scope);
    }

    bool statement(Delete &del) {
        del.target = table(del.table, del.offset, true);
        if (!del.target)
            return false;
        del.resolvedTable = del.target->name;
        Scope scope;
        // DELETE has no FROM here, so its WHERE sees only the target table plus any sub-select
        // scopes it opens itself.
        scope.sources.push_back(sourceOf(*del.target, ""));
        return !del.where || predicate(*del.where, scope);
    }

    // ---- queries --------------------------------------------------------

    static void nullable(Source &src) {
        for (auto &c : src.columns)
            c.notNull = false;
    }

    bool from(std::vector<TableRef> &refs, Scope &scope) {
        for (auto &ref : refs) {
            Source src;
            // A derived table is analysed against the parent of the current scope, not the current
            // scope itself, so it cannot see tables that appear earlier in the same FROM.
            if (ref.derived) {
                if (!query(*ref.derived, scope.parent))
                    return false;
                src.exposed = ref.alias;
                src.emitted = ref.alias;
                for (const auto &c : ref.derived->outColumns) {
                    // Every column of a derived table needs a name, because outer lookups match by
                    // name; an unaliased expression in the sub-select has an empty name.
                    if (c.name.empty())
                        return fail("a column of derived table '" + ref.alias + "' has no name", ref.offset);
                    src.columns.push_back({c.name, c.type, c.notNull});
                }
            } else {
                ref.table = table(ref.name, ref.offset, false);
                if (!ref.table)
                    return false;
                ref.resolvedName = ref.table->name;
                src = sourceOf(*ref.table, ref.alias);
            }
            // Exposed names must be unique within one FROM, ignoring case; for example, FROM t
            // JOIN t fails unless one of them has an alias.
            for (const auto &other : scope.sources)
                if (equalsIgnoreCase(other.exposed, src.exposed))
                    return fail("table name '" + src.exposed + "' used twice; give it an alias", ref.offset);
            // The side of an outer join that may find no row gives nulls in every column.
            if (ref.join == JoinKind::Left || ref.join == JoinKind::Full)
                nullable(src);
            if (ref.join == JoinKind::Right || ref.join == JoinKind::Full)
                for (auto &before : scope.sources)
                    nullable(before);
            // The source is pushed before its ON is analysed, so ON can name it and every earlier
            // source, but not sources joined after it.
            scope.sources.push_back(std::move(src));
            if (ref.on && !predicate(*ref.on, scope))
                return false;
        }
        return true;
    }

    bool query(Select &s, const Scope *outer) {
        // TOP is refused on the head of a UNION here, and on every branch in the loop below.
        if (s.unionNext && s.hasTop)
            return fail("TOP in a UNION is not supported", s.offset);
        Scope headScope;
        if (!selectCore(s, outer, headScope))
            return false;
        // Each branch gets its own scope, which is thrown away afterwards. Its column types merge
        // into the head's by precedence, and a column stays notNull only if it is notNull in both.
        for (Select *next = s.unionNext.get(); next; next = next->unionNext.get()) {
            if (next->hasTop)
                return fail("TOP in a UNION is not supported", next->offset);
            Scope unused;
            if (!selectCore(*next, outer, unused))
                return false;
            if (next->outColumns.size() != s.outColumns.size())
                return fail("all queries of a UNION need the same number of columns", next->offset);
            for (std::size_t i = 0; i < s.outColumns.size(); ++i) {
                Type a = s.outColumns[i].type, b = next->outColumns[i].type;
                if (precedence(b) > precedence(a))
                    s.outColumns[i].type = b;
                s.outColumns[i].notNull = s.outColumns[i].notNull && next->outColumns[i].notNull;
            }
        }
        if (!s.orderBy.empty()) {
            // With a UNION, ORDER BY may only use an unqualified name equal to an output column
            // name; anything else, including expressions, fails.
            if (s.unionNext) {
                // ORDER BY of a UNION names the result columns.
                for (auto &item : s.orderBy) {
                    Expr &e = *item.expr;
                    auto it = std::find_if(s.outColumns.begin(), s.outColumns.end(), [&](auto &c) {
                        return e.kind == ExprKind::Column && e.qualifier.empty() &&
                               equalsIgnoreCase(c.name, e.text);
                    });
                    if (it == s.outColumns.end())
                        return fail("ORDER BY of a UNION must name a result column", e.offset);
                    e.resolvedToAlias = true;
                    e.resolvedName = it->name;
                    e.type = it->type;
                    e.notNull = it->notNull;
                }
            } else {
                // ORDER BY without a UNION uses the head's scope, which selectCore kept alive
                // through the headScope argument.
                for (auto &item : s.orderBy)
                    if (!orderExpr(*item.expr, headScope))
                        return false;
            }
        }
        return true;
    }

    // `scope` outlives the core so that ORDER BY can use its tables.
    bool selectCore(Select &s, const Scope *outer, Scope &scope) {
        scope.parent = outer;
        scope.select = &s;
        if (!from(s.from, scope))
            return false;
        // starExpansion keeps one slot per item, and only star items fill theirs. The
        // INSERT…SELECT path indexes it by item position.
        s.starExpansion.assign(s.items.size(), {});
        s.outColumns.clear();
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            auto &item = s.items[i];
            if (item.star) {
                bool found = false;
                for (const auto &src : scope.sources) {
                    // An unqualified star takes every source of this scope, never a parent's. A
                    // qualified star takes only the matching source, and when nothing matches the
                    // error reports the qualifier as an unknown table.
                    if (!item.starQualifier.empty() && !equalsIgnoreCase(src.exposed, item.starQualifier))
                        continue;
                    found = true;
                    for (const auto &c : src.columns) {
                        s.starExpansion[i].push_back({src.emitted, c.name});
                        s.outColumns.push_back({c.name, c.type, c.notNull});
                    }
                }
                if (!found)
                    return fail(item.starQualifier.empty() ? std::string("SELECT * needs a FROM")
                                                           : "unknown table '" + item.starQualifier + "'",
                                item.offset);
                continue;
            }
            if (!expr(*item.expr, scope))
                return false;
            // The output name is the alias, or else the column name as written for a plain column
            // reference, or else empty; an empty name makes the column unusable from a derived
            // table.
            std::string name = item.alias;
            if (name.empty() && item.expr->kind == ExprKind::Column)
                name = item.expr->text;
            // An untyped NULL item is reported as Text, and only plain column references can be
            // notNull.
            Type t = item.expr->type == Type::Null ? Type::Text : item.expr->type;
            s.outColumns.push_back({name, t, item.expr->kind == ExprKind::Column && item.expr->notNull});
        }
        // WHERE, GROUP BY and HAVING are analysed after the select list, so when both are faulty
        // the select list's error is the one kept.
        if (s.where && !predicate(*s.where, scope))
            return false;
        for (auto &g : s.groupBy)
            if (!expr(*g, scope))
                return false;
        if (s.having && !predicate(*s.having, scope))
            return false;
        return true;
    }

    // ORDER BY: a select-list alias first, then the columns of the FROM.
    bool orderExpr(Expr &e, Scope &scope) {
        // An alias wins over a FROM column with the same name. Its type comes from the item's
        // expression, which selectCore has already analysed.
        if (e.kind == ExprKind::Column && e.qualifier.empty() && scope.select) {
            for (const auto &item : scope.select->items) {
                if (!item.star && !item.alias.empty() && equalsIgnoreCase(item.alias, e.text)) {
                    e.resolvedToAlias = true;
                    e.resolvedName = item.alias;
                    e.type = item.expr->type;
                    return true;
                }
            }
        }
        // A bare number such as ORDER BY 2 is refused, not treated as a constant.
        if (e.kind == ExprKind::Literal && e.literalKind == LiteralKind::Number)
            return fail("ORDER BY by column position is not supported", e.offset);
        return expr(e, scope);
    }

    // ---- expressions ----------------------------------------------------

    bool predicate(Expr &e, Scope &scope) { return expr(e, scope); }

    bool column(Expr &e, const Scope &scope) {
        // The search runs from the innermost scope outward, and the first scope with a hit wins,
        // so inner tables shadow outer ones. Two hits within one scope, even from different
        // sources, make the column ambiguous.
        for (const Scope *s = &scope; s; s = s->parent) {
            const Source *hit = nullptr;
            const SourceColumn *hitColumn = nullptr;
            for (const auto &src : s->sources) {
                if (!e.qualifier.empty() && !equalsIgnoreCase(src.exposed, e.qualifier))
                    continue;
                for (const auto &c : src.columns) {
                    if (!equalsIgnoreCase(c.name, e.text))
                        continue;
                    if (hit)
                        return fail("ambiguous column '" + e.text + "'", e.offset);
                    hit = &src;
                    hitColumn = &c;
                }
            }
            if (hit) {
                e.resolvedSource = hit->emitted;
                e.resolvedName = hitColumn->name;
                e.type = hitColumn->type;
                e.sourceTable = hit->table;
                e.notNull = hitColumn->notNull;
                return true;
            }
            // If this scope has the qualifier but not the column, the search stops here rather
            // than trying outer scopes that reuse the same alias.
            if (!e.qualifier.empty()) {
                bool known = std::any_of(s->sources.begin(), s->sources.end(),
                                         [&](auto &src) { return equalsIgnoreCase(src.exposed, e.qualifier); });
                if (known)
                    return failUnknown("unknown column '" + e.qualifier + "." + e.text + "'", e.offset);
            }
        }
        if (!e.qualifier.empty())
            return failUnknown("unknown table or alias '" + e.qualifier + "'", e.offset);
        return failUnknown("unknown column '" + e.text + "'", e.offset);
    }

    static Type literalType(const Expr &e) {
        if (e.literalKind != LiteralKind::Number)
            return Type::Text;
        // "42" becomes Integer, while "4.2" and "1e3" become Float; every non-number literal is
        // Text.
        return e.text.find_first_of(".eE") == std::string::npos ? Type::Integer : Type::Float;
    }

    // Converts `e` to `target`: literals when they are bound, other
    // expressions at run time. Errors for conversions SQL Server refuses.
    bool coerce(Expr &e, Type target) override {
        // Conversions to or from an untyped NULL are always accepted, and so are conversions to
        // Unknown.
        if (target == Type::Unknown || target == Type::Null || e.type == Type::Null)
            return true;
        // A minus or plus applied directly to a number literal; exprInner marks these isLiteral.
        // They may become numbers only: text is refused because the sign cannot bind as text.
        if (e.kind == ExprKind::Unary && e.op != "NOT" && e.isLiteral) {
            if (!isNumeric(target) && target != Type::Text)
                return failConversion(std::string("cannot convert a number to ") + typeName(target), e.offset);
            if (target == Type::Text)
                return failConversion("cannot convert a signed number to varchar", e.offset);
            if (!coerce(*e.args[0], target))
                return false;
            e.type = target;
            return true;
        }
        if (e.kind == ExprKind::Literal) {
            const bool number = e.literalKind == LiteralKind::Number;
            Conversion c = Conversion::None;
            switch (target) {
            case Type::Integer: c = Conversion::ToInteger; break;
            case Type::Boolean: c = Conversion::ToBoolean; break;
            case Type::Money:
            case Type::Float: c = Conversion::ToNumber; break;
            // A string literal bound to a text column needs no conversion; a number literal
            // becomes text.
            case Type::Text: c = number ? Conversion::ToText : Conversion::None; break;
            case Type::Date: c = Conversion::ToDate; break;
            case Type::DateTime: c = Conversion::ToDateTime; break;
            case Type::Bytes:
                return failConversion("implicit conversion from varchar to varbinary is not allowed", e.offset);
            default: break;
            }
            // Checked after the switch, so a number literal aimed at a date or datetime is refused
            // even though a conversion was chosen.
            if (number && isDate(target))
                return failConversion(std::string("cannot convert a number to ") + typeName(target), e.offset);
            e.conversion = c;
            e.type = target;
            return true;
        }
        if (e.type == target || e.type == Type::Unknown)
            return true;
        // Between numeric types only the recorded type changes; no run-time wrap is recorded.
        if (isNumeric(e.type) && isNumeric(target)) {
            e.type = target;
            return true;
        }
        if (e.type == Type::Bytes || target == Type::Bytes)
            return failConversion(std::string("cannot convert ") + typeName(e.type) + " to " + typeName(target), e.offset);
        if (isNumeric(e.type) && isDate(target))
            return failConversion(std::string("cannot convert ") + typeName(e.type) + " to " + typeName(target), e.offset);
        // Any other pair is converted at run time: for example, a text column compared with an
        // integer keeps wrapFrom = Text and wrapTo = Integer for the emitters.
        e.wrapFrom = e.type;
        e.wrapTo = target;
        e.type = target;
        return true;
    }

    // Every argument of `e` analysed; false at the first error.
    bool exprArgs(Expr &e, Scope &scope) {
        for (auto &a : e.args)
            if (!expr(*a, scope))
                return false;
        return true;
    }

    // Every argument of `e` converted to `target`.
    bool coerceArgs(Expr &e, Type target) {
        for (auto &a : e.args)
            if (!coerce(*a, target))
                return false;
        return true;
    }

    // The type both operands meet in, by SQL Server's precedence.
    static Type common(const Expr &a, const Expr &b) { return commonType(a.type, b.type); }

    // Both sides are converted to their common type, and the comparison is textual only when that
    // type is Text.
    bool compare(Expr &e, Expr &a, Expr &b) {
        Type t = common(a, b);
        // A date meeting a datetime literal compares as a date only when the
        // literal is a bare date; datetime wins otherwise, as in SQL Server.
        if (!coerce(a, t) || !coerce(b, t))
            return false;
        e.textCompare = t == Type::Text;
        return true;
    }

    bool expr(Expr &e, Scope &scope) {
        // Every nested expr call counts toward a depth limit of 400. The counter is restored
        // before failing so that it stays balanced.
        if (++m_depth > 400) {
            --m_depth;
            return fail("too many items: expressions nested deeper than 400 levels, or an AND/OR "
                        "chain of more than 400 terms (an IN list takes many more)",
                        e.offset);
        }
        bool ok = exprInner(e, scope);
        --m_depth;
        return ok;
    }

    bool exprInner(Expr &e, Scope &scope) {
        switch (e.kind) {
        case ExprKind::Literal:
            e.type = literalType(e);
            e.isLiteral = true;
            return true;
        case ExprKind::Null:
            e.type = Type::Null;
            return true;
        case ExprKind::Column:
            return column(e, scope);
        case ExprKind::CountStar:
            e.type = Type::Integer;
            return true;
        case ExprKind::Unary: {
            if (!expr(*e.args[0], scope))
                return false;
            Expr &a = *e.args[0];
            // NOT is typed Boolean without checking its operand's type.
            if (e.op == "NOT") {
                e.type = Type::Boolean;
                return true;
            }
            // A sign applied to a number literal keeps the literal's own type and stays a literal,
            // so that coerce can later bind it to the target type as one signed value.
            if (a.kind == ExprKind::Literal && a.literalKind == LiteralKind::Number) {
                e.isLiteral = true;
                e.type = a.type;
                return true;
            }
            // A signed text operand is converted to Integer; after that, any non-numeric type
            // other than Null or Unknown is refused.
            if (a.type == Type::Text && !coerce(a, Type::Integer))
                return false;
            if (!isNumeric(a.type) && a.type != Type::Null && a.type != Type::Unknown)
                return fail(std::string("operator ") + e.op + " needs a number", e.offset);
            e.type = a.type;
            return true;
        }
        case ExprKind::Binary:
            return binary(e, scope);
        case ExprKind::Like: {
            if (!expr(*e.args[0], scope) || !expr(*e.args[1], scope))
                return false;
            if (!coerce(*e.args[0], Type::Text) || !coerce(*e.args[1], Type::Text))
                return false;
            e.textCompare = true;
            e.type = Type::Boolean;
            return true;
        }
        case ExprKind::InList: {
            if (!exprArgs(e, scope))
                return false;
            // args[0] is the tested value and the rest form the list. The type is folded left to
            // right from the tested value, and every element, including the tested value, is
            // converted to the result.
            Type t = e.args[0]->type;
            for (std::size_t i = 1; i < e.args.size(); ++i)
                t = common(Expr{.type = t}, *e.args[i]);
            if (!coerceArgs(e, t))
                return false;
            e.textCompare = t == Type::Text;
            e.type = Type::Boolean;
            return true;
        }
        case ExprKind::InSelect: {
            // The sub-select gets the current scope as its parent, so it may be correlated. Only
            // the tested value is converted; the sub-select's column keeps its own type.
            if (!expr(*e.args[0], scope) || !query(*e.subquery, &scope))
                return false;
            if (e.subquery->outColumns.size() != 1)
                return fail("the sub-select of IN must give one column", e.offset);
            Type t = e.subquery->outColumns[0].type;
            Expr probe;
            probe.type = t;
            Type both = common(*e.args[0], probe);
            if (!coerce(*e.args[0], both))
                return false;
            e.textCompare = both == Type::Text;
            e.type = Type::Boolean;
            return true;
        }
        case ExprKind::Between: {
            if (!exprArgs(e, scope))
                return false;
            Type t = common(*e.args[0], *e.args[1]);
            t = common(Expr{.type = t}, *e.args[2]);
            if (!coerceArgs(e, t))
                return false;
            e.textCompare = t == Type::Text;
            e.type = Type::Boolean;
            return true;
        }
        // The type is set even when analysing the operand fails, but the failure is still
        // returned.
        case ExprKind::IsNull:
            e.type = Type::Boolean;
            return expr(*e.args[0], scope);
        case ExprKind::Exists:
            e.type = Type::Boolean;
            // EXISTS accepts a sub-select with any number of columns.
            return query(*e.subquery, &scope);
        case ExprKind::Subquery:
            if (!query(*e.subquery, &scope))
                return false;
            if (e.subquery->outColumns.size() != 1)
                return fail("a sub-select used as a value must give one column", e.offset);
            e.type = e.subquery->outColumns[0].type;
            return true;
        case ExprKind::Case:
            return caseExpr(e, scope);
        case ExprKind::Cast:
            return cast(e, scope);
        case ExprKind::Function:
            return function(e, scope);
        }
        // Reached only for a kind the switch does not list.
        return fail("unsupported expression", e.offset);
    }

    bool binary(Expr &e, Scope &scope) {
        if (!expr(*e.args[0], scope) || !expr(*e.args[1], scope))
            return false;
        Expr &a = *e.args[0];
        Expr &b = *e.args[1];
        const std::string &op = e.op;
        // AND and OR do not convert their operands.
        if (op == "AND" || op == "OR") {
            e.type = Type::Boolean;
            return true;
        }
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            e.type = Type::Boolean;
            return compare(e, a, b);
        }
        // An arithmetic result is a literal only when both operands are, for example 1 + 2.
        e.isLiteral = a.isLiteral && b.isLiteral;
        // '+' joins texts only when both sides are texts; a number on either
        // side makes it an addition with the text converted.
        bool aText = a.type == Type::Text || a.type == Type::Null;
        bool bText = b.type == Type::Text || b.type == Type::Null;
        // The operator is rewritten to "||" here, so later stages see concatenation rather than
        // '+'. NULL + NULL stays typed Null.
        if (op == "+" && aText && bText) {
            e.type = Type::Text;
            e.textCompare = false;
            e.op = "||";
            if (a.type == Type::Null && b.type == Type::Null)
                e.type = Type::Null;
            return true;
        }
        // For example, '2' * '3' gets common type Text, which is forced to Integer, so both
        // literals receive ToInteger conversions.
        Type t = common(a, b);
        if (t == Type::Text)
            t = Type::Integer; // '2' * '3' has no text meaning
        if (isDate(t) || t == Type::Bytes)
            return fail(std::string("operator ") + op + " on " + typeName(t) + " is not supported", e.offset);
        if (!coerce(a, t) || !coerce(b, t))
            return false;
        e.type = t;
        return true;
    }

    bool caseExpr(Expr &e, Scope &scope) {
        if (!exprArgs(e, scope))
            return false;
        // args holds an optional operand, then WHEN/THEN pairs, then an optional ELSE. For CASE x
        // WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END, the size is 6, first is 1 and pairsEnd is
        // 5; WHENs are at 1 and 3, THENs at 2 and 4, and ELSE is at 5.
        std::size_t first = e.caseHasOperand ? 1 : 0;
        std::size_t pairsEnd = e.args.size() - (e.caseHasElse ? 1 : 0);
        // Only a simple CASE converts its WHEN values to a shared type. In a searched CASE, the
        // WHEN conditions are analysed but never converted.
        if (e.caseHasOperand) {
            Type t = e.args[0]->type;
            for (std::size_t i = first; i < pairsEnd; i += 2)
                t = common(Expr{.type = t}, *e.args[i]);
            for (std::size_t i = first; i < pairsEnd; i += 2)
                if (!coerce(*e.args[i], t))
                    return false;
            if (!coerce(*e.args[0], t))
                return false;
            e.textCompare = t == Type::Text;
        }
        // The result takes the highest-precedence type among THEN and ELSE, ignoring NULLs. If all
        // of them are NULL, the result stays Null and the conversions below do nothing.
        Type result = Type::Null;
        auto consider = [&](Expr &x) {
            if (x.type == Type::Null)
                return;
            if (result == Type::Null || precedence(x.type) > precedence(result))
                result = x.type;
        };
        for (std::size_t i = first + 1; i < pairsEnd; i += 2)
            consider(*e.args[i]);
        if (e.caseHasElse)
            consider(*e.args.back());
        for (std::size_t i = first + 1; i < pairsEnd; i += 2)
            if (!coerce(*e.args[i], result))
                return false;
        if (e.caseHasElse && !coerce(*e.args.back(), result))
            return false;
        e.type = result;
        return true;
    }

    bool cast(Expr &e, Scope &scope) {
        if (!exprArgs(e, scope))
            return false;
        const std::string &n = e.castType.name;
        if (n == "VARCHAR" || n == "NVARCHAR" || n == "CHAR" || n == "NCHAR") {
            e.type = Type::Text;
            // Any negative length in CAST, meaning no length was given, is set to -1; CONVERT
            // keeps its value.
            if (e.castType.length < 0 && !e.isConvert)
                e.castType.length = -1; // default 30 applied by the emitter
        } else if (n == "INT" || n == "BIGINT" || n == "SMALLINT" || n == "TINYINT") {
            e.type = Type::Integer;
        } else if (n == "BIT") {
            e.type = Type::Boolean;
        } else if (n == "MONEY" || n == "SMALLMONEY") {
            e.type = Type::Money;
        } else if (n == "DECIMAL" || n == "NUMERIC" || n == "FLOAT" || n == "REAL") {
            e.type = Type::Float;
        } else if (n == "DATETIME" || n == "SMALLDATETIME" || n == "DATETIME2") {
            e.type = Type::DateTime;
        } else if (n == "DATE") {
            e.type = Type::Date;
        } else {
            return fail("unsupported type '" + n + "'", e.offset);
        }
        // A second argument, the CONVERT style, must be a number literal; it is not otherwise
        // checked.
        if (e.args.size() > 1) {
            const Expr &style = *e.args[1];
            if (style.kind != ExprKind::Literal || style.literalKind != LiteralKind::Number)
                return fail("CONVERT style must be a number", style.offset);
        }
        // The operand is not converted to the target type, and only a varbinary source is refused.
        if (e.args[0]->type == Type::Bytes)
            return failConversion("conversion from varbinary is not supported", e.offset);
        return true;
    }

    // A date argument: literals become datetime text, other texts are read at run time.
    bool dateArg(Expr &a) override {
        if (a.type == Type::Null || isDate(a.type))
            return true;
        // A date literal written as text gets a ToDateTime conversion, while a text expression is
        // wrapped for conversion at run time.
        if (a.type == Type::Text)
            return coerce(a, Type::DateTime);
        return failConversion(std::string("a date is expected, not ") + typeName(a.type), a.offset);
    }

    // Lets vocabulary type rules report an error under the Syntax code, through the same
    // first-error-wins path.
    bool refuse(std::string message, std::size_t offset) override {
        return fail(std::move(message), offset);
    }

    // A call: its arguments first, then the rule of its entry in the vocabulary.
    bool function(Expr &e, Scope &scope) {
        if (!exprArgs(e, scope))
            return false;
        const FunctionEntry *f = findFunction(e.text);
        // Checked before the unknown-function test, so DISTINCT inside an unknown function reports
        // the DISTINCT error.
        if (e.distinct && !(f && f->aggregate))
            return fail("DISTINCT in " + e.text + "()", e.offset);
        if (!f)
            return failUnknown("unknown function '" + e.text + "'", e.offset);
        if (e.args.size() < f->minArgs || e.args.size() > f->maxArgs)
            return fail("wrong number of arguments to " + e.text, e.offset);
        // The entry's typing rule sets the call's type and may call back into coerce, dateArg or
        // refuse through the Typing base.
        return f->type(*this, e);
    }

    const Catalogue &m_catalogue;
    std::string m_error;
    wire::ErrorCode m_code = wire::ErrorCode::Syntax;
    // Current expression nesting; expr() keeps it balanced on every path.
    int m_depth = 0;
};

} // namespace

// Returns the first error, if any. The script's nodes keep whatever annotations were made before
// that error.
wire::Result<void> analyse(Script &script, const Catalogue &catalogue) {
    Analyser a(catalogue);
    if (!a.run(script))
        return a.error();
    return {};
}

} // namespace qm::tsql
