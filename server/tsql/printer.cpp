#include "printer.h"

namespace qm::tsql {

namespace {

std::string name(const std::string &n) {
    std::string out = "[";
    for (char c : n) {
        out.push_back(c);
        if (c == ']')
            out.push_back(']');
    }
    return out + "]";
}

std::string literal(const Expr &e) {
    if (e.literalKind == LiteralKind::Number)
        return e.text;
    std::string out = e.literalKind == LiteralKind::NString ? "N'" : "'";
    for (char c : e.text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out + "'";
}

std::string query(const Select &s);

std::string typeName(const TypeName &t) {
    std::string out = t.name;
    if (t.length >= 0) {
        out += "(" + std::to_string(t.length);
        if (t.scale >= 0)
            out += "," + std::to_string(t.scale);
        out += ")";
    }
    return out;
}

std::string expr(const Expr &e) {
    switch (e.kind) {
    case ExprKind::Literal: return literal(e);
    case ExprKind::Null: return "NULL";
    case ExprKind::Column: return (e.qualifier.empty() ? "" : name(e.qualifier) + ".") + name(e.text);
    case ExprKind::CountStar: return "COUNT(*)";
    case ExprKind::Unary:
        return e.op == "NOT" ? "(NOT " + expr(*e.args[0]) + ")" : "(" + e.op + expr(*e.args[0]) + ")";
    case ExprKind::Binary: {
        // The analyser renames text '+' to '||'; T-SQL spells it '+'.
        std::string op = e.op == "||" ? "+" : e.op;
        return "(" + expr(*e.args[0]) + " " + op + " " + expr(*e.args[1]) + ")";
    }
    case ExprKind::Like:
        return "(" + expr(*e.args[0]) + (e.negated ? " NOT LIKE " : " LIKE ") + expr(*e.args[1]) + ")";
    case ExprKind::InList: {
        std::string out = "(" + expr(*e.args[0]) + (e.negated ? " NOT IN (" : " IN (");
        for (std::size_t i = 1; i < e.args.size(); ++i)
            out += (i > 1 ? ", " : "") + expr(*e.args[i]);
        return out + "))";
    }
    case ExprKind::InSelect:
        return "(" + expr(*e.args[0]) + (e.negated ? " NOT IN (" : " IN (") + query(*e.subquery) + "))";
    case ExprKind::Between:
        return "(" + expr(*e.args[0]) + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + expr(*e.args[1]) +
               " AND " + expr(*e.args[2]) + ")";
    case ExprKind::IsNull: return "(" + expr(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    case ExprKind::Exists: return std::string(e.negated ? "NOT EXISTS (" : "EXISTS (") + query(*e.subquery) + ")";
    case ExprKind::Subquery: return "(" + query(*e.subquery) + ")";
    case ExprKind::Case: {
        std::string out = "CASE";
        std::size_t i = 0;
        if (e.caseHasOperand) {
            out += " " + expr(*e.args[0]);
            i = 1;
        }
        std::size_t pairsEnd = e.args.size() - (e.caseHasElse ? 1 : 0);
        for (; i + 1 < pairsEnd; i += 2)
            out += " WHEN " + expr(*e.args[i]) + " THEN " + expr(*e.args[i + 1]);
        if (e.caseHasElse)
            out += " ELSE " + expr(*e.args.back());
        return out + " END";
    }
    case ExprKind::Cast:
        if (e.isConvert) {
            std::string out = "CONVERT(" + typeName(e.castType) + ", " + expr(*e.args[0]);
            if (e.args.size() > 1)
                out += ", " + expr(*e.args[1]);
            return out + ")";
        }
        return "CAST(" + expr(*e.args[0]) + " AS " + typeName(e.castType) + ")";
    case ExprKind::Function: {
        std::string out = e.text + "(";
        if (!e.datePart.empty())
            out += e.datePart + (e.args.empty() ? "" : ", ");
        if (e.distinct)
            out += "DISTINCT ";
        for (std::size_t i = 0; i < e.args.size(); ++i)
            out += (i ? ", " : "") + expr(*e.args[i]);
        return out + ")";
    }
    }
    return "?";
}

std::string from(const std::vector<TableRef> &refs) {
    std::string out;
    for (const auto &ref : refs) {
        switch (ref.join) {
        case JoinKind::None: break;
        case JoinKind::Comma: out += ", "; break;
        case JoinKind::Inner: out += " INNER JOIN "; break;
        case JoinKind::Left: out += " LEFT JOIN "; break;
        case JoinKind::Right: out += " RIGHT JOIN "; break;
        case JoinKind::Full: out += " FULL JOIN "; break;
        case JoinKind::Cross: out += " CROSS JOIN "; break;
        }
        out += ref.derived ? "(" + query(*ref.derived) + ")" : name(ref.name);
        if (!ref.alias.empty())
            out += " AS " + name(ref.alias);
        if (ref.on)
            out += " ON " + expr(*ref.on);
    }
    return out;
}

std::string core(const Select &s) {
    std::string out = "SELECT ";
    if (s.distinct)
        out += "DISTINCT ";
    if (s.hasTop)
        out += "TOP " + s.topText + " ";
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        const auto &item = s.items[i];
        out += i ? ", " : "";
        if (item.star)
            out += (item.starQualifier.empty() ? "" : name(item.starQualifier) + ".") + "*";
        else
            out += expr(*item.expr) + (item.alias.empty() ? "" : " AS " + name(item.alias));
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

std::string query(const Select &s) {
    std::string out = core(s);
    for (const Select *prev = &s, *next = s.unionNext.get(); next; prev = next, next = next->unionNext.get())
        out += (prev->unionAll ? " UNION ALL " : " UNION ") + core(*next);
    if (!s.orderBy.empty()) {
        out += " ORDER BY ";
        for (std::size_t i = 0; i < s.orderBy.size(); ++i)
            out += (i ? ", " : "") + expr(*s.orderBy[i].expr) + (s.orderBy[i].desc ? " DESC" : " ASC");
    }
    return out;
}

std::string statement(const Select &s) { return query(s); }

std::string statement(const Insert &s) {
    std::string out = "INSERT INTO " + name(s.table) + " (";
    for (std::size_t i = 0; i < s.columns.size(); ++i)
        out += (i ? ", " : "") + name(s.columns[i]);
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

std::string statement(const Update &s) {
    std::string out = "UPDATE " + name(s.table) + " SET ";
    for (std::size_t i = 0; i < s.sets.size(); ++i)
        out += (i ? ", " : "") + name(s.sets[i].column) + " = " + expr(*s.sets[i].value);
    if (!s.from.empty())
        out += " FROM " + from(s.from);
    if (s.where)
        out += " WHERE " + expr(*s.where);
    return out;
}

std::string statement(const Delete &s) {
    return "DELETE FROM " + name(s.table) + (s.where ? " WHERE " + expr(*s.where) : "");
}

std::string statement(const ProcCallStmt &s) {
    std::string out = "EXEC " + name(s.name);
    for (std::size_t i = 0; i < s.args.size(); ++i) {
        const Expr &a = *s.args[i];
        // Arguments are bare literals: a sign without parentheses.
        out += (i ? ", " : " ") + (a.kind == ExprKind::Unary ? a.op + expr(*a.args[0]) : expr(a));
    }
    return out;
}

} // namespace

std::string printTsql(const Script &script) {
    std::string out;
    for (const auto &st : script.statements) {
        if (!out.empty())
            out += ";\n";
        out += std::visit([](const auto &node) { return statement(node); }, st);
    }
    return out;
}

} // namespace qm::tsql
