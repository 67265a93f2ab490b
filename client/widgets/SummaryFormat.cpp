// The picture-format subset the grids use. A picture has one numeric part
// (the first run of 0 # . ,) with literal text before and after it.

#include "SummaryFormat.h"

#include <QRegularExpression>

#include <cmath>

namespace {

bool isPictureChar(QChar c)
{
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

QString groupThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString FormatFloat(const QString &format, double value)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15);

    // Split into literal prefix, picture and literal suffix; quoted text is
    // literal even when it holds picture characters.
    QString prefix, picture, suffix;
    bool inQuote = false;
    int part = 0; // 0 prefix, 1 picture, 2 suffix
    for (QChar c : format) {
        if (c == u'"' || c == u'\'') {
            inQuote = !inQuote;
            if (part == 1)
                part = 2;
            continue;
        }
        if (!inQuote && part < 2 && isPictureChar(c)) {
            part = 1;
            picture += c;
            continue;
        }
        if (part == 1)
            part = 2;
        (part == 0 ? prefix : suffix) += c;
    }
    if (picture.isEmpty())
        return prefix + suffix;

    const bool thousands = picture.contains(u',');
    picture.remove(u',');
    const qsizetype dot = picture.indexOf(u'.');
    const QString intPic = dot < 0 ? picture : picture.left(dot);
    const QString fracPic = dot < 0 ? QString() : picture.mid(dot + 1);
    const int minInt = int(intPic.count(u'0'));
    const int maxFrac = int(fracPic.size());
    // Trailing '#' digits may drop; digits up to the last '0' always show.
    const int minFrac = int(fracPic.lastIndexOf(u'0') + 1);

    const bool negative = std::signbit(value) && value != 0;
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString intPart = digits, fracPart;
    if (maxFrac > 0) {
        intPart = digits.left(digits.indexOf(u'.'));
        fracPart = digits.mid(digits.indexOf(u'.') + 1);
        while (fracPart.size() > minFrac && fracPart.endsWith(u'0'))
            fracPart.chop(1);
    }
    // A zero integer part is shown only as far as the picture asks for it.
    if (intPart == QLatin1String("0"))
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(u'0');
    if (thousands)
        intPart = groupThousands(intPart);

    QString number = intPart;
    if (!fracPart.isEmpty())
        number += u'.' + fracPart;
    if (negative && (number.contains(QRegularExpression(QStringLiteral("[1-9]")))))
        number.prepend(u'-');
    return prefix + number + suffix;
}
