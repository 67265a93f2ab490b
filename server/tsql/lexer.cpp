// Tokenizer for the Transact-SQL subset. One pass, no backtracking; the
// parser never looks at raw text again, so blanks and comments carry no
// meaning anywhere.

#include "lexer.h"

#include <algorithm>
#include <array>

namespace qm::tsql {

namespace {

// Reserved words: SQL Server's own reserved words that can appear in the
// subset, plus the statement starters that must end a previous statement
// written without a separator.
constexpr std::array kKeywords = {
    "ADD",     "ALL",     "ALTER",    "AND",      "ANY",     "AS",      "ASC",     "BEGIN",
    "BETWEEN", "BREAK",   "BY",       "CASE",     "CHECK",   "CLOSE",   "COMMIT",  "CONTINUE",
    "CONVERT", "CREATE",  "CROSS",    "CURSOR",   "DECLARE", "DEFAULT", "DELETE",  "DENY",
    "DESC",    "DISTINCT", "DROP",    "ELSE",     "END",     "EXCEPT",  "EXEC",    "EXECUTE",
    "EXISTS",  "FETCH",   "FOR",      "FROM",     "FULL",    "GOTO",    "GRANT",   "GROUP",
    "HAVING",  "IF",      "IN",       "INNER",    "INSERT",  "INTERSECT", "INTO",  "IS",
    "JOIN",    "KILL",    "LEFT",     "LIKE",     "MERGE",   "NOT",     "NULL",    "OF",
    "ON",      "OPEN",    "OR",       "ORDER",    "OUTER",   "PRINT",   "RETURN",  "REVOKE",
    "RIGHT",   "ROLLBACK", "SAVE",    "SELECT",   "SET",     "SOME",    "TABLE",   "THEN",
    "TOP",     "TRAN",    "TRANSACTION", "TRUNCATE", "UNION", "UPDATE",  "USE",     "VALUES",
    "WAITFOR", "WHEN",    "WHERE",    "WHILE",    "WITH",
};

// '#' is accepted as a first byte, so a temporary-table name such as #tmp lexes as one identifier.
bool isIdentStart(unsigned char c) {
    // Bytes of multi-byte UTF-8 sequences count as letters: Chinese names are
    // legal identifiers.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#' || c >= 0x80;
}

// Digits, '$' and '@' may follow the first byte, so a1$ is one name. '@' cannot start a name, so a
// variable such as @id yields a one-byte Illegal token at the '@'.
bool isIdentPart(unsigned char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '@';
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Makes a single pass, with m_pos as its only state. next() is entered only with m_pos on a byte
// that is neither blank nor comment, and each token maker leaves m_pos just past what it consumed.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    // Alternates between skipping blanks and reading one token until the text is used up, then
    // appends End at offset text size with length 0. parse() uses that offset as the text length.
    // An empty or all-blank text gives End alone.
    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            skipBlanks();
            if (m_pos >= m_text.size())
                break;
            out.push_back(next());
        }
        out.push_back(Token{TokenKind::End, m_text.size(), 0, {}});
        return out;
    }

private:
    // Reading past the end yields 0, which none of the byte tests accepts, so lookahead such as
    // at(m_pos + 1) needs no bounds check.
    unsigned char at(std::size_t i) const {
        return i < m_text.size() ? static_cast<unsigned char>(m_text[i]) : 0;
    }

