// The dialect-neutral half of printing: statement and clause layout, column
// qualification, parameters. Every operator is printed in parentheses so the
// target's precedence rules never matter.

#include "emitter.h"

#include "catalogue.h"
#include "lexer.h"

namespace qm::tsql {

wire::Result<StatementTemplate> EmitterBase::emit(const StatementNode &statement,
                                                  std::vector<std::pair<std::size_t, std::string>> &pins,
                                                  const std::vector<LiteralValue> &literals) {
    StatementTemplate out;
    m_out = &out;
    m_pins = &pins;
    m_literals = &literals;
    m_error.clear();
    out.sql = std::visit([&](const auto &node) { return this->statement(node); }, statement);
    m_out = nullptr;
    if (!m_error.empty())
        return wire::Error{m_error};
    if (const auto *s = std::get_if<Select>(&statement))
        for (const auto &c : s->outColumns)
            out.resultTypes.push_back(columnTypeOf(c.type));
    return out;
}

std::string EmitterBase::quote(std::string_view identifier) const {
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
    if (m_error.empty())
        m_error = std::move(message);
}

void EmitterBase::pin(std::size_t literalIndex) {
    if (literalIndex < m_literals->size())
        m_pins->emplace_back(literalIndex, (*m_literals)[literalIndex].text);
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
    if (e.conversion == Conversion::CheckMd5) {
        m_out->checks.push_back({e.literalIndex, e.conversion});
        return {};
    }
    m_out->params.push_back({e.literalIndex, e.conversion});
    return parameter(m_out->params.size(), e);
}

std::string EmitterBase::expr(const Expr &e) {
    std::string sql = exprBare(e);
    if (e.wrapTo != Type::Unknown && e.kind != ExprKind::Literal)
        sql = convert(std::move(sql), e.wrapFrom, e.wrapTo);
    return sql;
}

std::string EmitterBase::exprBare(const Expr &e) {
    switch (e.kind) {
    case ExprKind::Literal:
        return literal(e);
    case ExprKind::Null:
        return "NULL";
    case ExprKind::Column:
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
        std::string a = expr(*e.args[0]);
        std::string b = expr(*e.args[1]);
        if (e.textCompare) {
            a = caseInsensitiveLeft(std::move(a));
            b = caseInsensitive(std::move(b));
        }
        return "(" + a + " " + e.op + " " + b + ")";
    }
    case ExprKind::Like:
        return like(expr(*e.args[0]), expr(*e.args[1]), e.negated);
    case ExprKind::InList: {
        std::string a = expr(*e.args[0]);
        if (e.textCompare)
            a = caseInsensitive(std::move(a));
        std::string out = "(" + a + (e.negated ? " NOT IN (" : " IN (");
        for (std::size_t i = 1; i < e.args.size(); ++i)
            out += (i > 1 ? ", " : "") + expr(*e.args[i]);
        return out + "))";
    }
    case ExprKind::InSelect: {
        std::string a = expr(*e.args[0]);
        if (e.textCompare)
            a = caseInsensitive(std::move(a));
        return "(" + a + (e.negated ? " NOT IN (" : " IN (") + query(*e.subquery) + "))";
    }
    case ExprKind::Between: {
        std::string a = expr(*e.args[0]);
        if (e.textCompare)
            a = caseInsensitive(std::move(a));
        return "(" + a + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + expr(*e.args[1]) + " AND " +
               expr(*e.args[2]) + ")";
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
            std::string operand = expr(*e.args[0]);
            out += " " + (e.textCompare ? caseInsensitive(std::move(operand)) : operand);
            i = 1;
        }
        std::size_t pairsEnd = e.args.size() - (e.caseHasElse ? 1 : 0);
        for (; i + 1 < pairsEnd; i += 2)
            out += " WHEN " + expr(*e.args[i]) + " THEN " + expr(*e.args[i + 1]);
        if (e.caseHasElse)
            out += " ELSE " + expr(*e.args.back());
        return out + " END";
    }
    case ExprKind::Cast: {
        std::vector<std::string> args;
        args.push_back(expr(*e.args[0]));
        if (e.castType.length >= 0)
            pin(e.castType.lengthLiteral);
        if (e.castType.scale >= 0)
            pin(e.castType.scaleLiteral);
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

std::string EmitterBase::selectCore(const Select &s) {
    std::string out = s.distinct ? "SELECT DISTINCT " : "SELECT ";
    if (m_asWritten && s.hasTop)
        out += "TOP " + s.topText + " ";
    bool first = true;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        const auto &item = s.items[i];
        if (item.star && m_asWritten) {
            out += (first ? "" : ", ") + (item.starQualifier.empty() ? "" : quote(item.starQualifier) + ".") + "*";
            first = false;
            continue;
        }
        if (item.star) {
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
    if (s.where)
        out += " WHERE " + expr(*s.where);
    if (!s.groupBy.empty()) {
        out += " GROUP BY ";
        for (std::size_t i = 0; i < s.groupBy.size(); ++i)
            out += (i ? ", " : "") + expr(*s.groupBy[i]);
    }
    if (s.having)
        out += " HAVING " + expr(*s.having);
    return out;
}

std::string EmitterBase::query(const Select &s) {
    std::string out = selectCore(s);
    for (const Select *prev = &s, *next = s.unionNext.get(); next; prev = next, next = next->unionNext.get())
        out += (prev->unionAll ? " UNION ALL " : " UNION ") + selectCore(*next);
    if (!s.orderBy.empty()) {
        out += " ORDER BY ";
        for (std::size_t i = 0; i < s.orderBy.size(); ++i)
            out += (i ? ", " : "") + expr(*s.orderBy[i].expr) + order(s.orderBy[i].desc);
    }
    if (s.hasTop && !m_asWritten) {
        m_out->params.push_back({s.topLiteral, Conversion::TopCount});
        out += " LIMIT " + placeholder(m_out->params.size());
    }
    return out;
}

std::string EmitterBase::statement(const Select &s) { return query(s); }

std::string EmitterBase::statement(const Insert &s) {
    std::string out = "INSERT INTO " + quote(named(s.table, s.resolvedTable)) + " (";
    const auto &columns = m_asWritten ? s.columns : s.resolvedColumns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        out += (i ? ", " : "") + quote(columns[i]);
    out += ")";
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
    fail("internal: a procedure call is not a statement");
    return {};
}

} // namespace qm::tsql
