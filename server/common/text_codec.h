#pragma once
// Code-page conversion and digests shared by the translator's HashBytes and
// the procedures that check passwords.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The single-byte code-page (GBK, code page 936) form of UTF-8 text, as SQL
// Server stores a varchar under a Chinese collation. ASCII is unchanged.
// nullopt when the text is not valid UTF-8 or holds a character GBK lacks.
std::optional<std::string> utf8ToGbk(std::string_view utf8);

// Characters of UTF-8 text (bytes that do not continue a character).
inline std::size_t utf8Length(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Bytes of the UTF-8 character that starts with `lead` (1 for a stray byte).
inline std::size_t utf8CharBytes(unsigned char lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

std::array<std::uint8_t, 16> md5(std::string_view bytes);

// HashBytes('md5', text) of a varchar literal: the MD5 of the GBK bytes.
// Characters outside GBK become '?', as SQL Server's conversion does.
std::array<std::uint8_t, 16> hashBytesMd5(std::string_view utf8);

} // namespace qm
