// The saved-password cipher against the steps it is defined by, computed here with the DES
// block primitive alone (electronic code book) and Qt's own SHA-1.
#include <QCryptographicHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <nettle/des.h>

#include <gtest/gtest.h>

#include "data/DesCipher.h"

namespace {

// Recomputes the cipher step by step. The DES key is the start of the SHA-1 digest of the key
// bytes. An eight-byte register starts as E(0). Each plain byte is XORed with the first byte of
// E(register), and that result is shifted into the register from the right. This is eight-bit
// cipher feedback, and the output is Base64-encoded.
QByteArray ReferenceCipher(const QByteArray &plain, const QByteArray &key)
{
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    des_ctx des;
    des_set_key(&des, reinterpret_cast<const uint8_t *>(digest.constData()));
    uint8_t reg[8] = {0};
    des_encrypt(&des, 8, reg, reg); // the initial vector: E(0)
    QByteArray out;
    for (char c : plain) {
        uint8_t block[8];
        des_encrypt(&des, 8, block, reg);
        const uint8_t x = uint8_t(c) ^ block[0];
        // The cipher byte is fed back, not the plain byte, so decryption can rebuild the same
        // keystream from the cipher text alone.
        std::memmove(reg, reg + 1, 7);
        reg[7] = x;
        out += char(x);
    }
    return out.toBase64();
}

QByteArray Gbk(const QString &s) { return QStringEncoder("GBK").encode(s); }

} // namespace

TEST(DesStr, MatchesTheDefinitionAndRoundTrips)
{
    const QByteArray key = "vbrtqzelmu";
    // The cases are a six-character input, a single byte, an input longer than one block, and GBK
    // multi-byte text. The trace prints each case in hex because GBK bytes do not print readably.
    const QByteArray cases[] = {"807219", "a", "password with blanks 1234567890", Gbk("销售一部密码")};
    for (const QByteArray &plain : cases) {
        SCOPED_TRACE(plain.toHex().toStdString());
        const QByteArray sealed = DesStr(plain, key, true);
        EXPECT_EQ(sealed, ReferenceCipher(plain, key));
        EXPECT_FALSE(sealed.contains('\n'));
        EXPECT_EQ(DesStr(sealed, key, false), plain);
        // Decrypting with a different key must not give back the same bytes.
        EXPECT_NE(DesStr(sealed, "otherkey", false), plain);
    }
    EXPECT_EQ(QStringDecoder("GBK").decode(DesStr(DesStr(Gbk("张三"), key, true), key, false)),
              QString("张三"));
}

// Empty input in either direction, and cipher text that is not Base64, all yield an empty byte
// array rather than an error.
TEST(DesStr, FailuresGiveEmptyText)
{
    struct Case {
        const char *name;
        QByteArray text;
        bool encrypt;
    } cases[] = {
        {"empty plain text", "", true},
        {"empty cipher text", "", false},
        {"not Base64", "@@@###", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesStr(c.text, "vbrtqzelmu", c.encrypt), QByteArray());
    }
}
