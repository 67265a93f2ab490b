#pragma once
// The process date and time formats: every date the program writes as text (grids, SQL
// literals) and every date it reads from text uses "yyyy-MM-dd" and "hh:nn:ss". They are
// fixed, so they are constants here rather than mutable process state; InitFormats only
// makes the rest of the process (Qt's default locale, the C numeric locale) agree with them.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace FormatSettings {

inline constexpr const char *ShortDateFormat = "yyyy-MM-dd"; // Qt notation
inline constexpr const char *LongTimeFormat = "hh:mm:ss";    // "hh:nn:ss" in the program's terms
inline constexpr char DateSeparator = '-';
inline constexpr char TimeSeparator = ':';

} // namespace FormatSettings

QString DateToStr(const QDate &d);
QString TimeToStr(const QTime &t);
// Date alone when the time part is midnight, else date + " " + time.
QString DateTimeToStr(const QDateTime &dt);

// Lenient readers in the program's formats: "2024-3-5" is a date, "2024-3-5 8:05" a date and
// time, "8:05" or "08:05:09" a time. Blanks around the text are allowed; anything else,
// including impossible dates such as the 30th of February, fails.
bool TryStrToDate(const QString &text, QDate &out);
bool TryStrToTime(const QString &text, QTime &out);
// A date alone is a date and time at midnight.
bool TryStrToDateTime(const QString &text, QDateTime &out);

// Numbers as the program shows them: up to 15 significant digits, no needless zeros,
// always "." as the decimal separator.
QString FloatToStr(double v);
