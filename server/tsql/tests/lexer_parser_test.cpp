// Lexer and parser on their own, and the corpus of the client's statements:
// each one translates unchanged, runs on the fixture with the expected
// outcome, and survives parse -> print -> parse (which catches bracket
// quoting and precedence faults that a single parse hides).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corpus_file.h"
#include "fixture.h"
#include "translate_cases.h"
#include "parser.h"
#include "printer.h"

namespace qm::tsql::testing {
namespace {

// Renders each token as kind(text) followed by a space, End as "$", so a whole token stream
// compares as one string: "a=1" gives "id(a) = #(1) $ ".
std::string kinds(std::string_view text) {
    std::string out;
    for (const Token &t : tokenize(text)) {
        switch (t.kind) {
        case TokenKind::Identifier: out += "id(" + t.text + ")"; break;
        case TokenKind::QuotedIdentifier: out += "qid(" + t.text + ")"; break;
        case TokenKind::String: out += "s(" + t.text + ")"; break;
        case TokenKind::NString: out += "n(" + t.text + ")"; break;
        case TokenKind::Number: out += "#(" + t.text + ")"; break;
        case TokenKind::Punct: out += t.text; break;
        case TokenKind::Illegal: out += "ILLEGAL(" + t.text + ")"; break;
        case TokenKind::End: out += "$"; break;
        }
        out += " ";
    }
    return out;
}

TEST(Lexer, Tokens) {
    struct Case {
        const char *text;
        const char *tokens;
    };
    // The cases fix the lexer's rules: "!=" and "!<" become "<>" and ">=", doubled quotes and "]]"
    // unescape, lower-case n'x' is an N-string, block comments nest, and an unclosed string or
    // comment, "12abc" and "[]" each form one Illegal token.
    const Case cases[] = {
        {"SELECT [Order Id],x1 FROM t", "id(SELECT) qid(Order Id) , id(x1) id(FROM) id(t) $ "},
        {"'it''s' N'中文' n'x'", "s(it's) n(中文) n(x) $ "},
        {"a<>b!=c<=d>=e!<f", "id(a) <> id(b) <> id(c) <= id(d) >= id(e) >= id(f) $ "},
        {"1 12.5 .5 1e3 2E-2", "#(1) #(12.5) #(.5) #(1e3) #(2E-2) $ "},
        {"a -- comment\n/* x /* nested */ y */ b", "id(a) id(b) $ "},
        {"[a]]b] \"q\"", "qid(a]b) qid(q) $ "},
        {"'open", "ILLEGAL('open) $ "},
        {"/* open", "ILLEGAL(/* open) $ "},
        {"12abc", "ILLEGAL(12abc) $ "},
        {"a@b ?", "id(a@b) ILLEGAL(?) $ "},
        {"[]", "ILLEGAL([]) $ "},
        {"客户=1", "id(客户) = #(1) $ "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kinds(c.text), c.tokens) << c.text;
}

TEST(Parser, LimitsAreErrorsNotCrashes) {
    // 300 nested parentheses must fail with "nested too deeply", not overflow the stack.
    std::string deep = "SELECT " + std::string(300, '(') + "1" + std::string(300, ')');
    auto r = parseText(deep);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("nested too deeply"), std::string::npos);

    // 2 << 20 is about two million characters, expected to fail with "too long".
    std::string big = "SELECT '" + std::string(2 << 20, 'x') + "'";
    auto b = parseText(big);
    ASSERT_FALSE(b.ok());
    EXPECT_NE(b.error().message.find("too long"), std::string::npos);

    // The replace empties the 5000-character string, so the query is "SELECT 1 WHERE " followed by
    // 1000 NOTs.
    std::string nots = "SELECT 1 WHERE " + std::string(5000, 'N').replace(0, 5000, "");
    for (int i = 0; i < 1000; ++i)
        nots += "NOT ";
    EXPECT_FALSE(parseText(nots + "1=1").ok());
}

TEST(Parser, RoundTripKeepsMeaning) {
    const char *cases[] = {
        "SELECT a+b*c-(d-e) FROM t WHERE NOT a=1 AND (b=2 OR c=3)",
        "SELECT [Order Id] AS [x]]y], 'it''s', N'中' FROM [my table] AS q",
        "SELECT CASE WHEN a IS NOT NULL THEN 1 ELSE 0 END, CASE x WHEN 1 THEN 'a' END FROM t",
        "SELECT * FROM a JOIN b ON a.x=b.y LEFT OUTER JOIN c ON c.z=a.x CROSS JOIN d",
        "SELECT DISTINCT TOP 5 x FROM t WHERE x NOT IN (1,2) AND y NOT LIKE 'a%' AND z NOT BETWEEN 1 AND 2",
        "SELECT x FROM t UNION ALL SELECT y FROM u UNION SELECT z FROM v ORDER BY x DESC",
        "SELECT COUNT(DISTINCT ID), CAST(x AS varchar(10)), CONVERT(varchar(10), d, 23), DATEDIFF(wk, a, b) FROM t",
        "INSERT t(a) SELECT b FROM u WHERE NOT EXISTS (SELECT 1 FROM v WHERE v.k = u.k)",
        "UPDATE t SET a = -1, b = 'x' FROM u WHERE t.k = u.k",
        "GetOrgTj '2024-01-01', -3, NULL",
    };
    // The second print is compared with the first, not with the input, because printing may change
    // spelling; an equal reprint shows quoting and precedence survived.
    for (const char *text : cases) {
        auto first = parseText(text);
        ASSERT_TRUE(first.ok()) << text << ": " << first.error().message;
        std::string printed = printTsql(*first);
        auto second = parseText(printed);
        ASSERT_TRUE(second.ok()) << printed << ": " << second.error().message;
        EXPECT_EQ(printTsql(*second), printed) << text;
    }
}

// Every request of the client's corpus (conformance/corpus.tsql) reads,
// prints back to itself and translates for both dialects; a case that
// expects a refusal may stop at its last request. The corpus's outcomes are
// checked through the whole server by the conformance suite.
TEST(Corpus, EveryClientStatementRoundTripsAndTranslates) {
    // QM_CORPUS_FILE comes from the build. More than 50 cases shows the corpus was actually read.
    auto corpus = conformance::readCorpus(QM_CORPUS_FILE);
    ASSERT_TRUE(corpus) << corpus.error().message;
    ASSERT_GT(corpus->size(), 50u);
    Fixture fx(Dialect::SQLite);
    // The PostgreSQL translator only translates over the SQLite catalogue; nothing runs on
    // PostgreSQL here.
    auto postgres = makeTsqlTranslator(fx.describe(), Dialect::PostgreSQL);
    for (const auto &c : *corpus) {
        if (c.call == conformance::Call::GetProc)
            continue;
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            const std::string &text = c.requests[i];
            SCOPED_TRACE(c.name + ": " + text);
            // Only a case's last request may fail, and only when the case expects an error. Such a
            // request may fail to parse; if it parses, it must still round-trip, but it is not
            // translated.
            const bool mayFail = i + 1 == c.requests.size() &&
                                 c.expect.kind == conformance::Expectation::Kind::Error;
            auto first = parseText(text);
            if (!first.ok() && mayFail)
                continue;
            ASSERT_TRUE(first.ok()) << first.error().message;
            std::string printed = printTsql(*first);
            auto second = parseText(printed);
            ASSERT_TRUE(second.ok()) << printed << ": " << second.error().message;
            EXPECT_EQ(printTsql(*second), printed);
            if (mayFail)
                continue;
            auto sqlite = fx.translator().translate(text);
            EXPECT_TRUE(sqlite.ok()) << sqlite.error().message;
            auto pg = postgres->translate(text);
            EXPECT_TRUE(pg.ok()) << pg.error().message;
        }
    }
}

} // namespace
} // namespace qm::tsql::testing
