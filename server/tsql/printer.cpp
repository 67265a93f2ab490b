// Transact-SQL as a third dialect of EmitterBase: the same walk as the SQL
// emitters, over the parsed tree, with names in brackets and literals,
// function calls and types as written.

#include "printer.h"

#include "emitter.h"

namespace qm::tsql {

namespace {

// Rebuilds the type as written: a negative length means none was given, and a scale is printed
// only inside a length, so DECIMAL with length 10 and scale 2 gives DECIMAL(10,2).
std::string typeText(const TypeName &t) {
    std::string out = t.name;
    if (t.length >= 0) {
        out += "(" + std::to_string(t.length);
        if (t.scale >= 0)
            out += "," + std::to_string(t.scale);
        out += ")";
    }
    return out;
}

// NAME([part, ][DISTINCT ]arg, ...): any name the parser took, known or not.
std::string writtenCall(const Expr &e, const std::vector<std::string> &args) {
    std::string out = e.text + "(";
    // The date part comes first and takes a comma only when arguments follow: DATEADD with part
    // DAY and two arguments prints as DATEADD(DAY, a, b).
    if (!e.datePart.empty())
        out += e.datePart + (args.empty() ? "" : ", ");
    if (e.distinct)
        out += "DISTINCT ";
    for (std::size_t i = 0; i < args.size(); ++i)
        out += (i ? ", " : "") + args[i];
    return out + ")";
}

// Built with true where the SQL emitters pass false; text operands and conversions are left
// unchanged, so the output keeps the tree's own shape.
class Printer final : public EmitterBase {
public:
    Printer() : EmitterBase(true) {}

protected:
    std::string placeholder(std::size_t) const override { return "?"; }

    // A closing bracket inside the name is doubled: a]b prints as [a]]b].
    std::string quote(std::string_view identifier) const override {
        std::string out = "[";
        for (char c : identifier) {
            out.push_back(c);
            if (c == ']')
                out.push_back(']');
        }
        return out + "]";
    }

    // Numbers print as their text; strings take N' for NString and double each quote, so it's
    // prints as 'it''s'.
    std::string literal(const Expr &e) override {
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

    std::string textOperand(std::string sql) const override { return sql; }
    std::string convert(std::string sql, Type, Type) const override { return sql; }

    std::string like(std::string value, std::string pattern, bool negated) const override {
        return "(" + value + (negated ? " NOT LIKE " : " LIKE ") + pattern + ")";
    }

    // Every ORDER BY term gets an explicit ASC or DESC; nullability, which the PostgreSQL emitter
    // turns into NULLS FIRST or LAST, is ignored here.
    std::string order(bool desc, bool) const override { return desc ? " DESC" : " ASC"; }

    // CONVERT keeps its style argument when one was given.
    std::string cast(const Expr &e, const std::vector<std::string> &args) const override {
        if (!e.isConvert)
            return "CAST(" + args[0] + " AS " + typeText(e.castType) + ")";
        std::string out = "CONVERT(" + typeText(e.castType) + ", " + args[0];
        if (args.size() > 1)
            out += ", " + args[1];
        return out + ")";
    }

    // Every call, whether the function table knows its name or not, is printed by writtenCall.
    Spelling spelling(const Expr &) const override { return writtenCall; }

    std::string procedureCall(const ProcCallStmt &s) override {
        std::string out = "EXEC " + quote(s.name);
        for (std::size_t i = 0; i < s.args.size(); ++i) {
            const Expr &a = *s.args[i];
            // Arguments are bare literals: a sign without parentheses.
            out += (i ? ", " : " ") + (a.kind == ExprKind::Unary ? a.op + expr(*a.args[0]) : expr(a));
        }
        return out;
    }
};

} // namespace

std::string printTsql(const Script &script) {
    Printer printer;
    std::vector<Pin> pins;
    const std::vector<LiteralValue> noLiterals;
    std::string out;
    for (const auto &st : script.statements) {
        if (!out.empty())
            out += ";\n";
        auto printed = printer.emit(st, pins, noLiterals);
        // A statement the emitter fails on prints as '?', so each statement still gets its own
        // entry.
        out += printed ? printed->sql : "?";
    }
    return out;
}

} // namespace qm::tsql
