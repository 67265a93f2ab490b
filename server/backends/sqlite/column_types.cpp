/*
 * Maps a declared SQLite column type to a packet column type. It upper-cases a copy of the text
 * and tests word fragments in a fixed order, so the first match decides; anything unmatched, an
 * empty declared type included, becomes Text.
 */
#include "column_types.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qm::sqlite {

wire::ColumnType columnTypeFromDecl(std::string_view declType) {
    std::string t(declType);
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    auto has = [&t](std::string_view word) { return t.find(word) != std::string::npos; };
    auto starts = [&t](std::string_view word) { return t.rfind(word, 0) == 0; };

    using wire::ColumnType;
    if (has("DATETIME") || has("TIMESTAMP"))
        return ColumnType::DateTime;
    if (has("DATE"))
        return ColumnType::Date;
    // Only a leading BIT or BOOL counts, so "BOOLEAN" is Boolean while a type that merely contains
    // these letters is not.
    if (starts("BIT") || starts("BOOL"))
        return ColumnType::Boolean;
    if (has("INT"))
        return ColumnType::Integer;
    if (has("MONEY") || has("DECIMAL") || has("NUMERIC"))
        return ColumnType::Money;
    // "FLOA" and "DOUB" catch FLOAT and DOUBLE together with their longer spellings, e.g. "DOUBLE
    // PRECISION".
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return ColumnType::Float;
    if (has("BLOB") || has("BINARY"))
        return ColumnType::Bytes;
    return ColumnType::Text;
}

} // namespace qm::sqlite
