// Each function takes SQLite values as they come (text, integer, real,
// NULL) and answers NULL for a NULL argument, as SQL Server's functions do.
// Conversion failures raise an SQL error with SQL Server's wording, so a
// statement never stores or compares a value that SQL Server would refuse.

#include "sqlite_functions.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch_template.h"
#include "common/chinese_order.h"
#include "common/text_codec.h"
#include "date_time.h"
#include "lexer.h"

namespace qm::tsql {

namespace {

std::string_view textOf(sqlite3_value *v) {
    const unsigned char *p = sqlite3_value_text(v);
    return p ? std::string_view(reinterpret_cast<const char *>(p), sqlite3_value_bytes(v)) : std::string_view();
}

bool isNull(sqlite3_value *v) { return sqlite3_value_type(v) == SQLITE_NULL; }

void resultText(sqlite3_context *ctx, const std::string &s) {
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A value that does not convert; SQLITE_MISMATCH tells the backend that the
// failure is a conversion, the text is SQL Server's.
void refuseConversion(sqlite3_context *ctx, const char *message) {
    sqlite3_result_error(ctx, message, -1);
    sqlite3_result_error_code(ctx, SQLITE_MISMATCH);
}

void conversionError(sqlite3_context *ctx, std::string_view value, const char *type) {
    std::string msg = "Conversion failed when converting the value '" +
                      std::string(value.substr(0, 40)) + "' to data type " + type + ".";
    refuseConversion(ctx, msg.c_str());
}

// A value as a date: text in one of the accepted forms, or a number of days
// since 1900-01-01 as SQL Server reads an int.
std::optional<DateTime> dateOf(sqlite3_context *ctx, sqlite3_value *v) {
    int t = sqlite3_value_type(v);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        double days = sqlite3_value_double(v);
        std::int64_t whole = static_cast<std::int64_t>(std::floor(days));
        DateTime d = civilFromDays(daysFromCivil(1900, 1, 1) + whole);
        int secs = static_cast<int>(std::lround((days - whole) * 86400.0));
        d.hour = secs / 3600;
        d.minute = secs / 60 % 60;
        d.second = secs % 60;
        return d;
    }
    std::string_view s = trimBlanks(textOf(v));
    if (s.empty())
        return DateTime{};
    auto d = parseDateTime(s);
    if (!d)
        conversionError(ctx, s, "datetime");
    return d;
}

std::int64_t dayNumber(const DateTime &d) { return daysFromCivil(d.year, d.month, d.day); }

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void fnGetDate(sqlite3_context *ctx, int, sqlite3_value **) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DateTime d{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    resultText(ctx, formatDateTime(d));
}

// Boundaries crossed, not time elapsed; weeks start on Sunday whatever the
// settings, as SQL Server's DATEDIFF counts them.
void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    auto a = dateOf(ctx, argv[1]);
    if (!a)
        return;
    auto b = dateOf(ctx, argv[2]);
    if (!b)
        return;
    std::string_view part = textOf(argv[0]);
    const std::int64_t da = dayNumber(*a), db = dayNumber(*b);
    std::int64_t r = 0;
    if (part == "YEAR") {
        r = b->year - a->year;
    } else if (part == "MONTH") {
        r = (b->year - a->year) * 12LL + (b->month - a->month);
    } else if (part == "DAY") {
        r = db - da;
    } else if (part == "WEEK") {
        const std::int64_t sunday = daysFromCivil(1899, 12, 31);
        r = floorDiv(db - sunday, 7) - floorDiv(da - sunday, 7);
    } else if (part == "HOUR") {
        r = (db * 24 + b->hour) - (da * 24 + a->hour);
    } else if (part == "MINUTE") {
        r = (db * 1440 + b->hour * 60 + b->minute) - (da * 1440 + a->hour * 60 + a->minute);
    } else if (part == "SECOND") {
        r = (db * 86400 + b->hour * 3600 + b->minute * 60 + b->second) -
            (da * 86400 + a->hour * 3600 + a->minute * 60 + a->second);
    } else {
        return sqlite3_result_error(ctx, "datediff: unknown date part", -1);
    }
    if (r > INT32_MAX || r < INT32_MIN)
        return sqlite3_result_error(ctx, "The datediff function resulted in an overflow.", -1);
    sqlite3_result_int64(ctx, r);
}

// The first day of the DAY, WEEK (from Sunday) or MONTH of a date, moved by n of
// them, as 'yyyy-MM-dd': the bounds of DATEDIFF(part, x, now) = 0 as a range.
void fnDateStart(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    auto d = dateOf(ctx, argv[1]);
    if (!d)
        return;
    std::string_view part = textOf(argv[0]);
    const std::int64_t n = sqlite3_value_int64(argv[2]);
    std::int64_t day = dayNumber(*d);
    if (part == "DAY") {
        day += n;
    } else if (part == "WEEK") {
        const std::int64_t sunday = daysFromCivil(1899, 12, 31);
        day = sunday + (floorDiv(day - sunday, 7) + n) * 7;
    } else if (part == "MONTH") {
        const std::int64_t months = d->year * 12LL + (d->month - 1) + n;
        day = daysFromCivil(static_cast<int>(floorDiv(months, 12)), static_cast<int>(months - floorDiv(months, 12) * 12) + 1, 1);
    } else {
        return sqlite3_result_error(ctx, "datestart: unknown date part", -1);
    }
    resultText(ctx, formatDate(civilFromDays(day)));
}

// Months and years clamp to the end of the month (Jan 31 + 1 month = Feb 28/29).
void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    auto dt = dateOf(ctx, argv[2]);
    if (!dt)
        return;
    DateTime d = *dt;
    const std::int64_t n = static_cast<std::int64_t>(sqlite3_value_double(argv[1]));
    std::string_view part = textOf(argv[0]);
    if (part == "YEAR" || part == "MONTH") {
        std::int64_t months = d.year * 12LL + (d.month - 1) + (part == "YEAR" ? n * 12 : n);
        if (months < 12 || months >= 10000 * 12)
            return sqlite3_result_error(ctx, "Adding a value to a 'datetime' column caused an overflow.", -1);
        d.year = static_cast<int>(months / 12);
        d.month = static_cast<int>(months % 12) + 1;
        d.day = std::min(d.day, daysInMonth(d.year, d.month));
    } else {
        std::int64_t seconds = 0;
        if (part == "DAY")
            seconds = n * 86400;
        else if (part == "WEEK")
            seconds = n * 7 * 86400;
        else if (part == "HOUR")
            seconds = n * 3600;
        else if (part == "MINUTE")
            seconds = n * 60;
        else if (part == "SECOND")
            seconds = n;
        else
            return sqlite3_result_error(ctx, "dateadd: unknown date part", -1);
        std::int64_t total = dayNumber(d) * 86400 + d.hour * 3600 + d.minute * 60 + d.second + seconds;
        std::int64_t days = floorDiv(total, 86400);
        std::int64_t rest = total - days * 86400;
        DateTime moved = civilFromDays(days);
        if (moved.year < 1 || moved.year > 9999)
            return sqlite3_result_error(ctx, "Adding a value to a 'datetime' column caused an overflow.", -1);
        moved.hour = static_cast<int>(rest / 3600);
        moved.minute = static_cast<int>(rest / 60 % 60);
        moved.second = static_cast<int>(rest % 60);
        d = moved;
    }
    resultText(ctx, textOf(argv[3]) == "date" ? formatDate(d) : formatDateTime(d));
}

