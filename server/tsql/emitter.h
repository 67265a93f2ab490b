#pragma once
// Printing a statement tree. EmitterBase walks the tree once and asks its
// dialect for the pieces that differ (parameter marks, case-insensitive
// comparison, functions, run-time conversions). Three dialects: SQLite and
// PostgreSQL print an analysed tree with every literal bound as a parameter;
// the printer (printer.cpp) prints a parsed tree back as Transact-SQL, names
// and literals as written.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "batch_template.h"
#include "emit_options.h"
#include "translator.h"
#include "vocabulary.h"
#include "wire/result.h"

namespace qm::tsql {

class Emitter {
public:
    virtual ~Emitter() = default;
    // Prints one statement (not a procedure call). Literals become
    // parameters; the template records which literal fills each. Literals
    // printed into the text itself (type lengths) are added to `pins`.
    virtual wire::Result<StatementTemplate>
    emit(const StatementNode &statement, std::vector<Pin> &pins,
         const std::vector<LiteralValue> &literals) = 0;
};

class EmitterBase : public Emitter {
public:
    wire::Result<StatementTemplate> emit(const StatementNode &statement,
                                         std::vector<Pin> &pins,
                                         const std::vector<LiteralValue> &literals) override;

protected:
    // ---- dialect hooks ----
    virtual std::string placeholder(std::size_t n) const = 0;
    // The parameter that binds `literal`; a dialect that types parameters
    // in the text adds the analysed type here.
    virtual std::string parameter(std::size_t n, const Expr &) const { return placeholder(n); }
    virtual std::string quote(std::string_view identifier) const;
    // An operand of a text comparison (=, <, IN, BETWEEN, CASE x WHEN): made to
    // compare as SQL Server's collation compares, without regard to case or
    // trailing blanks (tsql.h: textKey).
    virtual std::string textOperand(std::string sql) const = 0;
    // An ORDER BY item of type text, in SQL Server's Chinese order.
    virtual std::string textOrder(std::string sql) const { return sql; }
    // True where a sort key wrapped around a name reads the FROM's column of
    // that name, not the select list's alias (PostgreSQL): text keys then repeat
    // the aliased expression, and a DISTINCT or UNION query is sorted outside.
    virtual bool sortKeysReadInputColumns() const { return false; }
    // Converts the value of `sql` (of type `from`) to `to` at run time.
    virtual std::string convert(std::string sql, Type from, Type to) const = 0;
    // value [NOT] LIKE pattern with SQL Server's wildcards.
    virtual std::string like(std::string value, std::string pattern, bool negated) const = 0;
    // What follows an ORDER BY item; NULLs sort first as SQL Server sorts them.
    // `nullable` is false for a column that is never null.
    virtual std::string order(bool desc, bool nullable) const {
        (void)nullable;
        return desc ? " DESC" : "";
    }
    // CAST / CONVERT with analysed arguments already printed.
    virtual std::string cast(const Expr &e, const std::vector<std::string> &args) const = 0;
    // How the dialect spells the call `e` (its column of the vocabulary,
    // vocabulary.h); nullptr when it has none.
    virtual Spelling spelling(const Expr &e) const = 0;
    // A literal: bound as a parameter, unless the dialect prints it as written.
    virtual std::string literal(const Expr &e);
    // A bare procedure call; only Transact-SQL has them.
    virtual std::string procedureCall(const ProcCallStmt &s);
    // Whether COUNT(*) reads fewer tables over a sub-select of the rows (SQLite
    // leaves out a view's unused outer join only where the result is not an
    // aggregate).
    virtual bool countsOverRows() const { return false; }
    // One bound of a DATEDIFF range: SQLite, whose planner has no histogram,
    // is told that a week's or a month's range holds many rows, so that a list
    // of the newest rows is read by its key rather than sorted out of the range.
    virtual std::string rangeBound(std::string bound, const std::string &datePart) const {
        (void)datePart;
        return bound;
    }
    // Whether a week's or a month's DATEDIFF range also gains "ID IN (the range's
    // keys from the column's index)": SQLite, which can't tell an empty range
    // from a full one.
    virtual bool narrowsRanges() const { return false; }
    // `value` IN the handful of keys `keys` selects, spelled so that the
    // planner works the keys out first and then finds each by its index.
    virtual std::string fewKeysIn(std::string value, std::string keys) const {
        return "(" + value + " IN (" + keys + "))";
    }
    // The rows of the trigram index `column.index` that may match the pattern
    // of `literal` in any of `indexed` (columns of `column.table`): a SELECT of
    // `column.tableKey`. Binds the literal converted for its engine.
    virtual std::string trigramRows(const TrigramColumn &column, const std::vector<std::string> &indexed,
                                    std::size_t literal) {
        (void)column, (void)indexed, (void)literal;
        return {};
    }

