/*
 * Turns server answers into terminal text. formatPacket opens the packet with wire::PacketReader
 * and streams its cells into TextSink, which renders each cell to a string. It then writes either
 * tab-separated lines or a space-padded table. Table column widths come from displayWidth, which
 * decodes UTF-8 itself so that CJK text lines up. All rows are collected first, because a column's
 * width depends on every row. formatValue renders one scalar with the same rules as cells, except
 * that text is not escaped.
 */
#include "qmcli_format.h"

#include <charconv>
#include <vector>

namespace qmcli {
namespace {

// Code points counted as two terminal columns. Halfwidth forms after 0xff60 fall outside these
// ranges and stay one column wide.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0x303e) ||
           (c >= 0x3041 && c <= 0x33ff) || (c >= 0x3400 && c <= 0x4dbf) ||
           (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xa000 && c <= 0xa4cf) ||
           (c >= 0xac00 && c <= 0xd7a3) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
           (c >= 0xffe0 && c <= 0xffe6) || (c >= 0x1f300 && c <= 0x1f64f) ||
           (c >= 0x1f900 && c <= 0x1f9ff) || (c >= 0x20000 && c <= 0x2fffd) ||
           (c >= 0x30000 && c <= 0x3fffd);
}

// Combining diacritical marks, the zero-width and direction marks from 0x200b to 0x200f, and
// variation selectors.
bool isZeroWidth(char32_t c) {
    return (c >= 0x0300 && c <= 0x036f) || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0xfe00 && c <= 0xfe0f);
}

// Tabs and line breaks inside a cell would break both layouts; they are
// written as backslash escapes (and the backslash itself doubled).
std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // Works byte by byte. Bytes of multibyte UTF-8 sequences never equal these ASCII values, so
    // they pass through unchanged. Doubling the backslash keeps a literal backslash-t in the data
    // distinct from an escaped tab.
    for (char c : s) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Uppercase digits, two per byte: {0x0f, 0xa0} gives "0x0FA0". An empty span gives "0x".
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// to_chars without a format gives the shortest text that reads back to the same double: 0.1 gives
// "0.1" and -2.0 gives "-2".
std::string realText(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Collects the cells as printed text, row by row.
struct TextSink : wire::CellSink {
    std::vector<std::vector<std::string>> rows{{}};
    void null() override { rows.back().emplace_back("NULL"); }
    void integer(std::int64_t v) override { rows.back().push_back(std::to_string(v)); }
    void real(double v) override { rows.back().push_back(realText(v)); }
    void boolean(bool v) override { rows.back().emplace_back(v ? "True" : "False"); }
    void text(std::string_view v) override { rows.back().push_back(escaped(v)); }
    void bytes(std::span<const std::uint8_t> v) override { rows.back().push_back(hex(v)); }
    void endRow() override { rows.emplace_back(); }
};

bool rightAligned(wire::ColumnType t) {
    return t == wire::ColumnType::Integer || t == wire::ColumnType::Float ||
           t == wire::ColumnType::Money;
}

// Padding is measured in display columns, not bytes. A left-aligned cell in the last column gets
// no padding, so lines carry no trailing spaces. With width 8, "NULL" becomes "    NULL" when
// right-aligned.
void appendPadded(std::string &out, const std::string &cell, std::size_t width, bool right,
                  bool last) {
    const std::size_t w = displayWidth(cell);
    const std::size_t pad = width > w ? width - w : 0;
    if (right)
        out.append(pad, ' ');
    out += cell;
    if (!right && !last)
        out.append(pad, ' ');
}

} // namespace

// The lead byte gives the sequence length: below 0x80 is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx
// is 4. A continuation byte or invalid lead (len 0), or a sequence running past the end, counts
// one column per byte. Continuation bytes after a valid lead are not checked.
std::size_t displayWidth(std::string_view s) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80         ? 1
                                : (b >> 5) == 6  ? 2
                                : (b >> 4) == 14 ? 3
                                : (b >> 3) == 30 ? 4
                                                 : 0;
        if (len == 0 || i + len > s.size()) {
            ++width, ++i; // a stray byte shows as one replacement character
            continue;
        }
        // 0x7f >> len keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07. For E5 BC A0: 0x05,
        // then 0x17c, then 0x5f20, which is in 0x4e00 to 0x9fff, so it counts 2.
        char32_t c = len == 1 ? b : b & (0x7f >> len);
        for (std::size_t k = 1; k < len; ++k)
            c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        i += len;
        width += isZeroWidth(c) ? 0 : isWide(c) ? 2 : 1;
    }
    return width;
}

// Relies on the variant's alternative order of null, bool, int64, double, string, bytes. Any index
// past 4 is read as bytes.
std::string formatValue(const wire::Value &v) {
    switch (v.index()) {
    case 0:
        return "NULL";
    case 1:
        return std::get<bool>(v) ? "True" : "False";
    case 2:
        return std::to_string(std::get<std::int64_t>(v));
    case 3:
        return realText(std::get<double>(v));
    case 4:
        return std::get<std::string>(v);
    default:
        return hex(std::get<wire::Bytes>(v));
    }
}

// Errors from opening or reading the packet are returned unchanged.
wire::Result<std::string> formatPacket(std::span<const std::uint8_t> packet, Layout layout) {
    auto reader = wire::PacketReader::open(packet);
    if (!reader)
        return reader.error();
    TextSink sink;
    if (auto ok = reader->read(sink); !ok)
        return ok.error();
    sink.rows.pop_back();
    const auto &columns = reader->columns();

    std::vector<std::string> header;
    for (const auto &c : columns)
        header.push_back(escaped(c.name));

    std::string out;
    // No columns yield an empty string, with no header or separator line.
    if (columns.empty())
        return out;
    if (layout == Layout::Tsv) {
        auto line = [&](const std::vector<std::string> &cells) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                if (i)
                    out += '\t';
                out += cells[i];
            }
            out += '\n';
        };
        line(header);
        for (const auto &row : sink.rows)
            line(row);
        return out;
    }

    // Each width is the widest of the header and every cell in that column. Indexing row[i] relies
    // on each row having one cell per column. In the test, ID gets width 4 from "1024".
    std::vector<std::size_t> widths(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        widths[i] = displayWidth(header[i]);
        for (const auto &row : sink.rows)
            widths[i] = std::max(widths[i], displayWidth(row[i]));
    }
    // Numbers line up on the right, header included, as in a grid.
    auto line = [&](const std::vector<std::string> &cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i)
                out += "  ";
            appendPadded(out, cells[i], widths[i], rightAligned(columns[i].type),
                         i + 1 == cells.size());
        }
        out += '\n';
    };
    line(header);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            out += "  ";
        // The dash line spans each column's full width, with the same two-space gaps as the cells.
        out.append(widths[i], '-');
    }
    out += '\n';
    for (const auto &row : sink.rows)
        line(row);
    return out;
}

} // namespace qmcli
