#pragma once
// Recursive-descent parser for the Transact-SQL subset: tokens to a Script.
// Errors name the offset, the token and what was expected:
//   syntax error at 41 near 'MERGE': expected a statement

#include <string_view>
#include <vector>

#include "ast.h"
#include "lexer.h"
#include "wire/result.h"

namespace qm::tsql {

struct ParseLimits {
    std::size_t maxTextBytes = 1 << 20; // one MiB of statement text
    // Literals in one request: every one becomes a bound parameter, and
    // PostgreSQL binds at most 65,535 to a statement. More is refused as
    // "too many items" before anything is parsed.
    std::size_t maxLiterals = 65535;
    int maxDepth = 200;                 // nesting of expressions and sub-selects
    // Terms of one chain of +, -, *, /: the SQL printed for it nests a
    // parenthesis per term, and SQLite's parser takes about 90 levels.
    std::size_t maxChain = 64;
    // Terms of one chain of AND or OR: printed flat, in one pair of
    // parentheses; the analyser still walks the chain by recursion.
    std::size_t maxLogicalChain = 300;
    std::size_t maxCaseBranches = 1000; // WHEN ... THEN pairs of one CASE
};

// The text must be the one `tokens` came from (for error excerpts only).
wire::Result<Script> parse(const std::vector<Token> &tokens, const ParseLimits &limits = {});

// Convenience: tokenize and parse.
wire::Result<Script> parseText(std::string_view text, const ParseLimits &limits = {});

// Names that a bare call or EXEC may name.
bool isKnownProcedure(std::string_view name);

} // namespace qm::tsql
