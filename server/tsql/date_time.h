#pragma once
// Calendar arithmetic shared by literal conversion and the SQLite functions.
// Dates travel as text: 'yyyy-MM-dd' and 'yyyy-MM-dd hh:mm:ss'.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::tsql {

struct DateTime {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

// Reads 'yyyy-MM-dd', 'yyyy/MM/dd', 'yyyyMMdd', each optionally followed by
// ' ' or 'T' and 'hh:mm[:ss[.fff]]', and a time alone (on 1900-01-01).
// Fractions are dropped (storage keeps whole seconds). nullopt for anything
// else or an impossible date.
std::optional<DateTime> parseDateTime(std::string_view text);

std::string formatDate(const DateTime &d);     // yyyy-MM-dd
std::string formatDateTime(const DateTime &d); // yyyy-MM-dd hh:mm:ss

// Days since 1970-01-01 (may be negative) and back.
std::int64_t daysFromCivil(int y, int m, int d);
DateTime civilFromDays(std::int64_t days);
int daysInMonth(int year, int month);

} // namespace qm::tsql
