#pragma once
// Prints a parsed Script back as Transact-SQL in one canonical layout:
// names in brackets, keywords in capitals, every operator in parentheses.
// Parsing the printed text gives the same tree, which the tests check to
// catch quoting and precedence faults in the parser.

#include <string>

#include "ast.h"

namespace qm::tsql {

std::string printTsql(const Script &script);

} // namespace qm::tsql
