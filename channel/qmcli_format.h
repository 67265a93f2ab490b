#pragma once
// How qmcli prints answers: a data packet as an aligned table or as TSV, a
// scalar as text. Kept apart from the program so that it can be tested.

#include <cstddef>
#include <string>
#include <string_view>

#include "wire/packet.h"
#include "wire/result.h"
#include "wire/value.h"

namespace qmcli {

enum class Layout { Table, Tsv };

// Columns a terminal gives the UTF-8 text: East Asian wide and fullwidth
// characters take two, combining marks none, everything else one.
std::size_t displayWidth(std::string_view utf8);

// A cell or scalar as printed: NULL for null, integers as they are, doubles
// in the shortest form that reads back the same, bytes as 0x-prefixed hex.
std::string formatValue(const wire::Value &v);

// The whole packet: the column names, then one line per row.
wire::Result<std::string> formatPacket(std::span<const std::uint8_t> packet, Layout layout);

} // namespace qmcli
