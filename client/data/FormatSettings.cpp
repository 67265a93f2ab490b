/*
 * Formats dates, times and numbers in the fixed program formats, and reads dates and times back
 * through small scanners. readNumber, readDate and readTime advance a shared position through the
 * text. Each TryStrTo reader trims the text, scans it, and then requires the position to reach the
 * end, so trailing text fails. The out parameter is assigned only on success.
 */
#include "data/FormatSettings.h"

#include <cmath>

namespace {

// Reads up to maxDigits decimal digits at pos; false when there is none.
bool readNumber(const QString &s, int &pos, int maxDigits, int &out)
{
    int start = pos;
    out = 0;
    // The unicode() < 128 test keeps digits of other scripts out, which isDigit alone would
    // accept. With maxDigits 4, "20245-1-1" reads 2024, then fails because '5' is not the
    // separator.
    while (pos < s.size() && pos - start < maxDigits && s[pos].isDigit() && s[pos].unicode() < 128) {
        out = out * 10 + (s[pos].unicode() - '0');
        ++pos;
    }
    return pos > start;
}

bool readDate(const QString &s, int &pos, QDate &out)
{
    int y, m, d;
    if (!readNumber(s, pos, 4, y) || pos >= s.size() || s[pos] != FormatSettings::DateSeparator)
        return false;
    ++pos;
    if (!readNumber(s, pos, 2, m) || pos >= s.size() || s[pos] != FormatSettings::DateSeparator)
        return false;
    ++pos;
    if (!readNumber(s, pos, 2, d))
        return false;
    // QDate rejects impossible dates: 2023-2-30 fails here even though every field scanned.
    QDate date(y, m, d);
    if (!date.isValid())
        return false;
    out = date;
    return true;
}

bool readTime(const QString &s, int &pos, QTime &out)
{
    // Seconds and milliseconds default to zero, so "8:05" reads as 08:05:00.000.
    int h, m = 0, sec = 0, ms = 0;
    if (!readNumber(s, pos, 2, h) || pos >= s.size() || s[pos] != FormatSettings::TimeSeparator)
        return false;
    ++pos;
    if (!readNumber(s, pos, 2, m))
        return false;
    if (pos < s.size() && s[pos] == FormatSettings::TimeSeparator) {
        ++pos;
        if (!readNumber(s, pos, 2, sec))
            return false;
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            int start = pos;
            if (!readNumber(s, pos, 3, ms))
                return false;
            // The fraction is scaled to milliseconds: ".5" gives 500, ".05" gives 50.
            for (int digits = pos - start; digits < 3; ++digits)
                ms *= 10;
        }
    }
    QTime t(h, m, sec, ms);
    if (!t.isValid())
        return false;
    out = t;
    return true;
}

} // namespace

QString DateToStr(const QDate &d)
{
    return d.toString(QLatin1String(FormatSettings::ShortDateFormat));
}

QString TimeToStr(const QTime &t)
{
    return t.toString(QLatin1String(FormatSettings::LongTimeFormat));
}

QString DateTimeToStr(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    const QTime t = dt.time();
    // Only an exact midnight, milliseconds included, drops the time part.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0)
        return DateToStr(dt.date());
    return DateToStr(dt.date()) + ' ' + TimeToStr(t);
}

bool TryStrToDate(const QString &text, QDate &out)
{
    const QString s = text.trimmed();
    int pos = 0;
    QDate d;
    if (!readDate(s, pos, d) || pos != s.size())
        return false;
    out = d;
    return true;
}

bool TryStrToTime(const QString &text, QTime &out)
{
    const QString s = text.trimmed();
    int pos = 0;
    QTime t;
    if (!readTime(s, pos, t) || pos != s.size())
        return false;
    out = t;
    return true;
}

bool TryStrToDateTime(const QString &text, QDateTime &out)
{
    const QString s = text.trimmed();
    int pos = 0;
    QDate d;
    if (!readDate(s, pos, d))
        return false;
    QTime t(0, 0);
    if (pos < s.size()) {
        // The date and time may be separated by any run of blanks or 'T', such as "2024-3-5T8:05".
        if (s[pos] != ' ' && s[pos] != 'T')
            return false;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T'))
            ++pos;
        if (!readTime(s, pos, t) || pos != s.size())
            return false;
    }
    out = QDateTime(d, t);
    return true;
}

QString FloatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Without this check, -0 would print as "-0".
    if (v == 0)
        return QStringLiteral("0"); // also for -0
    // With 15 significant digits, 0.1+0.2 prints as "0.3" rather than showing the binary rounding.
    return QString::number(v, 'g', 15);
}
