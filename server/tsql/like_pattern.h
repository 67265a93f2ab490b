#pragma once
// What a trigram index can do for a LIKE pattern. Trigram indexes only narrow:
// the rows they give are a superset of the pattern's matches, and the LIKE
// itself still decides, with SQL Server's semantics (case, '_', [sets]).

#include <string>
#include <string_view>
#include <vector>

namespace qm::tsql {

// The literal runs of a pattern: the characters between the wildcards '%',
// '_' and [set]; empty for a pattern with an unclosed '[', which matches
// nothing.
std::vector<std::string> likeRuns(std::string_view pattern);

// Whether a run holds three characters or more: only then has the pattern a
// trigram that an index can look up.
bool narrowsByTrigrams(std::string_view pattern);

// FTS5 query (trigram tokenizer) for the runs of three characters or more:
// "abc" AND "def". Every match of the pattern holds each run.
std::string trigramMatch(std::string_view pattern);

// A PostgreSQL ILIKE pattern matching at least what the pattern matches: each
// [set] becomes '_', a backslash (ILIKE's escape) is doubled.
std::string trigramLike(std::string_view pattern);

} // namespace qm::tsql
