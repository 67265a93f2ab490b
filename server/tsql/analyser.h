#pragma once
// Type analysis: resolves every table and column against the catalogue,
// gives every expression a type, and decides the conversions that SQL
// Server would make (a text literal into a number column, '+' on numbers or
// texts, ISNULL taking the type of its first argument, ...).

#include "ast.h"
#include "catalogue.h"
#include "wire/result.h"

namespace qm::tsql {

// Fills the analysis fields of `script` in place. Errors name the offset:
//   unknown column 'Foo' at 17
wire::Result<void> analyse(Script &script, const Catalogue &catalogue);

} // namespace qm::tsql
