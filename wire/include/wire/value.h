#pragma once
// A scalar as it crosses the wire: GetValue's answer, the items of GetProc's
// "Param", one cell of a statement parameter list.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace wire {

using Bytes = std::vector<std::uint8_t>;

struct Null {
    bool operator==(const Null &) const = default;
};

using Value = std::variant<Null, bool, std::int64_t, double, std::string, Bytes>;

inline bool isNull(const Value &v) { return std::holds_alternative<Null>(v); }

} // namespace wire
