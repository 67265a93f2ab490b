/*
 * Turns a corpus text into test cases line by line: lines starting with "--" go to the directive
 * handler, which opens a case on a name line and otherwise fills in the most recent case, while
 * every other non-blank line becomes a request of that case. The Parser keeps the cases built so
 * far, the current line number for error messages, and whether the current case named its
 * operation, which decides whether a later expect directive may still pick it. After the text
 * ends, any case without a request fails the whole parse. File reading, a plain statement reader
 * for fixtures and a name sanitiser for test names sit beside it.
 */
#include "corpus_file.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace qm::conformance {

namespace {

// Strips only blanks, tabs and carriage returns from both ends; an empty or all-whitespace input
// yields an empty string.
std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Always returns at least one piece, each trimmed: "a | b" split at "|" gives "a" and "b", an
// empty input gives one empty string, and a trailing separator adds an empty last piece.
std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> out;
    for (;;) {
        auto at = s.find(separator);
        out.push_back(trim(s.substr(0, at)));
        // The piece is pushed before this test, so the remainder after the last separator is kept
        // too.
        if (at == std::string_view::npos)
            return out;
        s.remove_prefix(at + separator.size());
    }
}

// Accepts only a whole signed decimal integer after trimming: " 12 " passes, while "12x", "" and a
// value beyond int64 fail, since from_chars then reports an error or stops before the end.
bool readCount(std::string_view s, std::int64_t &out) {
    auto t = trim(s);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc{} && end == t.data() + t.size() && !t.empty();
}

class Parser {
public:
    wire::Result<std::vector<CorpusCase>> run(const std::string &text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // Lines are counted from 1 as read, so error messages and each case's line match the
            // file.
            ++m_line;
            // Drops a trailing carriage return so CRLF files read the same as LF ones.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Every line beginning with "--", recognised or not, goes to directive(); only other
            // lines can become requests.
            if (line.rfind("--", 0) == 0) {
                if (auto r = directive(line); !r)
                    return wire::fail("corpus line " + std::to_string(m_line) + ": " +
                                      r.error().message);
            } else if (!trim(line).empty()) {
                if (m_cases.empty())
                    return wire::fail("corpus line " + std::to_string(m_line) +
                                      ": a statement before the first case");
                // Stored untrimmed, as the header promises; only the blank test above uses a
                // trimmed copy.
                m_cases.back().requests.push_back(line);
            }
        }
        // Checked after the whole text, so a case may list its directives and statements in any
        // order.
        for (const auto &c : m_cases)
            if (c.requests.empty())
                return wire::fail("corpus case '" + c.name + "' (line " +
                                  std::to_string(c.line) + ") has no statement");
        return std::move(m_cases);
    }

