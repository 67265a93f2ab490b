/*
 * Turns PostgreSQL's text-format cells into packet cells. columnTypeFromOid picks a packet column
 * type from a type OID. The one convert template parses a cell by its target type and its source
 * OID, and writes it either to a PacketWriter (writeCell) or to a ValueSink that keeps a
 * wire::Value (cellValue). Every path that fails to parse falls through to writing the cell's
 * text, with timestamps cut to whole seconds. The parsing helpers accept only input they read to
 * its last character.
 */
#include "pg_types.h"

#include <charconv>
#include <cmath>
#include <span>
#include <string>

#include "wire/hex.h"

namespace qm::postgres {

namespace {

using wire::ColumnType;

// from_chars must consume the whole view: "12abc" reads 12 but stops short of the end, so it is
// refused.
bool parseInteger(std::string_view s, std::int64_t &out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseDouble(std::string_view s, double &out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// money's output follows lc_monetary ("$1,234.50", "-$3.00"); keep the
// digits, the sign and the decimal point.
bool parseMoney(std::string_view s, double &out) {
    // With "-$3.00" the filter keeps "-3.00", which reads as -3. Text with no digits leaves an
    // empty string, which parseDouble refuses.
    std::string digits;
    for (char c : s)
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            digits += c;
    return parseDouble(digits, out);
}

bool parseNumber(std::string_view s, Oid source, double &out) {
    return source == oid::Money ? parseMoney(s, out) : parseDouble(s, out);
}

bool parseBool(std::string_view s, bool &out) {
    if (s == "t" || s == "true" || s == "1") {
        out = true;
        return true;
    }
    if (s == "f" || s == "false" || s == "0") {
        out = false;
        return true;
    }
    // Any other numeric text is true unless it is zero: "2.5" gives true, "0.0" false. Words such
    // as "yes" fail here, and the cell goes as text.
    double d = 0;
    if (parseDouble(s, d)) {
        out = d != 0.0;
        return true;
    }
    return false;
}

bool isTimestamp(Oid source) { return source == oid::Timestamp || source == oid::TimestampTz; }

// "2024-01-05 13:45:12.123456+08" -> "2024-01-05 13:45:12": the packet's
// date-time has neither fraction nor zone. Values that don't have that shape
// (infinity, years past 9999, BC) pass unchanged.
std::string_view trimTimestamp(std::string_view s) {
    // Only the separator positions are checked, not the digits. "infinity" is shorter than 19
    // characters and passes whole.
    if (s.size() >= 19 && s[4] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':')
        return s.substr(0, 19);
    return s;
}

// Checks only the two dashes, as in "2024-02-29".
bool looksLikeDate(std::string_view s) { return s.size() >= 10 && s[4] == '-' && s[7] == '-'; }

} // namespace

wire::ColumnType columnTypeFromOid(Oid type) {
    switch (type) {
    case oid::Int2:
    case oid::Int4:
    case oid::Int8:
    case oid::Oid_: return ColumnType::Integer;
    case oid::Float4:
    case oid::Float8: return ColumnType::Float;
    case oid::Numeric:
    case oid::Money: return ColumnType::Money;
    case oid::Date: return ColumnType::Date;
    case oid::Timestamp:
    case oid::TimestampTz: return ColumnType::DateTime;
    case oid::Bool: return ColumnType::Boolean;
    case oid::Bytea: return ColumnType::Bytes;
    // Char, Name, Text, Bpchar and Varchar have no case of their own and reach this default.
    default: return ColumnType::Text;
    }
}

wire::Result<wire::Bytes> decodeBytea(std::string_view text) {
    // After the two-character prefix there are two digits per byte, so the length must be even:
    // "\x414" has 5 characters and is refused.
    if (!text.starts_with("\\x") || text.size() % 2 != 0)
        return wire::fail("bytea value is not in hex output format");
    wire::Bytes bytes;
    // "\x4142" has 6 characters, so this reserves 6 / 2 - 1 = 2 bytes.
    bytes.reserve(text.size() / 2 - 1);
    for (std::size_t i = 2; i < text.size(); i += 2) {
        int hi = wire::hexDigit(text[i]), lo = wire::hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return wire::fail("bytea value is not in hex output format");
        // The digits '4' and '1' give 4 << 4 | 1 = 0x41.
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return bytes;
}

namespace {

// One conversion for both destinations: the packet writer and ValueSink
// offer the same cell calls.
template <class Sink>
void convert(std::string_view text, Oid source, ColumnType target, Sink &out) {
    switch (target) {
    case ColumnType::Integer: {
        std::int64_t v = 0;
        double d = 0;
        bool b = false;
        // Integer text is tried first so that a bigint keeps every digit instead of passing
        // through a double.
        if (parseInteger(text, v)) {
            out.integer(v);
            return;
        }
        // Only a boolean source is read this way, so a text cell "t" under an Integer target still
        // goes as text.
        if (source == oid::Bool && parseBool(text, b)) {
            out.integer(b ? 1 : 0);
            return;
        }
        if (parseNumber(text, source, d)) {
            // A whole number below 9.0e15 in magnitude goes as an integer: numeric "12.00" gives
            // 12, while "12.5" goes as the real 12.5.
            if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
                out.integer(static_cast<std::int64_t>(d));
            else
                out.real(d);
            return;
        }
        break;
    }
    case ColumnType::Float:
    case ColumnType::Money: {
        double d = 0;
        // numeric "1234.56" and money "$12.50" both reach the packet as doubles (1234.56 and
        // 12.5).
        if (parseNumber(text, source, d)) {
            out.real(d);
            return;
        }
        break;
    }
    case ColumnType::Boolean: {
        bool b = false;
        if (parseBool(text, b)) {
            out.boolean(b);
            return;
        }
        break;
    }
    case ColumnType::Date:
        // A timestamp keeps only its date, so "2024-01-05 13:45:12" gives "2024-01-05". A text
        // source is left whole even when it looks like a date.
        if (looksLikeDate(text) && (source == oid::Date || isTimestamp(source))) {
            out.text(text.substr(0, 10));
            return;
        }
        break;
    case ColumnType::DateTime:
        // Only a bare date is widened, so "2024-02-29" becomes "2024-02-29 00:00:00". A timestamp
        // source skips this and is trimmed at the end.
        if (source == oid::Date && text.size() == 10) {
            std::string full(text);
            full += " 00:00:00";
            out.text(full);
            return;
        }
        break;
    case ColumnType::Bytes:
        // A bytea that fails to decode breaks out of the switch and goes as its text.
        if (source == oid::Bytea) {
            if (auto bytes = decodeBytea(text)) {
                out.bytes(*bytes);
                return;
            }
        } else {
            // Any other source goes as the raw bytes of its text.
            out.bytes({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
            return;
        }
        break;
    case ColumnType::Text:
        break;
    }
    // Text targets and every failed conversion end here. Timestamp text is trimmed whatever the
    // target, so a timestamptz under Text loses its fraction and its zone.
    out.text(isTimestamp(source) ? trimTimestamp(text) : text);
}

// Mirrors the writer's cell calls. convert makes exactly one call on each path, so value holds
// that cell alone.
struct ValueSink {
    wire::Value value;
    void integer(std::int64_t v) { value = v; }
    void real(double v) { value = v; }
    void boolean(bool v) { value = v; }
    void text(std::string_view v) { value = std::string(v); }
    void bytes(std::span<const std::uint8_t> v) { value = wire::Bytes(v.begin(), v.end()); }
};

} // namespace

void writeCell(std::string_view text, Oid source, ColumnType target, wire::PacketWriter &out) {
    convert(text, source, target, out);
}

wire::Value cellValue(std::string_view text, Oid source, ColumnType target) {
    ValueSink sink;
    convert(text, source, target, sink);
    // The value is moved out because the sink ends here.
    return std::move(sink.value);
}

} // namespace qm::postgres
