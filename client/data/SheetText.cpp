/*
 * Turns spreadsheet cell numbers into the text the imports store: plain numbers, serial dates of
 * either date system, and FreeXL's date-time strings. NumberFormatKind decides from a cell's
 * format whether SerialText treats the cell's number as a date, a date and time, or a time; any
 * other number goes through NumberText.
 */
#include "data/SheetText.h"

#include <QDate>
#include <QTime>

#include <cmath>

#include "data/FormatSettings.h"

namespace {

// The largest serial both date systems hold: 9999-12-31 in the 1900 system.
constexpr double kMaxSerial = 2958466.0;

} // namespace

QString NumberText(double v)
{
    if (!std::isfinite(v))
        return {};
    // Below 2^53 every whole double is exact, so the integer form loses nothing.
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString SerialText(double serial, bool date1904, DateKind kind)
{
    if (kind == DateKind::None || !std::isfinite(serial) || serial < 0 || serial >= kMaxSerial)
        return NumberText(serial);
    // Rounding the whole serial to seconds first lets a time just short of midnight carry into the
    // next day. For example, 0.9999999 gives 86400 seconds, which is day 1 at time 00:00.
    const qint64 secs = std::llround(serial * 86400.0);
    const qint64 days = secs / 86400;
    const QTime time = QTime(0, 0).addSecs(int(secs % 86400));
    if (kind == DateKind::Time)
        return TimeToStr(time);
    QString date;
    if (date1904) {
        date = DateToStr(QDate(1904, 1, 1).addDays(days));
    } else if (days == 0) {
        // Day 0 of the 1900 system is no date: a time alone, as it reads after conversion.
        return kind == DateKind::Date ? NumberText(serial) : TimeToStr(time);
    } else if (days == 60) {
        date = QStringLiteral("1900-02-29"); // the day the 1900 system counts but never was
    } else {
        // Before the fictitious day the base is 1899-12-31, so serial 1 is 1900-01-01. After it
        // the base moves back one day, so serial 61 is 1900-03-01.
        date = DateToStr(QDate(1899, 12, days < 60 ? 31 : 30).addDays(days));
    }
    if (kind == DateKind::Date || time == QTime(0, 0))
        return date;
    return date + u' ' + TimeToStr(time);
}

DateKind NumberFormatKind(int id, const QString &code)
{
    if (code.isEmpty()) {
        if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
            return DateKind::Date;
        if (id == 22)
            return DateKind::DateTime;
        if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
            return DateKind::Time;
        return DateKind::None;
    }
    // Each flag records a letter seen outside literal text. For example, "mm:ss" sets month and
    // time and reads as a time, while "d-mmm" reads as a date.
    bool date = false, time = false, month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (c == u';')
            break; // the first section decides
        if (c == u'"') {
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // an escaped, padding or fill character
        } else if (c == u'[') {
            // Other bracketed sections, such as colours or locales, are skipped; only [h], [mm],
            // [ss] and the like mark a time.
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inside = code.mid(i + 1, end - i - 1).toLower();
            static const QStringList elapsed{"h", "hh", "m", "mm", "s", "ss"};
            if (elapsed.contains(inside))
                time = true;
            i = end;
        } else if (c == u'y' || c == u'd') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else if (c == u'm') {
            month = true;
        }
    }
    // "m" is minutes beside hours or seconds, else months.
    if (month && !time)
        date = true;
    if (date && time)
        return DateKind::DateTime;
    if (date)
        return DateKind::Date;
    return time ? DateKind::Time : DateKind::None;
}

QString FreeXlDateTimeText(const char *text)
{
    const QString s = QString::fromLatin1(text);
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    const QStringList hms = s.mid(11).split(u':');
    // Text that is not in FreeXL's shape comes back unchanged.
    if (!d.isValid() || hms.size() != 3)
        return s;
    // Example: "2020-01-01 24:00:00" gives 86400 seconds, so the day becomes 2020-01-02 at
    // midnight and the result reads "2020-01-02".
    const int secs = hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toInt();
    const QDate day = d.addDays(secs / 86400);
    const QTime time = QTime(0, 0).addSecs(secs % 86400);
    if (time == QTime(0, 0))
        return DateToStr(day);
    return DateToStr(day) + u' ' + TimeToStr(time);
}
