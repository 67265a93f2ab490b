/*
 * Turns the key text into a DES key through SHA-1, starts the feedback register from the DES
 * encryption of a zero block under that key, and runs 8-bit cipher feedback over the bytes.
 * Encryption answers Base64; decryption accepts only Base64. Every failure answers an empty array.
 */
#include "data/DesCipher.h"

#include <nettle/cfb.h>
#include <nettle/des.h>
#include <nettle/sha1.h>

#include <array>
#include <cstdint>

QByteArray DesStr(const QByteArray &Text, const QByteArray &Key, bool Encrypt)
{
    // Empty input answers empty in both directions before any key work is done.
    if (Text.isEmpty())
        return {};

    std::array<std::uint8_t, SHA1_DIGEST_SIZE> digest{};
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, std::size_t(Key.size()), reinterpret_cast<const std::uint8_t *>(Key.constData()));
    sha1_digest(&sha, digest.size(), digest.data());

    // des_set_key reads only the first DES_KEY_SIZE (8) of the 20 digest bytes.
    des_ctx des;
    // Nettle ignores the parity bits; it refuses only the weak keys, which would also make
    // the feedback degenerate, so they count as a failure.
    if (!des_set_key(&des, digest.data()))
        return {};

    std::array<std::uint8_t, DES_BLOCK_SIZE> iv{};
    // The register depends only on the key, so both directions rebuild the same start without
    // storing it.
    des_encrypt(&des, DES_BLOCK_SIZE, iv.data(), iv.data());

    QByteArray in;
    if (Encrypt) {
        in = Text;
    } else {
        // AbortOnBase64DecodingErrors makes any character outside Base64 fail the whole decode.
        auto decoded = QByteArray::fromBase64Encoding(Text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        in = *decoded;
        if (in.isEmpty())
            return {};
    }
    // CFB-8 works byte by byte, so the output is as long as the input and needs no padding.
    QByteArray out(in.size(), '\0');
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data());
    const auto *src = reinterpret_cast<const std::uint8_t *>(in.constData());
    // The cast is needed because cfb8 takes the generic nettle_cipher_func signature, whose
    // context argument is const void *.
    auto *f = reinterpret_cast<nettle_cipher_func *>(&des_encrypt);
    if (Encrypt) {
        cfb8_encrypt(&des, f, DES_BLOCK_SIZE, iv.data(), std::size_t(in.size()), dst, src);
        return out.toBase64();
    }
    cfb8_decrypt(&des, f, DES_BLOCK_SIZE, iv.data(), std::size_t(in.size()), dst, src);
    return out;
}
