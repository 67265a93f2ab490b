#pragma once
// SQLite's last error on a connection as an Error: its own text, and the kind
// of failure read from the result code.

#include <sqlite3.h>

#include "wire/result.h"

namespace qm::sqlite {

wire::Error engineError(sqlite3 *db);

} // namespace qm::sqlite
