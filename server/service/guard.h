#pragma once
// The server's own access rules, applied to every translated batch: what a
// user may read and change, whatever text his client sends. The rights of
// the desk client hold here too: function rights per table
// (table_rights.h), the rows he may see and change (RowScope, built into the
// statements by the translator), the password digest never read and written
// only as the client writes it, and read calls that never write.

#include <optional>
#include <string>

#include "backends/backend.h"
#include "principal.h"
#include "wire/message.h"

namespace qm {

// The rows `who` may reach.
RowScope rowScopeOf(const Principal &who);

// Checks a whole batch before anything of it runs, and puts the slow hash of
// each password it writes in place of the digest the text asks for. An error
// names what was refused; nothing of the batch may run then.
Result<void> admitBatch(const Principal &who, wire::Operation operation, Batch &batch);

// Checks what needs the database, right before the statement runs in the
// request's transaction: a contact, follow-up, sale or share added to a
// client of another owner.
Result<void> admitRow(Connection &c, const Principal &who, const StatementFacts &facts);

// Whether the batch changes users, roles or rights (cached principals are
// then stale).
bool changesPrincipals(const Batch &batch);

// A stored procedure called by name (GetProc or a bare call).
Result<void> admitProcedure(const Principal &who, std::string_view name);

} // namespace qm
