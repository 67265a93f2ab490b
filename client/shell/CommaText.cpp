#include "CommaText.h"

namespace {

bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

// A quoted item from Text[pos] (the opening quote) up to its closing quote; pos ends
// behind it. An unclosed quote takes the rest of the text.
QString quotedItem(const QString &Text, qsizetype &pos) {
    QString item;
    ++pos;
    while (pos < Text.size()) {
        const QChar c = Text[pos++];
        if (c != u'"') {
            item += c;
        } else if (pos < Text.size() && Text[pos] == u'"') {
            item += u'"';
            ++pos;
        } else {
            break;
        }
    }
    return item;
}

} // namespace

QStringList CommaTextToList(const QString &Text) {
    QStringList items;
    qsizetype pos = 0;
    const qsizetype n = Text.size();
    auto skipBlanks = [&] {
        while (pos < n && isBlank(Text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < n) {
        if (Text[pos] == u'"') {
            items << quotedItem(Text, pos);
        } else {
            const qsizetype start = pos;
            while (pos < n && !isBlank(Text[pos]) && Text[pos] != u',')
                ++pos;
            items << Text.mid(start, pos - start);
        }
        skipBlanks();
        if (pos < n && Text[pos] == u',') {
            // A comma at the very end still closes an (empty) item.
            if (pos + 1 == n)
                items << QString();
            ++pos;
            skipBlanks();
        }
    }
    return items;
}
