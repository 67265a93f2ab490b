// translate(): lexer pass, shape lookup, and on a miss parse, analyse and
// print the whole batch before anything is returned, so an error anywhere
// leaves nothing to run.

#include "tsql.h"

#include "access.h"
#include "analyser.h"
#include "catalogue.h"
#include "emitter.h"
#include "postgres_support.h"
#include "sqlite_functions.h"
#include "statement_cache.h"

namespace qm {

namespace {

using namespace tsql;

// SQLite looks every numbered parameter (?N) up in a list while it compiles
// a statement: quadratic in their number, 3 s for 50,000 IN items. When the
// numbers run 1, 2, 3... in the order of the text, plain ? means the same
// and compiles in linear time. Short statements keep their numbers.
void anonymousParameters(StatementTemplate &t) {
    if (t.params.size() < 256)
        return;
    std::string out;
    out.reserve(t.sql.size());
    std::size_t expected = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < t.sql.size(); ++i) {
        const char c = t.sql[i];
        if (c == '\'' || c == '"')
            quoted = !quoted; // the printed text quotes names and kinds, never a '?'
        if (c != '?' || quoted) {
            out.push_back(c);
            continue;
        }
        std::size_t j = i + 1, n = 0;
        while (j < t.sql.size() && t.sql[j] >= '0' && t.sql[j] <= '9')
            n = n * 10 + static_cast<std::size_t>(t.sql[j++] - '0');
        if (n != expected++)
            return; // out of order: keep the numbers
        out.push_back('?');
        i = j - 1;
    }
    if (expected - 1 == t.params.size())
        t.sql = std::move(out);
}

class TsqlTranslator final : public Translator {
public:
    TsqlTranslator(std::vector<TableInfo> catalogue, Dialect dialect, TsqlOptions options)
        : m_catalogue(std::move(catalogue)), m_dialect(dialect), m_options(options),
          m_cache(options.cacheCapacity, options.cacheBytes) {}

    Result<Batch> translate(std::string_view text) override { return translate(text, RowScope{}); }

    Result<Batch> translate(std::string_view text, const RowScope &scope) override {
        if (text.size() > m_options.limits.maxTextBytes)
            return Error{"statement text too long: " + std::to_string(text.size()) + " bytes, at most " +
                             std::to_string(m_options.limits.maxTextBytes),
                         wire::ErrorCode::Syntax};
        std::vector<Token> tokens = tokenize(text);
        Shape shape = shapeOf(tokens);
        if (shape.literals.size() > m_options.limits.maxLiterals)
            return Error{"too many items: " + std::to_string(shape.literals.size()) +
                             " values in one request, at most " +
                             std::to_string(m_options.limits.maxLiterals),
                         wire::ErrorCode::Syntax};
        if (!scope.unrestricted()) {
            shape.key += scopeKey(scope);
            for (auto &literal : scopeLiterals(scope))
                shape.literals.push_back(std::move(literal));
        }
        if (auto cached = m_cache.find(shape.key); cached && pinsMatch(*cached, shape.literals))
            return instantiate(*cached, shape.literals);

        auto script = parse(tokens, m_options.limits);
        if (!script)
            return script.error();
        if (script->statements.empty())
            return Error{"no statement in the text", wire::ErrorCode::Syntax};
        if (auto limited = limitRows(*script, scope); !limited)
            return limited.error();
        if (auto analysed = analyse(*script, m_catalogue); !analysed)
            return analysed.error();
        auto batch = std::make_shared<BatchTemplate>();
        auto emitter = m_dialect == Dialect::PostgreSQL ? makePostgresEmitter(m_options.output)
                                                        : makeSqliteEmitter(m_options.output);
        for (const auto &st : script->statements) {
            if (const auto *call = std::get_if<ProcCallStmt>(&st)) {
                batch->items.emplace_back(procTemplate(*call));
                batch->facts.push_back(readFacts(st, nullptr));
                continue;
            }
            auto emitted = emitter->emit(st, batch->pins, shape.literals);
            if (!emitted)
                return emitted.error();
            if (m_dialect == Dialect::SQLite)
                anonymousParameters(*emitted);
            batch->facts.push_back(readFacts(st, &*emitted));
            batch->items.emplace_back(std::move(*emitted));
        }
        m_cache.put(shape.key, batch);
        return instantiate(*batch, shape.literals);
    }

private:
    static ProcTemplate procTemplate(const ProcCallStmt &call) {
        ProcTemplate t;
        t.name = call.resolvedName.empty() ? call.name : call.resolvedName;
        for (const auto &arg : call.args) {
            ProcTemplate::Arg a;
            const Expr *lit = arg.get();
            if (lit->kind == ExprKind::Unary) {
                a.negate = lit->op == "-";
                lit = lit->args[0].get();
            }
            if (lit->kind == ExprKind::Null)
                a.isNull = true;
            else
                a.literal = lit->literalIndex;
            t.args.push_back(a);
        }
        return t;
    }

    Catalogue m_catalogue;
    Dialect m_dialect;
    TsqlOptions m_options;
    StatementCache m_cache;
};

} // namespace

const std::vector<std::string> &runtimeStatements(Dialect dialect) {
    static const std::vector<std::string> none;
    return dialect == Dialect::PostgreSQL ? tsql::postgresSupportStatements() : none;
}

// PostgreSQL: lower() is what citext compares, and under the collation "C" an
// index on the key sorts by bytes, several times faster to build and search
// than citext's own comparison.
std::string textKey(std::string_view sql, Dialect dialect) {
    std::string trimmed = "rtrim(" + std::string(sql) + ", ' ')";
    return dialect == Dialect::PostgreSQL ? "lower(" + trimmed + ") COLLATE \"C\""
                                          : trimmed + " COLLATE NOCASE";
}

std::string chineseOrder(std::string_view sql, Dialect dialect) {
    if (dialect == Dialect::PostgreSQL)
        return "tsql_sortkey(" + std::string(sql) + ")";
    return std::string(sql) + " COLLATE " + tsql::kChineseCollation;
}

std::unique_ptr<Translator> makeTsqlTranslator(std::vector<TableInfo> catalogue, Dialect dialect) {
    return makeTsqlTranslator(std::move(catalogue), dialect, TsqlOptions{});
}

std::unique_ptr<Translator> makeTsqlTranslator(std::vector<TableInfo> catalogue, Dialect dialect,
                                               TsqlOptions options) {
    return std::make_unique<TsqlTranslator>(std::move(catalogue), dialect, options);
}

} // namespace qm
