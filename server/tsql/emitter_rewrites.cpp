// Rewrites that let indexes serve the screens' statements on large databases.
// Each gives the same rows as the statement it replaces: a range for a date
// function, and a narrowing condition added beside LIKEs, which still decide
// (tests/rewrite_test.cpp compares both ways on the boundary cases).

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include "emitter.h"
#include "like_pattern.h"

namespace qm::tsql {

namespace {

void terms(const Expr &e, const char *op, std::vector<const Expr *> &out) {
    if (e.kind == ExprKind::Binary && e.op == op) {
        terms(*e.args[0], op, out);
        terms(*e.args[1], op, out);
        return;
    }
    out.push_back(&e);
}

bool isGetDate(const Expr &e) { return e.kind == ExprKind::Function && e.text == "GETDATE"; }

bool sameName(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isDateColumn(const Expr &e) {
    return e.kind == ExprKind::Column && !e.resolvedToAlias && e.wrapTo == Type::Unknown &&
           (e.type == Type::Date || e.type == Type::DateTime);
}

// The trigram facts of a LIKE's column, when its pattern is a plain literal.
const TrigramColumn *trigramOf(const Expr &like) {
    if (like.kind != ExprKind::Like || like.negated)
        return nullptr;
    const Expr &value = *like.args[0];
    const Expr &pattern = *like.args[1];
    if (value.kind != ExprKind::Column || value.resolvedToAlias || value.wrapTo != Type::Unknown ||
        !value.sourceTable || value.sourceTable->trigramKey.empty() ||
        pattern.kind != ExprKind::Literal || pattern.literalKind == LiteralKind::Number)
        return nullptr;
    for (const auto &c : value.sourceTable->trigram)
        if (c.column == value.resolvedName)
            return &c;
    return nullptr;
}

} // namespace

void andTerms(const Expr &e, std::vector<const Expr *> &out) { terms(e, "AND", out); }
void orTerms(const Expr &e, std::vector<const Expr *> &out) { terms(e, "OR", out); }

// DATEDIFF counts boundaries: DATEDIFF(DAY, x, now) = 0 holds exactly when x
// lies in [today 00:00, tomorrow 00:00), and so for weeks (from Sunday) and
// months; a null x gives null either way. The 0 is pinned: another number
// needs another translation.
EmitterBase::DateDiffZero EmitterBase::dateDiffZero(const Expr &e) {
    if (!rewriting() || e.kind != ExprKind::Binary || e.op != "=")
        return {};
    for (int i = 0; i < 2; ++i) {
        const Expr &call = *e.args[i];
        const Expr &zero = *e.args[1 - i];
        if (call.kind != ExprKind::Function || call.text != "DATEDIFF" || zero.kind != ExprKind::Literal ||
            zero.literalKind != LiteralKind::Number || zero.text != "0")
            continue;
        if (call.datePart != "DAY" && call.datePart != "WEEK" && call.datePart != "MONTH")
            return {};
        const Expr &a = *call.args[0];
        const Expr &b = *call.args[1];
        const Expr *date = isGetDate(a) && isDateColumn(b) ? &b : isGetDate(b) && isDateColumn(a) ? &a : nullptr;
        if (!date)
            return {};
        return {date, call.datePart, zero.literalIndex};
    }
    return {};
}

std::string EmitterBase::dateRange(const Expr &e) {
    const DateDiffZero d = dateDiffZero(e);
    if (!d.column)
        return {};
    pin(d.zeroLiteral);
    return "(" + rangeOf(expr(*d.column), d.part, true) + ")";
}

std::string EmitterBase::rangeOf(const std::string &x, const std::string &part, bool estimated) const {
    const std::string start = "tsql_datestart('" + part + "', tsql_getdate(), ";
    std::string low = x + " >= " + start + "0)";
    std::string high = x + " < " + start + "1)";
    if (estimated) {
        low = rangeBound(std::move(low), part);
        high = rangeBound(std::move(high), part);
    }
    return low + " AND " + high;
}

// A row in a week's or a month's range has its key among the keys the
// column's index holds in that range: "key IN (those)" beside the range lets
// the engine take the few keys of an empty week from the index instead of
// reading every row for the newest ones, while a full range stays a read of
// the index. At a million clients: the month's 6,000 registrations 210 -> 10 ms;
// the month's 83,000 last contacts 13 -> 45 ms, the price of never reading all.
// Only a list of the first rows in an order is narrowed: a count reads the
// range (through the keys, counting the month's contacts took 185 -> 330 ms).
std::string EmitterBase::rangeNarrowing(const std::vector<const Expr *> &conjuncts) {
    if (!rewriting() || !narrowsRanges())
        return {};
    std::string out;
    for (const Expr *conjunct : conjuncts) {
        const DateDiffZero d = dateDiffZero(*conjunct);
        if (!d.column || (d.part != "WEEK" && d.part != "MONTH") || !d.column->sourceTable)
            continue;
        for (const auto &c : d.column->sourceTable->dated) {
            if (!sameName(c.column, d.column->resolvedName))
                continue;
            out += " AND " + column(d.column->resolvedSource, "ID") + " IN (SELECT " + quote(c.tableKey) +
                   " FROM " + quote(c.table) + " WHERE " + rangeOf(quote(c.indexed), d.part, false) + ")";
            break;
        }
    }
    return out;
}

// A row that satisfies an OR of LIKEs satisfies one of them, so its key is
// among the keys that the trigram indexes give for that LIKE's column and
// pattern: "key IN (those)" is added beside the OR and narrows the rows to
// read. Every LIKE of the OR must be served, else nothing is added; whether a
// pattern has trigrams is pinned, since it decides the text.
std::string EmitterBase::trigramNarrowing(const std::vector<const Expr *> &conjuncts) {
    if (!rewriting())
        return {};
    std::string out;
    for (const Expr *conjunct : conjuncts) {
        std::vector<const Expr *> likes;
        orTerms(*conjunct, likes);
        bool served = true;
        for (const Expr *like : likes)
            served = served && trigramOf(*like) &&
                     like->args[0]->resolvedSource == likes.front()->args[0]->resolvedSource;
        if (!served)
            continue;
        bool narrows = true;
        for (const Expr *like : likes) {
            const std::size_t literal = like->args[1]->literalIndex;
            const bool has = narrowsByTrigrams((*m_literals)[literal].text);
            m_pins->push_back({Pin::Kind::Trigrams, literal, {}, has});
            narrows = narrows && has;
        }
        if (!narrows)
            continue;
        // One lookup per index, key and pattern, over all the columns it serves.
        std::map<std::tuple<std::string, std::string, std::string>,
                 std::pair<const TrigramColumn *, std::vector<std::string>>>
            lookups;
        std::map<std::tuple<std::string, std::string, std::string>, std::size_t> literalOf;
        for (const Expr *like : likes) {
            const TrigramColumn *c = trigramOf(*like);
            const std::size_t literal = like->args[1]->literalIndex;
            auto key = std::make_tuple(c->index, c->tableKey, (*m_literals)[literal].text);
            auto &entry = lookups[key];
            entry.first = c;
            entry.second.push_back(c->indexed);
            literalOf.emplace(key, literal);
        }
        const Expr &value = *likes.front()->args[0];
        std::string rows;
        for (const auto &[key, entry] : lookups)
            rows += (rows.empty() ? "" : " UNION ") + trigramRows(*entry.first, entry.second, literalOf[key]);
        out += " AND " + column(value.resolvedSource, value.sourceTable->trigramKey) + " IN (" + rows + ")";
    }
    return out;
}

// The count of a sub-select's rows is the count of the rows it selects; its
// LIMIT -1 (no limit) keeps SQLite from merging it back into the aggregate.
std::string EmitterBase::countOfRows(const Select &s) {
    if (!rewriting() || !countsOverRows() || s.distinct || s.hasTop || s.unionNext || !s.groupBy.empty() ||
        s.having || !s.orderBy.empty() || s.from.empty() || s.items.size() != 1 || s.items[0].star ||
        s.items[0].expr->kind != ExprKind::CountStar)
        return {};
    const std::string alias = s.items[0].alias.empty() ? "" : " AS " + quote(s.items[0].alias);
    return "SELECT count(*)" + alias + " FROM (" + selectCore(s, true) + " LIMIT -1) AS " + quote("counted");
}

} // namespace qm::tsql
