#pragma once
// Pinyin initials of Chinese names, for the contact search by initials.
//
// The 3,755 first-level hanzi of GB2312 (GBK B0A1..D7F9) are ordered by
// pinyin, so the code alone gives the initial. Second-level hanzi are ordered
// by radical and get none, nor does any other character.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::schema {

// 'A'..'Z' for a first-level hanzi given by its two GBK bytes; 0 otherwise.
char initialOfGbk(unsigned char lead, unsigned char trail);

// The initials of the first-level hanzi of a UTF-8 text, in order ("张三" ->
// "ZS"); other characters are skipped.
std::string pinyinInitials(std::string_view utf8);

// Every first-level hanzi as UTF-8 with its initial, in GB2312 order.
std::vector<std::pair<std::string, char>> firstLevelInitials();

} // namespace qm::schema
