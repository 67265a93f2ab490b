/*
 * Derives pinyin initials for the first-level hanzi of GB2312 from their GBK codes. Within that
 * range the characters are ordered by pronunciation, so a character's initial is that of the last
 * start code at or below its code. pinyinInitials converts each three-byte UTF-8 character to GBK
 * and looks it up. firstLevelInitials walks the whole range through iconv to produce the
 * (character, initial) rows that init stores in xPinyin.
 */
#include "pinyin.h"

#include <iconv.h>

#include <array>
#include <memory>

#include "common/text_codec.h"

namespace qm::schema {

namespace {

constexpr unsigned kFirst = 0xB0A1;
constexpr unsigned kLast = 0xD7F9;

// First code of each initial; I, U and V begin no syllable.
struct Start {
    unsigned code;
    char initial;
};
constexpr std::array<Start, 23> kStarts{{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};

std::size_t utf8Length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

} // namespace

char initialOfGbk(unsigned char lead, unsigned char trail) {
    unsigned code = (unsigned(lead) << 8) | trail;
    // Codes outside the range and trail bytes outside A1..FE return 0, which callers read as no
    // initial.
    if (code < kFirst || code > kLast || trail < 0xA1 || trail > 0xFE)
        return 0;
    char initial = 0;
    // kStarts is ascending, so the loop keeps the last start not above the code; a code between
    // the B and C starts gets 'B'.
    for (const auto &s : kStarts)
        if (code >= s.code)
            initial = s.initial;
    return initial;
}

std::string pinyinInitials(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // The length comes from the lead byte and is clamped to what remains, so a sequence cut
        // off at the end still ends the loop.
        std::size_t len = std::min(utf8Length(static_cast<unsigned char>(utf8[i])),
                                   utf8.size() - i);
        if (len == 3) { // every hanzi of GB2312 lies in the three-byte range
            auto gbk = utf8ToGbk(utf8.substr(i, len));
            if (gbk && gbk->size() == 2)
                if (char c = initialOfGbk(static_cast<unsigned char>((*gbk)[0]),
                                          static_cast<unsigned char>((*gbk)[1])))
                    out += c;
        }
        i += len;
    }
    return out;
}

std::vector<std::pair<std::string, char>> firstLevelInitials() {
    std::vector<std::pair<std::string, char>> out;
    iconv_t raw = iconv_open("UTF-8", "GBK");
    if (raw == reinterpret_cast<iconv_t>(-1))
        return out;
    std::unique_ptr<void, IconvCloser> cd(raw);
    out.reserve(3755);
    for (unsigned code = kFirst; code <= kLast; ++code) {
        unsigned char trail = code & 0xFF;
        if (trail < 0xA1 || trail > 0xFE)
            continue;
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(trail)};
        char buf[8];
        char *src = in;
        char *dst = buf;
        size_t inLeft = 2;
        size_t outLeft = sizeof buf;
        if (iconv(raw, &src, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            // Resets iconv's shift state after a failed conversion. The character is then missing
            // from the result, and the count check in init reports it.
            iconv(raw, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        out.emplace_back(std::string(buf, dst), initialOfGbk(code >> 8, trail));
    }
    return out;
}

} // namespace qm::schema
