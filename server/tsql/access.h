#pragma once
// What the service's access rules need from a statement, taken from the tree
// rather than the text: row limits built into the tree before it is analysed
// (limitRows), and the facts read off the analysed tree (readFacts).

#include <cstddef>
#include <string>
#include <vector>

#include "ast.h"
#include "batch_template.h"
#include "translator.h"
#include "wire/result.h"

namespace qm::tsql {

// Every read of client data in `script` becomes a read of the rows `scope`
// lets the user see, and every change or deletion a change of the rows he
// may change. The limits name the user's ids as literals numbered from
// `script.literalCount` on, in the order of scopeLiterals(). Call before
// analyse(); a script whose scope is unrestricted is left as it is.
wire::Result<void> limitRows(Script &script, const RowScope &scope);

// The literals limitRows() refers to.
std::vector<LiteralValue> scopeLiterals(const RowScope &scope);

// Keeps the translations of one text for different scopes apart in the cache.
std::string scopeKey(const RowScope &scope);

// The facts of one analysed statement; `emitted` is its translation (to find
// the parameter that carries a password digest), null for procedure calls.
FactsTemplate readFacts(const StatementNode &statement, const StatementTemplate *emitted);

} // namespace qm::tsql
