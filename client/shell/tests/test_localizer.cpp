// DevChs.sys beside the program is taken as a Qt translation file for Qt's own texts. The
// file is written here in Qt's compiled translation format (one message), so the test needs
// no translation tools.
#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

#include "ShellTestSupport.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmMain.h"

namespace {

// Computes the ELF hash of the bytes. Each byte is added after a 4-bit left shift, and any bits
// that reach the top nibble are folded back into bits 4 to 7 and then cleared, so the result stays
// below 2^28. A zero result is returned as 1.
quint32 elfHash(const QByteArray &text) {
    quint32 h = 0;
    for (const char ch : text) {
        h = (h << 4) + quint8(ch);
        if (const quint32 g = h & 0xf0000000u) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h ? h : 1;
}

// Appends v as four big-endian bytes; for example, 258 becomes 00 00 01 02.
void put32(QByteArray &out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// Writes a record as one tag byte, a four-byte big-endian length and then the bytes, so a two-byte
// payload takes seven bytes in all.
void putTagged(QByteArray &out, char tag, const QByteArray &bytes) {
    out.append(tag);
    put32(out, quint32(bytes.size()));
    out.append(bytes);
}

// A compiled translation with one message: context / source -> translation.
QByteArray CompiledTranslation(const QByteArray &context, const QByteArray &source,
                               const QString &translation) {
    // The translation is stored as big-endian UTF-16, with the high byte of each code unit first.
    QByteArray utf16;
    for (const QChar c : translation) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xff));
    }
    QByteArray message;
    putTagged(message, 0x03, utf16);   // translation
    putTagged(message, 0x06, source);  // source text
    putTagged(message, 0x07, context); // context
    message.append(char(0x01));        // end

    QByteArray hashes;
    // The lookup entry pairs the hash of the source text with the offset of its message. The
    // offset is 0 because the message block holds only this one message.
    put32(hashes, elfHash(source));
    put32(hashes, 0); // offset of the message

    static const unsigned char magic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                            0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    // The file is the fixed 16-byte header, then the hash block, then the message block.
    QByteArray qm(reinterpret_cast<const char *>(magic), 16);
    putTagged(qm, 0x42, hashes);
    putTagged(qm, 0x69, message);
    return qm;
}

QString cancelText() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

struct LocalizerCase {
    const char *name;
    QByteArray file; // empty: no file
    QString cancel;
};

void PrintTo(const LocalizerCase &c, std::ostream *os) {
    *os << c.name;
}

class Localizer : public ::testing::TestWithParam<LocalizerCase> {};

TEST_P(Localizer, TranslatesQtTextsWhileTheWindowLives) {
    QTemporaryDir dir(QStringLiteral(CRM_TEST_TMP "/localizer-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    if (!GetParam().file.isEmpty()) {
        QFile f(dir.filePath(QStringLiteral("DevChs.sys")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(GetParam().file);
    }
    // The program path given to TGlobal lies in the temporary directory, where DevChs.sys was
    // written when the case has a file.
    Global = new TGlobal(dir.filePath(QStringLiteral("crmdesk")),
                         dir.filePath(QStringLiteral("registry.ini")));
    {
        // While the window is alive, the case's text is expected. Once the window is destroyed,
        // Cancel must come back untranslated.
        TFrmMain w;
        EXPECT_EQ(cancelText(), GetParam().cancel);
    }
    EXPECT_EQ(cancelText(), "Cancel");
    delete Global;
    Global = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Shell, Localizer,
    ::testing::Values(LocalizerCase{"NoFile", {}, "Cancel"},
                      LocalizerCase{
                          "Translation",
                          CompiledTranslation("QPlatformTheme", "Cancel", QStringLiteral("取消")),
                          QStringLiteral("取消")},
                      LocalizerCase{"NotATranslation", "DevExpress localizer text", "Cancel"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
