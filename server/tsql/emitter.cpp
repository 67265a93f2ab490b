// The dialect-neutral half of printing: statement and clause layout, column
// qualification, parameters. Every operator is printed in parentheses so the
// target's precedence rules never matter.

#include "emitter.h"

#include <algorithm>

#include "catalogue.h"
#include "lexer.h"

namespace qm::tsql {

// Points the walk at a fresh template, the caller's pins and the literals, then prints the
// statement. Each helper appends parameters to m_out as it prints, so parameter numbers follow the
// order of the text. Result types are recorded only for a SELECT, one per analysed output column.
wire::Result<StatementTemplate> EmitterBase::emit(const StatementNode &statement,
                                                  std::vector<Pin> &pins,
                                                  const std::vector<LiteralValue> &literals) {
    StatementTemplate out;
    m_out = &out;
    m_pins = &pins;
    m_literals = &literals;
    m_error.clear();
    out.sql = std::visit([&](const auto &node) { return this->statement(node); }, statement);
    m_out = nullptr;
    // fail() does not stop the walk, so the text is printed to the end and then discarded, with
    // the first message returned.
    if (!m_error.empty())
        return wire::Error{m_error};
    if (const auto *s = std::get_if<Select>(&statement))
        for (const auto &c : s->outColumns)
            out.resultTypes.push_back(columnTypeOf(c.type));
    return out;
}

std::string EmitterBase::quote(std::string_view identifier) const {
    // Embedded double quotes are doubled: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : identifier) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

void EmitterBase::fail(std::string message) {
    // Later failures of the same statement are dropped; the first message is the one reported.
    if (m_error.empty())
        m_error = std::move(message);
}

void EmitterBase::pin(std::size_t literalIndex) {
    // An index past the literals pins nothing. A pin records the literal's text, which another
    // text must repeat for the template to apply.
    if (literalIndex < m_literals->size())
        m_pins->push_back({Pin::Kind::Text, literalIndex, (*m_literals)[literalIndex].text});
}

const char *EmitterBase::kindName(Type t) {
    switch (t) {
    case Type::Integer: return "int";
    case Type::Boolean: return "bit";
    case Type::Money: return "money";
    case Type::Float: return "float";
    case Type::Date: return "date";
    case Type::DateTime: return "datetime";
    default: return "text";
    }
}

std::string EmitterBase::column(const std::string &source, const std::string &name) const {
    return source.empty() ? quote(name) : quote(source) + "." + quote(name);
}

std::string EmitterBase::literal(const Expr &e) {
    // A CheckMd5 literal prints nothing; it is recorded in checks to be validated when bound.
    if (e.conversion == Conversion::CheckMd5) {
        m_out->checks.push_back({e.literalIndex, e.conversion});
        return {};
    }
    // Pushing before printing makes the new slot's 1-based position the parameter number.
    m_out->params.push_back({e.literalIndex, e.conversion});
    return parameter(m_out->params.size(), e);
}

std::string EmitterBase::expr(const Expr &e) {
    std::string sql = exprBare(e);
    // Literals are left out here because their conversion travels in their ParamSlot.
    if (e.wrapTo != Type::Unknown && e.kind != ExprKind::Literal)
        sql = convert(std::move(sql), e.wrapFrom, e.wrapTo);
    return sql;
}

std::string EmitterBase::compared(const Expr &comparison, const Expr &operand) {
    std::string sql = expr(operand);
    return comparison.textCompare ? textOperand(std::move(sql)) : sql;
}

std::string EmitterBase::exprBare(const Expr &e) {
    switch (e.kind) {
    case ExprKind::Literal:
        return literal(e);
    case ExprKind::Null:
        return "NULL";
    case ExprKind::Column:
        // As written, the column prints with the qualifier and name the text spelled. Otherwise a
        // select-list alias prints bare, and a column prints as its resolved source and name.
        if (m_asWritten)
            return column(e.qualifier, e.text);
        if (e.resolvedToAlias)
            return quote(e.resolvedName);
        return column(e.resolvedSource, e.resolvedName);
    case ExprKind::CountStar:
        return "count(*)";
    case ExprKind::Unary:
        if (e.op == "NOT")
            return "(NOT " + expr(*e.args[0]) + ")";
        return "(" + e.op + expr(*e.args[0]) + ")";
    case ExprKind::Binary: {
        // dateRange answers empty unless the comparison has the DATEDIFF(..)=0 shape and rewrites
        // are on.
        if (std::string range = dateRange(e); !range.empty())
            return range;
        if (e.op == "AND" || e.op == "OR") {
            // A chain of one of them in one pair of parentheses: SQL's AND and
            // OR associate, and the engines' parsers take long flat chains.
            std::vector<const Expr *> chain;
            (e.op == "AND" ? andTerms : orTerms)(e, chain);
            std::string out;
            for (const Expr *term : chain)
                out += (out.empty() ? "(" : " " + e.op + " ") + expr(*term);
            return out + ")";
        }
        // The left operand is printed first, so its parameters take the lower numbers.
        std::string a = expr(*e.args[0]);
        std::string b = expr(*e.args[1]);
        if (e.textCompare) {
            a = textOperand(std::move(a));
            b = textOperand(std::move(b));
        }
        return "(" + a + " " + e.op + " " + b + ")";
    }
    case ExprKind::Like:
        return like(expr(*e.args[0]), expr(*e.args[1]), e.negated);
    case ExprKind::InList: {
        // args[0] is the tested value and the rest are the list; with textCompare, each one is
        // made a text operand.
        std::string out = "(" + compared(e, *e.args[0]) + (e.negated ? " NOT IN (" : " IN (");
        for (std::size_t i = 1; i < e.args.size(); ++i)
            out += (i > 1 ? ", " : "") + compared(e, *e.args[i]);
        return out + "))";
    }
    case ExprKind::InSelect: {
        // The sub-select's values compare as they are.
        std::string a = compared(e, *e.args[0]);
        // Only a positive IN may use the dialect's key-first spelling; NOT IN keeps the plain
        // form.
        if (e.fewKeys && !e.negated)
            return fewKeysIn(std::move(a), query(*e.subquery));
        return "(" + a + (e.negated ? " NOT IN (" : " IN (") + query(*e.subquery) + "))";
    }
    case ExprKind::Between: {
        // One statement per operand: parameters are numbered in the order printed.
        std::string a = compared(e, *e.args[0]);
        std::string low = compared(e, *e.args[1]);
        std::string high = compared(e, *e.args[2]);
        return "(" + a + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + low + " AND " + high + ")";
    }
    case ExprKind::IsNull:
        return "(" + expr(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    case ExprKind::Exists:
        return std::string(e.negated ? "(NOT EXISTS (" : "(EXISTS (") + query(*e.subquery) + "))";
    case ExprKind::Subquery:
        return "(" + query(*e.subquery) + ")";
    case ExprKind::Case: {
        std::string out = "CASE";
        std::size_t i = 0;
        if (e.caseHasOperand) {
            out += " " + compared(e, *e.args[0]);
            i = 1;
        }
        // args hold an optional operand, then WHEN/THEN pairs, then an optional ELSE. For CASE x
        // WHEN 1 THEN 'a' ELSE 'b' END, args are x, 1, 'a', 'b': pairsEnd is 3, so there is one
        // pair at i=1, followed by the ELSE.
        std::size_t pairsEnd = e.args.size() - (e.caseHasElse ? 1 : 0);
        for (; i + 1 < pairsEnd; i += 2) {
            // Only a CASE with an operand compares its WHEN values with it; without one, each
            // condition prints as it is.
            std::string when = e.caseHasOperand ? compared(e, *e.args[i]) : expr(*e.args[i]);
            out += " WHEN " + when + " THEN " + expr(*e.args[i + 1]);
        }
        if (e.caseHasElse)
            out += " ELSE " + expr(*e.args.back());
        return out + " END";
    }
    case ExprKind::Cast: {
        std::vector<std::string> args;
        args.push_back(expr(*e.args[0]));
        // A length or scale is printed into the text, so its literal is pinned; a negative value
        // means none was given.
        if (e.castType.length >= 0)
            pin(e.castType.lengthLiteral);
        if (e.castType.scale >= 0)
            pin(e.castType.scaleLiteral);
        // A second argument is passed on as its written text rather than as a parameter, and is
        // pinned for the same reason.
        if (e.args.size() > 1) {
            pin(e.args[1]->literalIndex);
            args.push_back(e.args[1]->text);
        }
        return cast(e, args);
    }
    case ExprKind::Function: {
        std::vector<std::string> args;
        for (const auto &a : e.args)
            args.push_back(expr(*a));
        if (Spelling spell = spelling(e))
            return spell(e, args);
        fail("internal: function " + e.text + " has no spelling");
        return {};
    }
    }
    fail("internal: unknown expression");
    return {};
}

std::string EmitterBase::from(const std::vector<TableRef> &refs) {
    std::string out;
    for (const auto &ref : refs) {
        // A reference with JoinKind::None gets no separator. The join word precedes every other
        // reference, and its ON follows it.
        switch (ref.join) {
        case JoinKind::None: break;
        case JoinKind::Comma: out += ", "; break;
        case JoinKind::Inner: out += " JOIN "; break;
        case JoinKind::Left: out += " LEFT JOIN "; break;
        case JoinKind::Right: out += " RIGHT JOIN "; break;
        case JoinKind::Full: out += " FULL JOIN "; break;
        case JoinKind::Cross: out += " CROSS JOIN "; break;
        }
        if (ref.derived)
            out += "(" + query(*ref.derived) + ") AS " + quote(ref.alias);
        else
            out += quote(named(ref.name, ref.resolvedName)) + (ref.alias.empty() ? "" : " AS " + quote(ref.alias));
        if (ref.on)
            out += " ON " + expr(*ref.on);
    }
    return out;
}

std::string EmitterBase::selectCore(const Select &s, bool bareRows) {
    std::string out = s.distinct ? "SELECT DISTINCT " : "SELECT ";
    // TOP is printed only as written; the analysed form gets LIMIT from limit(), after ORDER BY.
    if (m_asWritten && s.hasTop)
        out += "TOP " + s.topText + " ";
    bool first = true;
    // With bareRows the list is the constant 1, and the loop below never runs.
    if (bareRows) {
        out += "1";
        first = false;
    }
    for (std::size_t i = 0; i < s.items.size() && !bareRows; ++i) {
        const auto &item = s.items[i];
        if (item.star && m_asWritten) {
            out += (first ? "" : ", ") + (item.starQualifier.empty() ? "" : quote(item.starQualifier) + ".") + "*";
            first = false;
            continue;
        }
        if (item.star) {
            // A star becomes its analysed expansion, and each column is given an alias of its own
            // bare name.
            for (const auto &c : s.starExpansion[i]) {
                out += (first ? "" : ", ") + column(c.source, c.column) + " AS " + quote(c.column);
                first = false;
            }
            continue;
        }
        out += (first ? "" : ", ") + expr(*item.expr);
        first = false;
        // Unnamed columns keep the name the query spelled (SQL Server's
        // rule), never one the target database would make up.
        if (!item.alias.empty())
            out += " AS " + quote(item.alias);
        else if (item.expr->kind == ExprKind::Column && !m_asWritten)
            out += " AS " + quote(item.expr->text);
    }
    if (!s.from.empty())
        out += " FROM " + from(s.from);
    if (s.where) {
        out += " WHERE " + expr(*s.where);
        // The WHERE text is printed first and each narrowing adds its own AND clauses after it, so
        // their parameters are numbered after the WHERE's.
        std::vector<const Expr *> conjuncts;
        andTerms(*s.where, conjuncts);
        out += trigramNarrowing(conjuncts);
        if (s.hasTop && !s.orderBy.empty())
            out += rangeNarrowing(conjuncts); // for the first rows in an order, not for a count
    }
    if (!s.groupBy.empty()) {
        out += " GROUP BY ";
        for (std::size_t i = 0; i < s.groupBy.size(); ++i)
            out += (i ? ", " : "") + expr(*s.groupBy[i]);
    }
    if (s.having)
        out += " HAVING " + expr(*s.having);
    return out;
}

namespace {

bool hasTextOrder(const Select &s) {
    return std::any_of(s.orderBy.begin(), s.orderBy.end(),
                       [](const OrderItem &o) { return o.expr->type == Type::Text; });
}

// The result column each ORDER BY item of a DISTINCT or UNION query names (SQL
// Server requires one there); empty when an item names none.
std::vector<std::string> orderedOutputs(const Select &s) {
    // All or nothing: when any ORDER BY item matches no output column, the whole list is empty and
    // query() keeps its ordinary form.
    std::vector<std::string> names;
    for (const auto &o : s.orderBy) {
        const Expr &e = *o.expr;
        std::string found = e.resolvedToAlias ? e.resolvedName : std::string();
        // Only a column item is searched for. It matches a star's expansion by source and column,
        // or a plain column item with the same resolved source and name. The answer is that item's
        // alias or written name.
        for (std::size_t i = 0; found.empty() && e.kind == ExprKind::Column && i < s.items.size(); ++i) {
            const SelectItem &item = s.items[i];
            if (item.star) {
                for (const auto &x : s.starExpansion[i])
                    if (found.empty() && x.source == e.resolvedSource && x.column == e.resolvedName)
                        found = x.column;
            } else if (item.expr->kind == ExprKind::Column && !item.expr->resolvedToAlias &&
                       item.expr->resolvedSource == e.resolvedSource &&
                       item.expr->resolvedName == e.resolvedName) {
                found = item.alias.empty() ? item.expr->text : item.alias;
            }
        }
        if (found.empty())
            return {};
        names.push_back(std::move(found));
    }
    return names;
}

const SelectItem *aliased(const Select &s, const std::string &alias) {
    // The first non-star item with that alias, or nullptr.
    for (const auto &item : s.items)
        if (!item.star && item.alias == alias)
            return &item;
    return nullptr;
}

constexpr std::string_view kSorted = "tsql_sorted";

} // namespace

std::string EmitterBase::query(const Select &s) {
    // countOfRows answers empty unless the select is a bare COUNT(*) that the dialect counts over
    // its rows.
    if (std::string count = countOfRows(s); !count.empty())
        return count;
    // Where a dialect's sort keys read input columns, the text keys of a DISTINCT or UNION query
    // must name output columns. Such a query is therefore wrapped and sorted outside, but only if
    // every key names an output.
    if (!m_asWritten && m_options.chineseOrder && sortKeysReadInputColumns() && (s.distinct || s.unionNext) &&
        hasTextOrder(s))
        if (auto names = orderedOutputs(s); !names.empty())
            return sortedOutside(s, names);
    std::string out = selectCore(s);
    // Each select's unionAll flag picks the keyword between it and the next. The first select's
    // ORDER BY and TOP apply to the whole union.
    for (const Select *prev = &s, *next = s.unionNext.get(); next; prev = next, next = next->unionNext.get())
        out += (prev->unionAll ? " UNION ALL " : " UNION ") + selectCore(*next);
    return out + orderBy(s, {});
}

// ORDER BY and TOP. With `outputNames`, the items name the columns of the
// derived table kSorted that sortedOutside() wraps around the query.
std::string EmitterBase::orderBy(const Select &s, const std::vector<std::string> &outputNames) {
    std::string out;
    if (!s.orderBy.empty()) {
        out += " ORDER BY ";
        for (std::size_t i = 0; i < s.orderBy.size(); ++i) {
            const Expr &e = *s.orderBy[i].expr;
            // Chinese text order applies only to analysed output, with the option on.
            const bool text = e.type == Type::Text && !m_asWritten && m_options.chineseOrder;
            std::string key;
            if (!outputNames.empty()) {
                key = quote(kSorted) + "." + quote(outputNames[i]);
            } else if (text && e.resolvedToAlias && !s.unionNext && sortKeysReadInputColumns()) {
                const SelectItem *item = aliased(s, e.resolvedName);
                key = item ? expr(*item->expr) : expr(e);
            } else {
                key = expr(e);
            }
            // order() learns from notNull whether the key can be null.
            out += (i ? ", " : "") + (text ? textOrder(std::move(key)) : key) +
                   order(s.orderBy[i].desc, !e.notNull);
        }
    }
    return out + limit(s);
}

std::string EmitterBase::limit(const Select &s) {
    // As written, TOP was already printed by selectCore.
    if (!s.hasTop || m_asWritten)
        return {};
    // The TOP literal binds as the last parameter, converted by TopCount, after every parameter of
    // the query.
    m_out->params.push_back({s.topLiteral, Conversion::TopCount});
    return " LIMIT " + placeholder(m_out->params.size());
}

// A DISTINCT or UNION query whose text sort keys can't be written beside it:
// the query as a derived table, sorted by its result columns.
std::string EmitterBase::sortedOutside(const Select &s, const std::vector<std::string> &outputNames) {
    // The inner query carries no ORDER BY. Sorting and LIMIT apply to the derived table kSorted,
    // with keys named by outputNames.
    std::string inner = selectCore(s);
    for (const Select *prev = &s, *next = s.unionNext.get(); next; prev = next, next = next->unionNext.get())
        inner += (prev->unionAll ? " UNION ALL " : " UNION ") + selectCore(*next);
    return "SELECT * FROM (" + inner + ") AS " + quote(kSorted) + orderBy(s, outputNames);
}

std::string EmitterBase::statement(const Select &s) { return query(s); }

std::string EmitterBase::statement(const Insert &s) {
    std::string out = "INSERT INTO " + quote(named(s.table, s.resolvedTable)) + " (";
    const auto &columns = m_asWritten ? s.columns : s.resolvedColumns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        out += (i ? ", " : "") + quote(columns[i]);
    out += ")";
    // An INSERT takes its rows from either a SELECT or VALUES; several rows print as (..), (..).
    if (s.select)
        return out + " " + query(*s.select);
    out += " VALUES ";
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        out += r ? ", (" : "(";
        for (std::size_t i = 0; i < s.rows[r].size(); ++i)
            out += (i ? ", " : "") + expr(*s.rows[r][i]);
        out += ")";
    }
    return out;
}

std::string EmitterBase::statement(const Update &s) {
    std::string out = "UPDATE " + quote(named(s.table, s.resolvedTable)) + " SET ";
    for (std::size_t i = 0; i < s.sets.size(); ++i)
        out += (i ? ", " : "") + quote(named(s.sets[i].column, s.sets[i].resolvedColumn)) + " = " +
               expr(*s.sets[i].value);
    // The FROM of an UPDATE prints after SET and before WHERE.
    if (!s.from.empty())
        out += " FROM " + from(s.from);
    if (s.where)
        out += " WHERE " + expr(*s.where);
    return out;
}

std::string EmitterBase::statement(const Delete &s) {
    std::string out = "DELETE FROM " + quote(named(s.table, s.resolvedTable));
    if (s.where)
        out += " WHERE " + expr(*s.where);
    return out;
}

std::string EmitterBase::statement(const ProcCallStmt &s) { return procedureCall(s); }

std::string EmitterBase::procedureCall(const ProcCallStmt &) {
    // Only a dialect that overrides procedureCall prints procedure calls; here the call fails the
    // statement.
    fail("internal: a procedure call is not a statement");
    return {};
}

} // namespace qm::tsql