    // Prints names, star lists, TOP and literals as the text wrote them
    // rather than as the analyser resolved them (the printer's mode).
    explicit EmitterBase(bool asWritten = false, EmitOptions options = {})
        : m_asWritten(asWritten), m_options(options) {}
    const std::string &named(const std::string &written, const std::string &resolved) const {
        return m_asWritten ? written : resolved;
    }

    // ---- shared walk; errors go to fail() and stop the statement ----
    std::string expr(const Expr &e);
    std::string exprBare(const Expr &e);
    // An operand of `comparison`, made a text operand when it compares texts.
    std::string compared(const Expr &comparison, const Expr &operand);
    std::string query(const Select &s);
    std::string orderBy(const Select &s, const std::vector<std::string> &outputNames);
    std::string sortedOutside(const Select &s, const std::vector<std::string> &outputNames);
    // `bareRows`: the select list is a plain 1 (the rows, not their values).
    std::string selectCore(const Select &s, bool bareRows = false);
    std::string from(const std::vector<TableRef> &refs);
    std::string statement(const Select &s);
    std::string statement(const Insert &s);
    std::string statement(const Update &s);
    std::string statement(const Delete &s);
    std::string statement(const ProcCallStmt &s);

    // The kind name tsql_varchar reads for a value of type `t`: int, bit,
    // money, float, date, datetime or text.
    static const char *kindName(Type t);

    std::string column(const std::string &source, const std::string &name) const;

    // ---- rewrites that let indexes serve (emitter_rewrites.cpp); each answers
    // nothing when the tree has not its shape or the rewrites are off ----
    // DATEDIFF(DAY|WEEK|MONTH, column, GetDate()) = 0, either way round, as a
    // half-open range on the column (weeks from Sunday).
    std::string dateRange(const Expr &comparison);
    // " AND ID IN (keys of the range)" for each of `conjuncts` that is such a
    // DATEDIFF over a week or a month, on a date column an index serves (narrowsRanges()).
    std::string rangeNarrowing(const std::vector<const Expr *> &conjuncts);
    struct DateDiffZero {
        const Expr *column = nullptr; // null: not of the shape
        std::string part;
        std::size_t zeroLiteral = 0;
    };
    DateDiffZero dateDiffZero(const Expr &comparison);
    // x >= start of this part AND x < start of the next; `estimated`: each
    // bound as rangeBound() tells the planner.
    std::string rangeOf(const std::string &x, const std::string &part, bool estimated) const;
    // " AND key IN (...)" for each of `conjuncts` that is an OR of LIKEs on
    // trigram-indexed columns of one source, with patterns that have trigrams.
    std::string trigramNarrowing(const std::vector<const Expr *> &conjuncts);
    // SELECT COUNT(*) FROM ... with nothing else: counted over a sub-select of
    // its rows where the dialect joins less that way (countsOverRows()).
    std::string countOfRows(const Select &s);
    std::string limit(const Select &s);
    bool rewriting() const { return m_options.rewrites && !m_asWritten; }
    void pin(std::size_t literalIndex);
    void fail(std::string message);

    const bool m_asWritten;
    const EmitOptions m_options;
    std::string m_error;
    StatementTemplate *m_out = nullptr;
    std::vector<Pin> *m_pins = nullptr;
    const std::vector<LiteralValue> *m_literals = nullptr;
};

// The terms of an AND (or OR) tree, left to right; anything else is one term.
void andTerms(const Expr &e, std::vector<const Expr *> &out);
void orTerms(const Expr &e, std::vector<const Expr *> &out);

std::unique_ptr<Emitter> makeSqliteEmitter(EmitOptions options = {});
std::unique_ptr<Emitter> makePostgresEmitter(EmitOptions options = {});

} // namespace qm::tsql
