/*
 * Parses SQL Server style date and time text into DateTime, formats it back as zero-padded text,
 * and converts between civil dates and a count of days from 1970-01-01. parseDateTime trims spaces
 * and picks one form: a time alone, yyyyMMdd, or a separated date. It then checks the day against
 * daysInMonth and reads an optional time. readInt and readTime advance a shared position, which
 * must reach the end of the text for a parse to succeed.
 */
#include "date_time.h"

#include <cstdio>

namespace qm::tsql {

namespace {

// Reads 1..maxDigits digits at p; advances p.
bool readInt(std::string_view s, std::size_t &p, int minDigits, int maxDigits, int &out) {
    int n = 0;
    int value = 0;
    while (p < s.size() && n < maxDigits && s[p] >= '0' && s[p] <= '9') {
        value = value * 10 + (s[p] - '0');
        ++p;
        ++n;
    }
    out = value;
    // Succeeds with at least minDigits digits. Reading stops after maxDigits, so "12345" read with
    // a maximum of 4 leaves p at the 5 for the caller to reject.
    return n >= minDigits;
}

std::string_view trim(std::string_view s) {
    // Only spaces are trimmed here, not tabs.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// hh:mm[:ss[.fff]] at p up to the end of s; fractions are dropped.
bool readTime(std::string_view s, std::size_t &p, DateTime &d) {
    if (!readInt(s, p, 1, 2, d.hour) || p >= s.size() || s[p++] != ':')
        return false;
    if (!readInt(s, p, 1, 2, d.minute))
        return false;
    if (p < s.size() && s[p] == ':') {
        ++p;
        if (!readInt(s, p, 1, 2, d.second))
            return false;
        if (p < s.size() && s[p] == '.') {
            ++p;
            int frac = 0;
            // Fraction digits are read only to be skipped; more than nine leave p short of the
            // end, and the check below fails.
            if (!readInt(s, p, 1, 9, frac))
                return false;
        }
    }
    // Ranges are checked only after the whole text is consumed, so '24:00' and '12:60' fail.
    return p == s.size() && d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

} // namespace

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year and 1900 is not. month must lie in 1..12 to index the
    // table.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::optional<DateTime> parseDateTime(std::string_view text) {
    std::string_view s = trim(text);
    DateTime d;
    std::size_t p = 0;
    // A time alone is that time on 1900-01-01, the day SQL Server gives it.
    if (std::size_t colon = s.find_first_not_of("0123456789");
        colon >= 1 && colon <= 2 && colon < s.size() && s[colon] == ':') {
        // Reached when the first non-digit is a ':' after one or two digits, as in '9:30'; the
        // date keeps DateTime's default.
        if (!readTime(s, p, d))
            return std::nullopt;
        return d;
    }
    // Eight leading digits that end the text or are followed by a blank or 'T' take the compact
    // form. The digits are already known, so these reads cannot fail.
    if (s.size() >= 8 && s.find_first_not_of("0123456789") >= 8 && (s.size() == 8 || s[8] == ' ' || s[8] == 'T')) {
        // yyyyMMdd
        readInt(s, p, 4, 4, d.year);
        readInt(s, p, 2, 2, d.month);
        readInt(s, p, 2, 2, d.day);
    } else {
        if (!readInt(s, p, 4, 4, d.year))
            return std::nullopt;
        if (p >= s.size() || (s[p] != '-' && s[p] != '/'))
            return std::nullopt;
        // The separator after the year must recur after the month, so 'yyyy-MM/dd' fails.
        char sep = s[p++];
        if (!readInt(s, p, 1, 2, d.month) || p >= s.size() || s[p++] != sep)
            return std::nullopt;
        if (!readInt(s, p, 1, 2, d.day))
            return std::nullopt;
    }
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month))
        return std::nullopt;
    if (p == s.size())
        return d;
    if (s[p] != ' ' && s[p] != 'T')
        return std::nullopt;
    // Any run of blanks and 'T's between the date and the time is skipped.
    while (p < s.size() && (s[p] == ' ' || s[p] == 'T'))
        ++p;
    if (!readTime(s, p, d))
        return std::nullopt;
    return d;
}

std::string formatDate(const DateTime &d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::string formatDateTime(const DateTime &d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second);
    return buf;
}

// Howard Hinnant's civil-calendar algorithms.
std::int64_t daysFromCivil(int y, int m, int d) {
    // The year is counted from March so that a leap day ends it. Tracing 1970-01-01: y becomes
    // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097+135080-719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateTime civilFromDays(std::int64_t z) {
    // Undoes daysFromCivil's final offset, so day 0 comes back as 1970-01-01.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    DateTime out;
    // Months 1 and 2 belong to the March-based year before, hence the added one.
    out.year = static_cast<int>(y + (m <= 2));
    out.month = static_cast<int>(m);
    out.day = static_cast<int>(d);
    return out;
}

} // namespace qm::tsql
