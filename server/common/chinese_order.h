#pragma once
// The text order of SQL Server's Chinese collation as qmserver follows it:
// trailing blanks ignored, ASCII letters without regard to case, then every
// character by its GB18030 bytes. Those bytes put ASCII (digits before
// letters) first, then the GBK double-byte block in GBK order, whose GB2312
// level-1 hanzi are in pinyin order and level-2 hanzi follow them by radical.
// PostgreSQL sorts by the same bytes (its convert_to(..., 'GB18030')), so both
// engines give one order.
//
// The weight of each character comes from the C library's GB18030 converter
// (iconv) the first time it is needed; no table is kept in the source.

#include <string_view>

namespace qm {

// Negative, zero or positive as `a` sorts before, with or after `b`. Bytes that
// are no UTF-8 sort after every character.
int compareChinese(std::string_view a, std::string_view b);

// False when the C library has no GB18030 converter; every non-ASCII
// character then sorts after ASCII by its code point.
bool chineseOrderAvailable();

} // namespace qm