// Text to int: a whole number or empty (0); '12.5' and 'abc' are errors.
void fnInt(sqlite3_context *ctx, int, sqlite3_value **argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    case SQLITE_FLOAT: return sqlite3_result_int64(ctx, static_cast<std::int64_t>(sqlite3_value_double(argv[0])));
    case SQLITE_BLOB: return refuseConversion(ctx, "Conversion from varbinary to int is not supported.");
    default: break;
    }
    std::string_view s = trimBlanks(textOf(argv[0]));
    if (s.empty())
        return sqlite3_result_int64(ctx, 0);
    if (auto v = readInteger(s))
        return sqlite3_result_int64(ctx, *v);
    conversionError(ctx, s, "int");
}

void fnBit(sqlite3_context *ctx, int, sqlite3_value **argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0);
    default: break;
    }
    std::string_view s = trimBlanks(textOf(argv[0]));
    if (equalsIgnoreCase(s, "true"))
        return sqlite3_result_int(ctx, 1);
    if (equalsIgnoreCase(s, "false") || s.empty())
        return sqlite3_result_int(ctx, 0);
    if (auto v = readNumber(s))
        return sqlite3_result_int(ctx, *v != 0);
    conversionError(ctx, s, "bit");
}

void fnNum(sqlite3_context *ctx, int, sqlite3_value **argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    case SQLITE_FLOAT: return sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
    case SQLITE_BLOB: return refuseConversion(ctx, "Conversion from varbinary to a number is not supported.");
    default: break;
    }
    std::string_view s = trimBlanks(textOf(argv[0]));
    if (s.empty())
        return sqlite3_result_int64(ctx, 0);
    if (auto v = readInteger(s))
        return sqlite3_result_int64(ctx, *v);
    if (auto d = readNumber(s))
        return sqlite3_result_double(ctx, *d);
    conversionError(ctx, s, "money");
}