private:
    // Matches the key only at the start of the line and hands back the trimmed remainder; on a
    // miss, value is left as it was.
    static bool take(std::string_view line, std::string_view key, std::string &value) {
        if (line.rfind(key, 0) != 0)
            return false;
        value = trim(line.substr(key.size()));
        return true;
    }

    wire::Result<void> directive(std::string_view line) {
        std::string v;
        // A name line always opens a new case and resets m_callNamed, so that case's operation can
        // again follow from its expectation.
        if (take(line, "-- name:", v)) {
            CorpusCase c;
            c.name = v;
            c.line = m_line;
            m_cases.push_back(std::move(c));
            m_callNamed = false;
            return {};
        }
        // Before the first name line every directive is ignored, which lets the file's header
        // comments pass.
        if (m_cases.empty())
            return {}; // the file's own comments
        auto &c = m_cases.back();
        if (take(line, "-- as:", v)) {
            // split() always returns at least one word, so words[0] exists even for an empty
            // value; words past the second are ignored.
            auto words = split(v, " ");
            c.login = words[0];
            if (words.size() > 1)
                c.password = words[1];
            return {};
        }
        if (take(line, "-- call:", v))
            return call(c, v);
        if (take(line, "-- expect:", v))
            return expect(c, v);
        if (take(line, "-- expect-column:", v)) {
            // Only the first '=' separates the column, and a repeated expect-column replaces the
            // earlier one: "ID = 1 | 2" gives column "ID" and values "1", "2".
            auto eq = v.find('=');
            if (eq == std::string::npos)
                return wire::fail("expect-column needs COL = values");
            c.columnName = trim(std::string_view(v).substr(0, eq));
            c.columnValues = split(std::string_view(v).substr(eq + 1), "|");
            return {};
        }
        if (take(line, "-- expect-row:", v)) {
            std::vector<CellMatch> row;
            // Each directive adds one group; a trailing ';' leaves an empty cell without '=',
            // which fails.
            for (const auto &cell : split(v, ";")) {
                auto eq = cell.find('=');
                if (eq == std::string::npos)
                    return wire::fail("expect-row needs COL=value pairs");
                row.push_back({trim(cell.substr(0, eq)), trim(cell.substr(eq + 1))});
            }
            c.rowMatches.push_back(std::move(row));
            return {};
        }
        if (take(line, "-- check:", v) || take(line, "-- check-login:", v)) {
            // rfind takes the last "=>", so the statement may itself contain "=>"; "SELECT 1 => 1"
            // gives statement "SELECT 1" and expected "1".
            auto arrow = v.rfind("=>");
            if (arrow == std::string::npos)
                return wire::fail("a check needs '=> expected'");
            Check k;
            k.expected = trim(std::string_view(v).substr(arrow + 2));
            std::string subject = trim(std::string_view(v).substr(0, arrow));
            // The prefix is tested again because both keys share this branch; a login check must
            // have exactly two blank-separated words.
            if (line.rfind("-- check-login:", 0) == 0) {
                auto words = split(subject, " ");
                if (words.size() != 2)
                    return wire::fail("check-login needs LOGIN PASSWORD");
                k.login = true;
                k.statement = words[0];
                k.password = words[1];
            } else {
                k.statement = subject;
            }
            c.checks.push_back(std::move(k));
            return {};
        }
        // Any other "--" line inside a case is dropped without error.
        return {}; // a comment inside a case
    }

    wire::Result<void> call(CorpusCase &c, const std::string &v) {
        // Names must match exactly, case included; for "GetProc NAME" the text after the
        // 8-character prefix, trimmed, is the procedure name.
        if (v == "GetSql")
            c.call = Call::GetSql;
        else if (v == "ExecSql")
            c.call = Call::ExecSql;
        else if (v == "GetValue")
            c.call = Call::GetValue;
        else if (v.rfind("GetProc ", 0) == 0) {
            c.call = Call::GetProc;
            c.procName = trim(std::string_view(v).substr(8));
        } else
            return wire::fail("unknown call '" + v + "'");
        // With the test in expect(), an explicit call wins whichever of the two directives comes
        // first.
        m_callNamed = true;
        return {};
    }

    wire::Result<void> expect(CorpusCase &c, const std::string &v) {
        // The first blank separates kind from argument; with no blank the whole text is the kind
        // and the argument is empty.
        auto space = v.find(' ');
        std::string kind = v.substr(0, space);
        std::string rest = space == std::string::npos ? "" : trim(v.substr(space + 1));
        using K = Expectation::Kind;
        if (kind == "rows" || kind == "changes") {
            c.expect.kind = kind == "rows" ? K::Rows : K::Changes;
            if (!readCount(rest, c.expect.count))
                return wire::fail("expect " + kind + " needs a number");
        } else if (kind == "value") {
            c.expect.kind = K::Value;
            c.expect.text = rest;
        } else if (kind == "error") {
            c.expect.kind = K::Error;
            c.expect.text = rest;
        } else {
            return wire::fail("unknown expectation '" + v + "'");
        }
        // The operation follows from the expectation unless the case names one.
        if (!m_callNamed) {
            if (c.expect.kind == K::Rows)
                c.call = Call::GetSql;
            else if (c.expect.kind == K::Value)
                c.call = Call::GetValue;
            else
                c.call = Call::ExecSql;
        }
        return {};
    }

    // Cases in file order; every directive after a name line writes to back().
    std::vector<CorpusCase> m_cases;
    int m_line = 0;
    bool m_callNamed = false; // the current case chose its operation
};

wire::Result<std::string> slurp(const std::string &path) {
    // Binary mode keeps carriage returns, which both line readers strip themselves.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return wire::fail("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

wire::Result<std::vector<CorpusCase>> parseCorpus(const std::string &text) {
    return Parser().run(text);
}

wire::Result<std::vector<CorpusCase>> readCorpus(const std::string &path) {
    auto text = slurp(path);
    if (!text)
        return text.error();
    return parseCorpus(*text);
}

// The same line rules as Parser::run without cases: each non-blank line not starting with "--" is
// one statement, kept untrimmed.
wire::Result<std::vector<std::string>> readStatements(const std::string &path) {
    auto text = slurp(path);
    if (!text)
        return text.error();
    std::vector<std::string> out;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("--", 0) == 0 || trim(line).empty())
            continue;
        out.push_back(line);
    }
    return out;
}

std::string testName(const std::string &caseName) {
    std::string out;
    // Each byte std::isalnum rejects becomes one '_', so a multibyte UTF-8 character gives
    // several, and different names can collide: "a b" and "a-b" both give "a_b".
    for (unsigned char ch : caseName)
        out.push_back(std::isalnum(ch) ? static_cast<char>(ch) : '_');
    return out;
}

} // namespace qm::conformance
