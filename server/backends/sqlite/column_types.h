#pragma once
// How a declared SQLite column type maps to a packet column type.

#include <string_view>

#include "wire/packet.h"

namespace qm::sqlite {

// The packet type for a column declared as `declType` (any letter case).
// "DATETIME" and "TIMESTAMP" are checked before "DATE", and the date and
// boolean checks before SQLite's own integer rule (a type containing "INT"),
// so the more specific name always wins.
wire::ColumnType columnTypeFromDecl(std::string_view declType);

} // namespace qm::sqlite