void dateConvert(sqlite3_context *ctx, sqlite3_value *v, bool withTime) {
    if (isNull(v))
        return sqlite3_result_null(ctx);
    auto d = dateOf(ctx, v);
    if (!d)
        return;
    resultText(ctx, withTime ? formatDateTime(*d) : formatDate(*d));
}
void fnDate(sqlite3_context *ctx, int, sqlite3_value **argv) { dateConvert(ctx, argv[0], false); }
void fnDateTime(sqlite3_context *ctx, int, sqlite3_value **argv) { dateConvert(ctx, argv[0], true); }

// Byte offset of the character at index `chars`.
std::size_t utf8Offset(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --chars;
    }
    return i;
}

// Bytes of the text in GBK: ASCII is one byte, every other character two.
std::size_t gbkLength(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += 1) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) == 0x80)
            continue;
        n += c < 0x80 ? 1 : 2;
    }
    return n;
}

std::string formatNumber(sqlite3_value *v, std::string_view kind) {
    if (sqlite3_value_type(v) == SQLITE_INTEGER && kind != "money")
        return std::to_string(sqlite3_value_int64(v));
    char buf[64];
    if (kind == "money") {
        std::snprintf(buf, sizeof buf, "%.2f", sqlite3_value_double(v));
        return buf;
    }
    if (kind == "float") {
        std::snprintf(buf, sizeof buf, "%.6g", sqlite3_value_double(v));
        return buf;
    }
    return std::string(textOf(v));
}

// CAST(x AS [n]varchar(n)) by SQL Server's rules: an int that does not fit
// gives '*' (an error for nvarchar), text is cut to n; money does not fit is
// an error. n < 0: no limit. Style 23 keeps the date of a datetime, 108 its time.
void fnVarchar(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    const std::int64_t n = sqlite3_value_int64(argv[1]);
    std::string_view kind = textOf(argv[2]);
    const bool unicode = sqlite3_value_int(argv[3]) != 0;
    const int style = sqlite3_value_int(argv[4]);
    std::string text;
    if (kind == "date" || kind == "datetime") {
        auto d = dateOf(ctx, argv[0]);
        if (!d)
            return;
        text = kind == "date" ? formatDate(*d) : formatDateTime(*d);
        if (style == 23)
            text = formatDate(*d);
        else if (style == 108)
            text = formatDateTime(*d).substr(11);
    } else if (kind == "text" || sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        text = std::string(textOf(argv[0]));
    } else if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        text = std::string(reinterpret_cast<const char *>(sqlite3_value_blob(argv[0])), sqlite3_value_bytes(argv[0]));
    } else {
        text = formatNumber(argv[0], kind);
    }
    if (n < 0)
        return resultText(ctx, text);
    const std::size_t size = unicode ? utf8Length(text) : gbkLength(text);
    if (size <= static_cast<std::size_t>(n))
        return resultText(ctx, text);
    if (kind == "int" || kind == "bit" || kind == "float") {
        if (unicode)
            return refuseConversion(ctx, "Arithmetic overflow error converting expression to data type nvarchar.");
        return resultText(ctx, "*");
    }
    if (kind == "money")
        return refuseConversion(ctx, "Arithmetic overflow error converting expression to data type varchar.");
    // Cut to n characters (nvarchar) or to what fits in n GBK bytes (varchar).
    std::size_t cut = 0, used = 0;
    while (cut < text.size()) {
        std::size_t next = utf8Offset(std::string_view(text).substr(cut), 1) + cut;
        std::size_t w = unicode ? 1 : (static_cast<unsigned char>(text[cut]) < 0x80 ? 1 : 2);
        if (used + w > static_cast<std::size_t>(n))
            break;
        used += w;
        cut = next;
    }
    resultText(ctx, text.substr(0, cut));
}

