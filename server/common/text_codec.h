#pragma once
// Code-page conversion and digests shared by the translator's HashBytes and
// the procedures that check passwords.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The single-byte code-page (GBK, code page 936) form of UTF-8 text, as SQL
// Server stores a varchar under a Chinese collation. ASCII is unchanged.
// nullopt when the text is not valid UTF-8 or holds a character GBK lacks.
std::optional<std::string> utf8ToGbk(std::string_view utf8);

std::array<std::uint8_t, 16> md5(std::string_view bytes);

// HashBytes('md5', text) of a varchar literal: the MD5 of the GBK bytes.
// Characters outside GBK become '?', as SQL Server's conversion does.
std::array<std::uint8_t, 16> hashBytesMd5(std::string_view utf8);

} // namespace qm