    void skipBlanks() {
        while (m_pos < m_text.size()) {
            unsigned char c = at(m_pos);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '-' && at(m_pos + 1) == '-') {
                // A line comment stops before its newline, which the next loop turn skips as a
                // blank. A comment on the last line runs to the end of the text.
                while (m_pos < m_text.size() && at(m_pos) != '\n')
                    ++m_pos;
            } else if (c == '/' && at(m_pos + 1) == '*') {
                if (!skipBlockComment())
                    return; // left for next() to report as Illegal
            } else {
                return;
            }
        }
    }

    // Block comments nest in Transact-SQL. An unterminated one is left in
    // place so that it becomes an Illegal token.
    bool skipBlockComment() {
        std::size_t p = m_pos + 2;
        int depth = 1;
        while (p < m_text.size() && depth > 0) {
            if (at(p) == '/' && at(p + 1) == '*') {
                ++depth;
                p += 2;
            } else if (at(p) == '*' && at(p + 1) == '/') {
                --depth;
                p += 2;
            } else {
                ++p;
            }
        }
        if (depth > 0)
            return false;
        m_pos = p;
        return true;
    }

    // The length spans from start to the current m_pos, so callers advance before calling. text is
    // the token's value, which for quoted tokens differs from the written span.
    Token make(TokenKind kind, std::size_t start, std::string text) {
        return Token{kind, start, m_pos - start, std::move(text)};
    }

    // An unterminated construct takes the rest of the text as one Illegal token, so run() ends
    // right after it and parse() reports its offset.
    Token illegalToEnd(std::size_t start) {
        m_pos = m_text.size();
        return make(TokenKind::Illegal, start, std::string(m_text.substr(start)));
    }

    Token next() {
        const std::size_t start = m_pos;
        const unsigned char c = at(m_pos);
        if (c == '/' && at(m_pos + 1) == '*')
            return illegalToEnd(start);
        // N'...' is tested before names; otherwise the N would lex as an identifier. The token's
        // offset and length include the N.
        if ((c == 'N' || c == 'n') && at(m_pos + 1) == '\'') {
            ++m_pos;
            return quoted(start, '\'', '\'', TokenKind::NString);
        }
        if (c == '\'')
            return quoted(start, '\'', '\'', TokenKind::String);
        if (c == '[')
            return quoted(start, '[', ']', TokenKind::QuotedIdentifier);
        if (c == '"')
            return quoted(start, '"', '"', TokenKind::QuotedIdentifier);
        // A '.' followed by a digit starts a number (".5"). A bare '.' falls through to punct as
        // the qualifier separator.
        if (isDigit(c) || (c == '.' && isDigit(at(m_pos + 1))))
            return number(start);
        if (isIdentStart(c)) {
            while (isIdentPart(at(m_pos)))
                ++m_pos;
            return make(TokenKind::Identifier, start, std::string(m_text.substr(start, m_pos - start)));
        }
        return punct(start);
    }

    // A quoted run; the closing character written twice stands for itself.
    Token quoted(std::size_t start, char open, char close, TokenKind kind) {
        (void)open;
        // Skips the opening character; next() has already chosen this path by it.
        ++m_pos;
        std::string value;
        for (;;) {
            if (m_pos >= m_text.size())
                return illegalToEnd(start);
            char ch = m_text[m_pos++];
            if (ch == close) {
                // A doubled closer stands for one closer: 'it''s' gives it's, [a]]b] gives a]b.
                if (at(m_pos) == static_cast<unsigned char>(close)) {
                    value.push_back(close);
                    ++m_pos;
                    continue;
                }
                break;
            }
            value.push_back(ch);
        }
        // An empty [] or "" names nothing and is Illegal, while '' is a valid empty string.
        if (kind == TokenKind::QuotedIdentifier && value.empty())
            return make(TokenKind::Illegal, start, std::string(m_text.substr(start, m_pos - start)));
        return make(kind, start, std::move(value));
    }

    Token number(std::size_t start) {
        while (isDigit(at(m_pos)))
            ++m_pos;
        if (at(m_pos) == '.') {
            ++m_pos;
            while (isDigit(at(m_pos)))
                ++m_pos;
        }
        // The exponent is taken only when digits follow the e and its optional sign. Otherwise the
        // e stays, and the name check below turns "1e" into one Illegal token.
        if ((at(m_pos) == 'e' || at(m_pos) == 'E')) {
            std::size_t p = m_pos + 1;
            if (at(p) == '+' || at(p) == '-')
                ++p;
            if (isDigit(at(p))) {
                m_pos = p;
                while (isDigit(at(m_pos)))
                    ++m_pos;
            }
        }
        // "12abc" is not a number followed by a name.
        if (isIdentStart(at(m_pos))) {
            while (isIdentPart(at(m_pos)))
                ++m_pos;
            return make(TokenKind::Illegal, start, std::string(m_text.substr(start, m_pos - start)));
        }
        return make(TokenKind::Number, start, std::string(m_text.substr(start, m_pos - start)));
    }

    Token punct(std::size_t start) {
        const unsigned char c = at(m_pos);
        const unsigned char d = at(m_pos + 1);
        auto two = [&](const char *t) {
            m_pos += 2;
            return make(TokenKind::Punct, start, t);
        };
        // Alternative spellings are normalised: "!=" becomes "<>", "!<" becomes ">=" and "!>"
        // becomes "<=", so the parser sees only the six standard comparison texts.
        if (c == '<' && d == '>')
            return two("<>");
        if (c == '!' && d == '=')
            return two("<>");
        if (c == '<' && d == '=')
            return two("<=");
        if (c == '>' && d == '=')
            return two(">=");
        if (c == '!' && d == '<')
            return two(">=");
        if (c == '!' && d == '>')
            return two("<=");
        // Any other byte, such as '@', a lone '!' or '&', becomes a one-byte Illegal token below.
        static constexpr std::string_view singles = "(),.;*+-/%=<>";
        if (singles.find(static_cast<char>(c)) != std::string_view::npos) {
            ++m_pos;
            return make(TokenKind::Punct, start, std::string(1, static_cast<char>(c)));
        }
        // One whole UTF-8 sequence (or one byte) as the illegal token.
        ++m_pos;
        return make(TokenKind::Illegal, start, std::string(m_text.substr(start, 1)));
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::vector<Token> tokenize(std::string_view text) { return Scanner(text).run(); }

// Folds only ASCII a-z; every other byte, UTF-8 included, must match exactly. So "select" equals
// "SELECT", but "é" and "É" differ.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

// ASCII-only: bytes outside a-z, including every UTF-8 byte, are copied unchanged.
std::string toUpperAscii(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

// ASCII-only mirror of toUpperAscii; multi-byte characters pass through untouched.
std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// A linear case-insensitive scan of kKeywords, so "Select", "select" and "SELECT" are all
// reserved.
bool isKeyword(std::string_view word) {
    return std::any_of(kKeywords.begin(), kKeywords.end(),
                       [&](const char *k) { return equalsIgnoreCase(word, k); });
}

} // namespace qm::tsql