void fnMd5(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    std::string_view mode = textOf(argv[1]);
    std::array<std::uint8_t, 16> digest;
    if (mode == "bytes" || sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        const void *p = sqlite3_value_blob(argv[0]);
        int len = sqlite3_value_bytes(argv[0]);
        digest = md5(std::string_view(static_cast<const char *>(p ? p : ""), static_cast<std::size_t>(len)));
    } else if (mode == "gbk") {
        digest = hashBytesMd5(textOf(argv[0]));
    } else {
        digest = md5(utf16leOf(textOf(argv[0])));
    }
    sqlite3_result_blob(ctx, digest.data(), 16, SQLITE_TRANSIENT);
}

// ASCII letters folded to lower case; every other byte as it is.
constexpr unsigned char foldByte(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// 1-based character position of needle in haystack from `start`, 0 when
// absent; ASCII letters compare without regard to case.
void fnCharIndex(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2])))
        return sqlite3_result_null(ctx);
    std::string_view needle = textOf(argv[0]);
    std::string_view hay = textOf(argv[1]);
    std::int64_t start = argc > 2 ? sqlite3_value_int64(argv[2]) : 1;
    if (start < 1)
        start = 1;
    if (needle.empty())
        return sqlite3_result_int(ctx, 0);
    std::size_t from = utf8Offset(hay, static_cast<std::size_t>(start - 1));
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if ((static_cast<unsigned char>(hay[i]) & 0xC0) == 0x80)
            continue;
        bool match = true;
        for (std::size_t k = 0; k < needle.size() && match; ++k)
            match = foldByte(static_cast<unsigned char>(hay[i + k])) ==
                    foldByte(static_cast<unsigned char>(needle[k]));
        if (match)
            return sqlite3_result_int64(ctx, static_cast<std::int64_t>(utf8Length(hay.substr(0, i))) + 1);
    }
    sqlite3_result_int(ctx, 0);
}

// LEN ignores trailing blanks.
void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]))
        return sqlite3_result_null(ctx);
    std::string_view s = textOf(argv[0]);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(utf8Length(s)));
}

// SUBSTRING(s, start, length): the characters at positions start ..
// start+length-1 that exist; positions before 1 count but hold nothing.
void substringOf(sqlite3_context *ctx, std::string_view s, std::int64_t start, std::int64_t length) {
    if (length < 0)
        return sqlite3_result_error(ctx, "Invalid length parameter passed to the substring function.", -1);
    std::int64_t first = std::max<std::int64_t>(start, 1);
    std::int64_t last = start + length; // exclusive
    const std::int64_t total = static_cast<std::int64_t>(utf8Length(s));
    last = std::min(last, total + 1);
    if (last <= first)
        return resultText(ctx, "");
    std::size_t b = utf8Offset(s, static_cast<std::size_t>(first - 1));
    std::size_t e = utf8Offset(s, static_cast<std::size_t>(last - 1));
    resultText(ctx, std::string(s.substr(b, e - b)));
}

void fnSubstring(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2]))
        return sqlite3_result_null(ctx);
    substringOf(ctx, textOf(argv[0]), sqlite3_value_int64(argv[1]), sqlite3_value_int64(argv[2]));
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    substringOf(ctx, textOf(argv[0]), 1, sqlite3_value_int64(argv[1]));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    std::string_view s = textOf(argv[0]);
    std::int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_error(ctx, "Invalid length parameter passed to the right function.", -1);
    std::int64_t total = static_cast<std::int64_t>(utf8Length(s));
    substringOf(ctx, s, std::max<std::int64_t>(total - n + 1, 1), std::min(n, total));
}

