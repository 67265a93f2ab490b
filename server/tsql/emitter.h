#pragma once
// Printing an analysed statement in a database's own SQL. EmitterBase walks
// the tree once and asks its dialect for the pieces that differ (parameter
// marks, case-insensitive comparison, functions, run-time conversions); the
// SQLite emitter and a PostgreSQL emitter are siblings under it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "batch_template.h"
#include "wire/result.h"

namespace qm::tsql {

class Emitter {
public:
    virtual ~Emitter() = default;
    // Prints one statement (not a procedure call). Literals become
    // parameters; the template records which literal fills each. Literals
    // printed into the text itself (type lengths) are added to `pins`.
    virtual wire::Result<StatementTemplate>
    emit(const StatementNode &statement, std::vector<std::pair<std::size_t, std::string>> &pins,
         const std::vector<LiteralValue> &literals) = 0;
};

class EmitterBase : public Emitter {
public:
    wire::Result<StatementTemplate> emit(const StatementNode &statement,
                                         std::vector<std::pair<std::size_t, std::string>> &pins,
                                         const std::vector<LiteralValue> &literals) override;

protected:
    // ---- dialect hooks ----
    virtual std::string placeholder(std::size_t n) const = 0;
    // The parameter that binds `literal`; a dialect that types parameters
    // in the text adds the analysed type here.
    virtual std::string parameter(std::size_t n, const Expr &) const { return placeholder(n); }
    virtual std::string quote(std::string_view identifier) const;
    // The right operand of a case-insensitive text comparison.
    virtual std::string caseInsensitive(std::string sql) const = 0;
    // The left operand of the same comparison; most dialects leave it alone.
    virtual std::string caseInsensitiveLeft(std::string sql) const { return sql; }
    // Converts the value of `sql` (of type `from`) to `to` at run time.
    virtual std::string convert(std::string sql, Type from, Type to) const = 0;
    // value [NOT] LIKE pattern with SQL Server's wildcards.
    virtual std::string like(std::string value, std::string pattern, bool negated) const = 0;
    // What follows an ORDER BY item; NULLs sort first as SQL Server sorts them.
    virtual std::string order(bool desc) const { return desc ? " DESC" : ""; }
    // CAST / CONVERT with analysed arguments already printed.
    virtual std::string cast(const Expr &e, const std::vector<std::string> &args) const = 0;
    // Every function other than the aggregates' common spelling; an empty
    // answer (with fail()) when the dialect lacks it.
    virtual std::string function(const Expr &e, const std::vector<std::string> &args) = 0;

    // ---- shared walk; errors go to fail() and stop the statement ----
    std::string expr(const Expr &e);
    std::string exprBare(const Expr &e);
    std::string query(const Select &s);
    std::string selectCore(const Select &s);
    std::string from(const std::vector<TableRef> &refs);
    std::string statement(const Select &s);
    std::string statement(const Insert &s);
    std::string statement(const Update &s);
    std::string statement(const Delete &s);
    std::string statement(const ProcCallStmt &s);

    // The kind name tsql_varchar reads for a value of type `t`: int, bit,
    // money, float, date, datetime or text.
    static const char *kindName(Type t);
    // name(arg, arg, ...)
    static std::string call(std::string_view name, const std::vector<std::string> &args);

    std::string literal(const Expr &e);
    std::string column(const std::string &source, const std::string &name) const;
    void pin(std::size_t literalIndex);
    void fail(std::string message);

    std::string m_error;
    StatementTemplate *m_out = nullptr;
    std::vector<std::pair<std::size_t, std::string>> *m_pins = nullptr;
    const std::vector<LiteralValue> *m_literals = nullptr;
};

std::unique_ptr<Emitter> makeSqliteEmitter();
std::unique_ptr<Emitter> makePostgresEmitter();

} // namespace qm::tsql
