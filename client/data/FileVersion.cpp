#include "data/FileVersion.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Built at run time so that the reader's own code never contains the whole tag: an executable
// that links this file without a version record must not seem to have one.
QByteArray tag()
{
    QByteArray t("\x01");
    t += "CRMFILE";
    t += "VERSION";
    t += '\x02';
    return t;
}

} // namespace

QByteArray FileVersionRecord(const QString &version)
{
    return tag() + version.toLatin1() + '\0';
}

QString GetFileVersionStr(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray t = tag();
    static const QRegularExpression four(QStringLiteral("^(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})\\.(\\d{1,5})$"));
    // Read in overlapping chunks: the record may straddle a chunk boundary.
    constexpr qint64 kChunk = 1 << 20;
    constexpr int kTail = 64;
    QByteArray carry;
    while (!f.atEnd()) {
        QByteArray buf = carry + f.read(kChunk);
        for (qsizetype at = buf.indexOf(t); at >= 0; at = buf.indexOf(t, at + 1)) {
            qsizetype start = at + t.size();
            qsizetype end = buf.indexOf('\0', start);
            if (end < 0)
                break; // incomplete at the chunk end: the carry brings it back
            const QString v = QString::fromLatin1(buf.mid(start, end - start));
            auto m = four.match(v);
            if (!m.hasMatch())
                continue;
            for (int i = 1; i <= 4; ++i)
                if (m.captured(i).toInt() > 65535)
                    return {};
            return QStringLiteral("%1.%2.%3.%4")
                .arg(m.captured(1).toInt())
                .arg(m.captured(2).toInt())
                .arg(m.captured(3).toInt())
                .arg(m.captured(4).toInt());
        }
        carry = buf.right(kTail);
    }
    return {};
}