// ROUND keeps the argument's type; a negative length rounds left of the point.
void fnRound(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    const int digits = sqlite3_value_int(argv[1]);
    const double scale = std::pow(10.0, digits);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        if (digits >= 0)
            return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        double v = std::round(static_cast<double>(sqlite3_value_int64(argv[0])) * scale) / scale;
        return sqlite3_result_int64(ctx, static_cast<std::int64_t>(v));
    }
    double x = sqlite3_value_double(argv[0]);
    sqlite3_result_double(ctx, std::round(x * scale) / scale);
}

void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[1]))
        return sqlite3_result_null(ctx);
    auto d = dateOf(ctx, argv[1]);
    if (!d)
        return;
    std::string_view part = textOf(argv[0]);
    sqlite3_result_int(ctx, part == "YEAR" ? d->year : part == "MONTH" ? d->month : d->day);
}

// ---- LIKE ------------------------------------------------------------------
//
// tsql_like(pattern, value) runs once per row, and the pattern is a bound parameter that stays
// the same for the whole statement. So the pattern is compiled once into a LikeMatcher kept as
// SQLite auxiliary data, and a row costs only a walk over the value's bytes: no decoding into
// a buffer, no allocation.
//
// Characters compare after folding ASCII letters to lower case; other letters compare as they
// are. A byte that starts no well-formed UTF-8 sequence is a character of its own (kStrayByte
// plus the byte), equal only to the same stray byte. With that rule a well-formed literal
// occurs in a value's bytes exactly where it occurs in its characters, which is what lets the
// literal shapes below search bytes.

constexpr std::uint32_t kStrayByte = 0x110000;

// The multi-byte or stray character at s[i]; advances i past it. The second byte's bounds rule
// out overlong forms, surrogates and code points beyond U+10FFFF.
std::uint32_t nextMultiByte(const unsigned char *s, std::size_t n, std::size_t &i) {
    const unsigned c = s[i];
    int extra = 0;
    std::uint32_t cp = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    }
    bool wellFormed =
        extra > 0 && n - i > static_cast<std::size_t>(extra) && s[i + 1] >= lo && s[i + 1] <= hi;
    for (int k = 1; wellFormed && k <= extra; ++k) {
        wellFormed = (s[i + k] & 0xC0) == 0x80;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!wellFormed) {
        ++i;
        return kStrayByte + c;
    }
    i += 1 + static_cast<std::size_t>(extra);
    return cp;
}

// The folded character at s[i] (i < n); advances i past it.
inline std::uint32_t nextChar(const unsigned char *s, std::size_t n, std::size_t &i) {
    if (s[i] < 0x80)
        return foldByte(s[i++]);
    return nextMultiByte(s, n, i);
}

void appendUtf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A compiled LIKE pattern: '%' any run, '_' any one character, [set], [^set] and [a-z] ranges;
// everything else literal. An unclosed '[' makes the pattern match nothing.
class LikeMatcher {
public:
    explicit LikeMatcher(std::string_view pattern) {
        if (!compile(pattern))
            m_shape = Shape::Never;
        else
            chooseShape();
    }

    bool matches(std::string_view value) {
        const auto *s = reinterpret_cast<const unsigned char *>(value.data());
        const std::size_t n = value.size(), k = m_needle.size();
        switch (m_shape) {
        case Shape::Never:
            return false;
        case Shape::All:
            return true;
        case Shape::Exact:
            return n == k && equalsNeedle(s);
        case Shape::Prefix:
            return n >= k && equalsNeedle(s);
        case Shape::Suffix:
            return n >= k && equalsNeedle(s + (n - k));
        case Shape::Contains:
            return contains(s, n);
        case Shape::General:
            break;
        }
        return matchTokens(s, n);
    }

private:
    struct Token {
        enum Kind : std::uint8_t { Char, One, Set, Any } kind;
        std::uint32_t value = 0; // Char: the folded character; Set: index into m_sets
    };
    struct CharSet {
        bool negate = false;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;

        bool contains(std::uint32_t c) const {
            bool in = false;
            for (auto [lo, hi] : ranges)
                in = in || (c >= lo && c <= hi);
            return in != negate;
        }
    };
    // Literal shapes search the folded needle in the value's bytes; General walks the tokens.
    enum class Shape { Never, All, Exact, Prefix, Suffix, Contains, General };

