#pragma once
// How PostgreSQL's result columns become packet columns and cells. Results
// arrive in text format; each cell is converted on its way into the packet.

#include <string_view>

#include "wire/packet.h"
#include "wire/result.h"
#include "wire/value.h"

namespace qm::postgres {

using Oid = unsigned int;

namespace oid {
inline constexpr Oid Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21,
                     Int4 = 23, Text = 25, Oid_ = 26, Float4 = 700, Float8 = 701,
                     Money = 790, Bpchar = 1042, Varchar = 1043, Date = 1082,
                     Timestamp = 1114, TimestampTz = 1184, Numeric = 1700;
}

// The packet type for a column of type `type`. Types without a fixed OID
// (citext and other extension types) and everything unknown are text.
wire::ColumnType columnTypeFromOid(Oid type);

// Writes the text-format cell `text` of a column of type `source` as a cell
// of the packet type `target`. A cell that doesn't convert goes as text
// rather than as a wrong value.
void writeCell(std::string_view text, Oid source, wire::ColumnType target,
               wire::PacketWriter &out);

// The cell as a Value of the packet type `target`.
wire::Value cellValue(std::string_view text, Oid source, wire::ColumnType target);

// bytea's text output ("\x4142...") as bytes.
wire::Result<wire::Bytes> decodeBytea(std::string_view text);

} // namespace qm::postgres
