#pragma once
// Breaks Transact-SQL text into tokens. The lexer is total: it never throws
// and never fails; text it cannot read becomes an Illegal token that the
// parser reports with its offset.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tsql {

enum class TokenKind {
    Identifier,       // plain name; may be a keyword, see isKeyword()
    QuotedIdentifier, // [name] or "name"; never a keyword
    String,           // '...'
    NString,          // N'...'
    Number,           // 12, 12.5, 1e3
    Punct,            // ( ) , . ; * + - / % = <> != < > <= >= !< !>
    Illegal,          // unreadable text: an unterminated literal, a stray character
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t offset = 0;
    std::size_t length = 0;
    // Identifiers: the name without brackets; strings: the value with ''
    // unescaped; punctuation and numbers: the text as written.
    std::string text;
};

// Every token of `text`, comments and blanks dropped, ending with one End token.
std::vector<Token> tokenize(std::string_view text);

// True for the reserved words of the subset, compared without regard to case.
// A reserved word cannot be an alias or a plain identifier.
bool isKeyword(std::string_view word);

bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);

} // namespace qm::tsql