    // Tokens of the pattern; false for an unclosed '['.
    bool compile(std::string_view pattern) {
        std::vector<std::uint32_t> p;
        const auto *s = reinterpret_cast<const unsigned char *>(pattern.data());
        for (std::size_t i = 0; i < pattern.size();)
            p.push_back(nextChar(s, pattern.size(), i));
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '%') {
                if (m_tokens.empty() || m_tokens.back().kind != Token::Any)
                    m_tokens.push_back({Token::Any});
            } else if (p[i] == '_') {
                m_tokens.push_back({Token::One});
            } else if (p[i] == '[') {
                // ']' right after '[' or '[^' is a member, not the end.
                std::size_t j = i + 1;
                CharSet set;
                if (j < p.size() && p[j] == '^') {
                    set.negate = true;
                    ++j;
                }
                bool closed = false;
                for (bool first = true; j < p.size(); first = false) {
                    if (p[j] == ']' && !first) {
                        closed = true;
                        break;
                    }
                    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                        set.ranges.emplace_back(p[j], p[j + 2]);
                        j += 3;
                    } else {
                        set.ranges.emplace_back(p[j], p[j]);
                        ++j;
                    }
                }
                if (!closed)
                    return false;
                m_tokens.push_back({Token::Set, static_cast<std::uint32_t>(m_sets.size())});
                m_sets.push_back(std::move(set));
                i = j;
            } else {
                m_tokens.push_back({Token::Char, p[i]});
            }
        }
        return true;
    }

    // A literal between optional leading and trailing '%' becomes a byte needle, unless it holds
    // a stray byte (bytes and characters then no longer line up).
    void chooseShape() {
        std::size_t first = 0, last = m_tokens.size();
        const bool lead = last > 0 && m_tokens.front().kind == Token::Any;
        if (lead && last == 1) {
            m_shape = Shape::All;
            return;
        }
        const bool trail = last > 1 && m_tokens.back().kind == Token::Any;
        first += lead;
        last -= trail;
        for (std::size_t i = first; i < last; ++i) {
            if (m_tokens[i].kind != Token::Char || m_tokens[i].value >= kStrayByte) {
                m_shape = Shape::General;
                m_needle.clear();
                return;
            }
            appendUtf8(m_needle, m_tokens[i].value);
        }
        m_shape = lead && trail ? Shape::Contains
                  : lead        ? Shape::Suffix
                  : trail       ? Shape::Prefix
                                : Shape::Exact;
        for (char c : m_needle)
            m_needleHasLetters = m_needleHasLetters || (c >= 'a' && c <= 'z');
    }

    // The needle against as many bytes at s, folding the value's ASCII letters.
    bool equalsNeedle(const unsigned char *s) const {
        if (m_needle.empty())
            return true;
        if (!m_needleHasLetters)
            return std::memcmp(s, m_needle.data(), m_needle.size()) == 0;
        for (std::size_t i = 0; i < m_needle.size(); ++i) {
            if (foldByte(s[i]) != static_cast<unsigned char>(m_needle[i]))
                return false;
        }
        return true;
    }

    // A needle without letters folds to itself, and no other byte folds to one of its bytes,
    // so it is searched in the value as it stands; otherwise in a folded copy of the value.
    bool contains(const unsigned char *s, std::size_t n) {
        if (n < m_needle.size())
            return false;
        const void *hay = s;
        if (m_needleHasLetters) {
            if (m_folded.size() < n)
                m_folded.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                m_folded[i] = static_cast<char>(foldByte(s[i]));
            hay = m_folded.data();
        }
        return memmem(hay, n, m_needle.data(), m_needle.size()) != nullptr;
    }

    bool tokenMatches(const Token &t, std::uint32_t c) const {
        switch (t.kind) {
        case Token::Char:
            return t.value == c;
        case Token::One:
            return true;
        case Token::Set:
            return m_sets[t.value].contains(c);
        case Token::Any:
            break;
        }
        return false;
    }

    // Greedy match that backtracks only to the last '%': enough because every other token
    // consumes exactly one character. Positions are byte offsets into the value.
    bool matchTokens(const unsigned char *s, std::size_t n) const {
        const std::size_t count = m_tokens.size();
        std::size_t v = 0, p = 0, starP = SIZE_MAX, starV = 0;
        while (v < n) {
            if (p < count && m_tokens[p].kind == Token::Any) {
                starP = p++;
                starV = v;
                continue;
            }
            std::size_t next = v;
            if (p < count && tokenMatches(m_tokens[p], nextChar(s, n, next))) {
                ++p;
                v = next;
                continue;
            }
            if (starP == SIZE_MAX)
                return false;
            // Retry one character further on; when the failure was at the retry point itself,
            // the character just read is the one to step over.
            p = starP + 1;
            if (v == starV && next != v)
                starV = next;
            else
                nextChar(s, n, starV);
            v = starV;
        }
        while (p < count && m_tokens[p].kind == Token::Any)
            ++p;
        return p == count;
    }

    std::vector<Token> m_tokens;
    std::vector<CharSet> m_sets;
    Shape m_shape = Shape::General;
    std::string m_needle; // folded UTF-8 of the literal shapes
    bool m_needleHasLetters = false;
    std::string m_folded; // scratch for Contains; grows to the longest value seen
};

