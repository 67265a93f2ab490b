/*
 * Orders UTF-8 strings by giving each character a 32-bit weight built from its GB18030 bytes. A
 * table for every BMP code point is filled once, on first use, by passing each code point through
 * iconv. Code points above the BMP are computed arithmetically, and malformed bytes get weights
 * above every real character. compareChinese strips trailing spaces, compares two ASCII bytes
 * directly with case folded, and otherwise decodes one character from each side and compares their
 * table weights. Without a GB18030 converter the table keeps its code-point fallback weights.
 */
#include "chinese_order.h"

#include <iconv.h>

#include <cstdint>
#include <vector>

namespace qm {

namespace {

// A character's GB18030 bytes as a big-endian number, padded on the right with
// zero bytes. GB18030 is a prefix code (no character's bytes begin another's),
// so comparing these numbers character by character compares the byte strings.
using Weight = std::uint32_t;

// Characters the converter could not map sort after every GB18030 weight (whose
// first byte is at most 0xFE), by code point; stray bytes after those.
constexpr Weight kUnmapped = 0xFF000000;
// Stray bytes weigh 0xFFFFFF00 plus the byte, above every kUnmapped | cp weight, which tops out at
// 0xFF00FFFF.
constexpr Weight kStrayByte = 0xFFFFFF00;

// Only A to Z are lowered; every other byte passes through unchanged.
constexpr unsigned char foldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// GB18030 maps the planes above the BMP linearly onto four-byte codes from 90 30 81 30.
Weight supplementaryWeight(std::uint32_t cp) {
    // Worked: U+10000 gives n = 0 and so bytes 90 30 81 30, weight 0x90308130; U+10001 gives
    // 0x90308131. The digits are taken in bases 10, 126 and 10 from the last byte up.
    std::uint32_t n = cp - 0x10000;
    const std::uint32_t b4 = 0x30 + n % 10;
    n /= 10;
    const std::uint32_t b3 = 0x81 + n % 126;
    n /= 126;
    const std::uint32_t b2 = 0x30 + n % 10;
    const std::uint32_t b1 = 0x90 + n / 10;
    return b1 << 24 | b2 << 16 | b3 << 8 | b4;
}

class WeightTable {
public:
    // ASCII weighs its folded byte in the top position, so 'A' and 'a' both weigh 0x61000000 and
    // sort below every multi-byte code.
    WeightTable() : m_bmp(0x10000, 0) {
        for (std::uint32_t cp = 0; cp < 0x80; ++cp)
            m_bmp[cp] = Weight(foldAscii(static_cast<unsigned char>(cp))) << 24;
        for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp)
            m_bmp[cp] = kUnmapped | cp;
        iconv_t cd = iconv_open("GB18030", "UTF-8");
        // iconv_open reports failure as (iconv_t)-1; the fallback weights set above then stay for
        // all non-ASCII code points.
        m_available = cd != reinterpret_cast<iconv_t>(-1);
        if (!m_available)
            return;
        for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
            // Surrogates have no UTF-8 form and keep their fallback weight.
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            char in[3];
            // Encodes the code point as two- or three-byte UTF-8 for iconv; for example U+4E2D
            // becomes E4 B8 AD.
            std::size_t inLen = cp < 0x800 ? 2 : 3;
            if (inLen == 2) {
                in[0] = static_cast<char>(0xC0 | cp >> 6);
                in[1] = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                in[0] = static_cast<char>(0xE0 | cp >> 12);
                in[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                in[2] = static_cast<char>(0x80 | (cp & 0x3F));
            }
            unsigned char out[8];
            char *src = in;
            char *dst = reinterpret_cast<char *>(out);
            std::size_t inLeft = inLen, outLeft = sizeof out;
            if (iconv(cd, &src, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
                // Resets the converter's state after a failed conversion so the next code point
                // starts afresh; the unmapped character keeps its fallback weight.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            const std::size_t n = sizeof out - outLeft;
            // GB18030 codes are one, two or four bytes, so any other output length leaves the
            // fallback weight in place.
            if (n == 0 || n > 4)
                continue;
            // Packs the output big-endian and pads it on the right with zeros, so two bytes D6 D0
            // give 0xD6D00000.
            Weight w = 0;
            for (std::size_t k = 0; k < 4; ++k)
                w = w << 8 | (k < n ? out[k] : 0);
            m_bmp[cp] = w;
        }
        iconv_close(cd);
    }

    bool available() const { return m_available; }

    // The weight of the character at s[i]; advances i past it.
    Weight next(std::string_view s, std::size_t &i) const {
        // Requires i < s.size().
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            return m_bmp[c];
        }
        // extra is the number of continuation bytes the lead promises; C0, C1, F5 to FF and
        // continuation bytes give 0 and end up as stray bytes.
        const int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : 0;
        std::uint32_t cp = c & (0x3F >> extra);
        // The whole sequence must fit in what is left of the input.
        bool wellFormed = extra > 0 && s.size() - i > static_cast<std::size_t>(extra);
        for (int k = 1; wellFormed && k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            wellFormed = (t & 0xC0) == 0x80;
            cp = cp << 6 | (t & 0x3F);
        }
        // Rejects overlong three- and four-byte forms, surrogates and code points above U+10FFFF;
        // only the lead byte is consumed, so the bytes after it are judged on their own.
        if (!wellFormed || (extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            ++i;
            return kStrayByte | c;
        }
        i += 1 + static_cast<std::size_t>(extra);
        return cp < 0x10000 ? m_bmp[cp] : supplementaryWeight(cp);
    }

private:
    std::vector<Weight> m_bmp;
    bool m_available = false;
};

// A function-local static is built once, on the first call, and C++ makes that first construction
// thread-safe.
const WeightTable &weights() {
    static const WeightTable table;
    return table;
}

// Only the space character counts as a trailing blank; tabs and newlines stay.
std::string_view withoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

int compareChinese(std::string_view a, std::string_view b) {
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    const WeightTable &w = weights();
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        // Fast path for two ASCII bytes; it gives the same answer as comparing their table
        // weights.
        if (x < 0x80 && y < 0x80) {
            const unsigned char fx = foldAscii(x), fy = foldAscii(y);
            if (fx != fy)
                return fx < fy ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        // An ASCII byte facing a non-ASCII character also goes through next(), whose ASCII weights
        // are below all others.
        const Weight wx = w.next(a, i);
        const Weight wy = w.next(b, j);
        if (wx != wy)
            return wx < wy ? -1 : 1;
    }
    // When one trimmed string is a prefix of the other, the longer sorts after: "ab" against "abc"
    // gives 0 - 1 = -1.
    return (i < a.size()) - (j < b.size());
}

bool chineseOrderAvailable() { return weights().available(); }

} // namespace qm