void deleteMatcher(void *p) {
    delete static_cast<LikeMatcher *>(p);
}

// SQL Server's LIKE; trailing blanks of the value count, as they do there.
void fnLike(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (isNull(argv[0]) || isNull(argv[1]))
        return sqlite3_result_null(ctx);
    // SQLite keeps the auxiliary data only while the pattern argument stays the same: a
    // constant or bound parameter keeps one matcher for the statement's run, a pattern that
    // changes per row is compiled per row.
    if (auto *cached = static_cast<LikeMatcher *>(sqlite3_get_auxdata(ctx, 0)))
        return sqlite3_result_int(ctx, cached->matches(textOf(argv[1])));
    try {
        auto fresh = std::make_unique<LikeMatcher>(textOf(argv[0]));
        sqlite3_result_int(ctx, fresh->matches(textOf(argv[1])));
        // Last: SQLite may run the destructor before sqlite3_set_auxdata returns.
        sqlite3_set_auxdata(ctx, 0, fresh.release(), deleteMatcher);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(ctx);
    }
}

int collateChinese(void *, int aSize, const void *a, int bSize, const void *b) {
    return compareChinese(std::string_view(static_cast<const char *>(a), static_cast<std::size_t>(aSize)),
                          std::string_view(static_cast<const char *>(b), static_cast<std::size_t>(bSize)));
}

} // namespace

void registerSqliteFunctions(sqlite3 *db) {
    sqlite3_create_collation_v2(db, kChineseCollation, SQLITE_UTF8, nullptr, collateChinese, nullptr);
    struct Fn {
        const char *name;
        int args;
        void (*fn)(sqlite3_context *, int, sqlite3_value **);
        bool deterministic;
    };
    static constexpr Fn functions[] = {
        {"tsql_getdate", 0, fnGetDate, false},  {"tsql_datediff", 3, fnDateDiff, true},
        {"tsql_dateadd", 4, fnDateAdd, true},   {"tsql_int", 1, fnInt, true},
        {"tsql_bit", 1, fnBit, true},           {"tsql_num", 1, fnNum, true},
        {"tsql_date", 1, fnDate, true},         {"tsql_datetime", 1, fnDateTime, true},
        {"tsql_varchar", 5, fnVarchar, true},   {"tsql_md5", 2, fnMd5, true},
        {"tsql_charindex", 2, fnCharIndex, true}, {"tsql_charindex", 3, fnCharIndex, true},
        {"tsql_len", 1, fnLen, true},           {"tsql_substring", 3, fnSubstring, true},
        {"tsql_left", 2, fnLeft, true},         {"tsql_right", 2, fnRight, true},
        {"tsql_round", 2, fnRound, true},       {"tsql_datepart", 2, fnDatePart, true},
        {"tsql_datestart", 3, fnDateStart, true},
        {"tsql_like", 2, fnLike, true},
    };
    for (const Fn &f : functions) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
    }
}

} // namespace qm::tsql
