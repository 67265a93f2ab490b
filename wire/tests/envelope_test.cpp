/*
 * Tests sealing and opening channel bodies. They cover round trips of stored and zstd-compressed
 * messages, and refusal of wrong keys, flipped bits, truncated or extended bodies, bad header
 * fields, oversize claims, and authentic bodies whose compressed content disagrees with the
 * header. From the offsets used here, a body is four magic bytes, a version byte at 4, the method
 * byte at 5, the message size as a host-order 32-bit value at 6 to 9, a 12-byte nonce, the
 * ciphertext and a 16-byte tag. forge() builds such bodies directly with AES-128-GCM to reach
 * checks that authentication alone cannot make.
 */
#include "wire/envelope.h"

#include <cstring>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zstd.h>

namespace {

using wire::Bytes;
using wire::ChannelKey;

// Dereferenced without a check: every test depends on the default key parsing.
const ChannelKey kKey = *ChannelKey::fromHex(wire::kDefaultChannelKey);

// Text that compresses, as CRM packets do.
Bytes repetitive(std::size_t n) {
    const std::string row = "10042\t上海华东贸易有限公司\t13901234567\t2024-03-15\t1250.50\n";
    Bytes out;
    while (out.size() < n)
        out.insert(out.end(), row.begin(), row.end());
    // The last copy of the row is cut so the size is exactly n.
    out.resize(n);
    return out;
}

// Deterministic xorshift, keeping the low byte of the state at each step, so the data is the same
// every run yet barely compresses.
Bytes pseudoRandom(std::size_t n) {
    Bytes out(n);
    std::uint32_t x = 2463534242u;
    for (auto &b : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

// Byte 5 of a body is its compression method, the same offset the header-field test patches.
std::uint8_t method(const Bytes &body) {
    return body[5];
}

// Upper and lower case are both accepted; refused are empty input, 31 and 33 digits, a non-hex
// character and a leading space.
TEST(ChannelKeyTest, ParsesOnlyThirtyTwoHexDigits) {
    EXPECT_TRUE(ChannelKey::fromHex("7e1a9c04b5f3d82c60e9a7b1c4f0d356"));
    const auto key = ChannelKey::fromHex("00112233445566778899AABBCCDDEEFF");
    ASSERT_TRUE(key);
    // The first two digits become byte 0 and the last two byte 15, so digits map to bytes in
    // order.
    EXPECT_EQ(key->bytes()[0], 0x00);
    EXPECT_EQ(key->bytes()[15], 0xff);
    for (std::string_view bad :
         {"", "7E1A9C04B5F3D82C60E9A7B1C4F0D35", "7E1A9C04B5F3D82C60E9A7B1C4F0D3567",
          "7E1A9C04B5F3D82C60E9A7B1C4F0D35G", " 7E1A9C04B5F3D82C60E9A7B1C4F0D35"})
        EXPECT_FALSE(ChannelKey::fromHex(bad)) << bad;
}

struct RoundTripCase {
    const char *name;
    Bytes message;
    std::uint8_t method; // 0 stored, 1 zstd
};

// The method follows size: one byte below kCompressThreshold is stored, the threshold itself is
// compressed, and even incompressible input is expected as zstd.
TEST(EnvelopeTest, RoundTripsStoredAndCompressed) {
    const RoundTripCase cases[] = {
        {"empty", {}, 0},
        {"one byte", {0x42}, 0},
        {"just below the threshold", repetitive(wire::kCompressThreshold - 1), 0},
        {"at the threshold", repetitive(wire::kCompressThreshold), 1},
        {"large text", repetitive(300'000), 1},
        {"incompressible", pseudoRandom(70'000), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = wire::seal(kKey, c.message);
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(method(body), c.method);
        // maxBodySize with default options must bound every sealed body, including the
        // incompressible one.
        EXPECT_LE(body.size(), wire::maxBodySize({}));
        auto opened = wire::open(kKey, body);
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_EQ(*opened, c.message);
    }
    // 300,000 bytes of repeated text must shrink more than tenfold.
    EXPECT_LT(wire::seal(kKey, repetitive(300'000)).size(), 30'000u);
}

TEST(EnvelopeTest, NoncesDifferBetweenSeals) {
    const Bytes m = repetitive(100);
    // The same key and message must still give different bodies, so each seal draws its own nonce.
    EXPECT_NE(wire::seal(kKey, m), wire::seal(kKey, m));
}

TEST(EnvelopeTest, WrongKeyRefused) {
    const auto other = *ChannelKey::fromHex("7E1A9C04B5F3D82C60E9A7B1C4F0D357");
    for (std::size_t n : {std::size_t{10}, std::size_t{5000}}) {
        auto opened = wire::open(other, wire::seal(kKey, repetitive(n)));
        ASSERT_FALSE(opened);
        // The refusal must read as an authentication failure, not as a format error.
        EXPECT_NE(opened.error().message.find("authentication"), std::string::npos);
    }
}

TEST(EnvelopeTest, EveryByteFlipRefused) {
    // The low and the high bit of every byte are flipped in turn, header bytes included, on a
    // small body and on one past the threshold.
    for (std::size_t n : {std::size_t{40}, wire::kCompressThreshold + 100}) {
        const Bytes body = wire::seal(kKey, repetitive(n));
        for (std::size_t i = 0; i < body.size(); ++i) {
            for (std::uint8_t mask : {0x01, 0x80}) {
                Bytes bad = body;
                bad[i] ^= mask;
                EXPECT_FALSE(wire::open(kKey, bad)) << "size " << n << " byte " << i;
            }
        }
    }
}

TEST(EnvelopeTest, EveryTruncationAndExtensionRefused) {
    for (std::size_t n : {std::size_t{30}, wire::kCompressThreshold + 30}) {
        const Bytes body = wire::seal(kKey, repetitive(n));
        // Every prefix from empty to one byte short is tried, then the body with one extra byte.
        for (std::size_t cut = 0; cut < body.size(); ++cut) {
            const Bytes shorter(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(wire::open(kKey, shorter)) << "size " << n << " cut at " << cut;
        }
        Bytes longer = body;
        longer.push_back(0);
        EXPECT_FALSE(wire::open(kKey, longer));
    }
}

// A header's claim is checked before anything is allocated: a 60-byte body
// that announces 4 GiB must be refused at once.
TEST(EnvelopeTest, SizeLimitEnforcedBeforeAllocating) {
    Bytes body = wire::seal(kKey, repetitive(20));
    const std::uint32_t huge = 0xffffffffu;
    // Byte 6 starts the size field. Changing only it gives an error about the limit, not about
    // authentication, so the claim is checked before the tag.
    std::memcpy(body.data() + 6, &huge, 4);
    auto opened = wire::open(kKey, body);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().message.find("limit"), std::string::npos);

    const Bytes big = repetitive(10'000);
    const Bytes sealed = wire::seal(kKey, big);
    // maxMessage caps the message size: exactly the size opens, one byte less is refused.
    EXPECT_FALSE(wire::open(kKey, sealed, {.maxMessage = big.size() - 1}));
    EXPECT_TRUE(wire::open(kKey, sealed, {.maxMessage = big.size()}));
}

TEST(EnvelopeTest, HeaderFieldsRefusedWithClearMessages) {
    struct Case {
        const char *name;
        std::size_t at;
        std::uint8_t value;
        const char *expected;
    };
    // Each case overwrites one header byte, and the message must name that field, so these checks
    // come before authentication.
    const Case cases[] = {
        {"magic", 0, 'X', "not a channel body"},
        {"version", 4, 2, "unsupported version"},
        {"method", 5, 7, "unknown compression method"},
    };
    const Bytes body = wire::seal(kKey, repetitive(50));
    for (const auto &c : cases) {
        Bytes bad = body;
        bad[c.at] = c.value;
        auto opened = wire::open(kKey, bad);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_NE(opened.error().message.find(c.expected), std::string::npos)
            << c.name << ": " << opened.error().message;
    }
}

// A codec keeps its contexts between bodies: a refused body in between must
// not spoil the next ones, and its bodies are the same format as seal()'s.
TEST(EnvelopeTest, CodecSurvivesRefusalsAndInteroperates) {
    // Each round seals and opens through both the codec and the free functions in both directions,
    // then flips and restores a middle byte to show that a refused body leaves the codec usable.
    wire::EnvelopeCodec codec(kKey);
    const Bytes small = repetitive(100), large = repetitive(20'000);
    for (int round = 0; round < 3; ++round) {
        for (const Bytes *m : {&small, &large}) {
            Bytes body = codec.seal(*m);
            EXPECT_EQ(*wire::open(kKey, body), *m);
            EXPECT_EQ(*codec.open(wire::seal(kKey, *m)), *m);
            body[body.size() / 2] ^= 1;
            EXPECT_FALSE(codec.open(body));
            body[body.size() / 2] ^= 1;
            EXPECT_EQ(*codec.open(body), *m);
        }
    }
}

// Seals an arbitrary payload under an arbitrary header with the right key:
// what a peer holding the key but writing a broken body would send.
Bytes forge(std::uint8_t methodByte, std::uint32_t size, const Bytes &payload) {
    // The header is authenticated as additional data but not encrypted; the nonce is the 0x5a
    // filler left by resize().
    Bytes body = {'Q', 'M', 'W', '1', 1, methodByte, 0, 0, 0, 0};
    std::memcpy(body.data() + 6, &size, 4);
    body.resize(10 + 12 + payload.size() + 16, 0x5a);
    std::uint8_t *nonce = body.data() + 10;
    std::uint8_t *out = nonce + 12;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, kKey.bytes().data(), nonce);
    // With a null output this call only feeds the ten header bytes in as authenticated data.
    EVP_EncryptUpdate(ctx, nullptr, &n, body.data(), 10);
    EVP_EncryptUpdate(ctx, out, &n, payload.data(), static_cast<int>(payload.size()));
    // GCM emits no final block here; the tag is then written right after the ciphertext.
    EVP_EncryptFinal_ex(ctx, out + payload.size(), &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + payload.size());
    EVP_CIPHER_CTX_free(ctx);
    return body;
}

Bytes zstdFrame(const Bytes &message, bool withSize = true) {
    // compressBound plus slack leaves room for any frame of this input.
    Bytes out(ZSTD_compressBound(message.size()) + 32);
    ZSTD_CCtx *c = ZSTD_createCCtx();
    // Without the flag the frame does not record its decompressed size, which open() must refuse.
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
    const std::size_t n = ZSTD_compress2(c, out.data(), out.size(), message.data(), message.size());
    ZSTD_freeCCtx(c);
    out.resize(n);
    return out;
}

TEST(EnvelopeTest, AuthenticBodiesWithInconsistentContentRefused) {
    const Bytes m = repetitive(2000);
    const auto size = static_cast<std::uint32_t>(m.size());
    Bytes trailing = zstdFrame(m);
    trailing.push_back(0);
    Bytes twoFrames = zstdFrame(m);
    const Bytes second = zstdFrame(m);
    twoFrames.insert(twoFrames.end(), second.begin(), second.end());
    struct Case {
        const char *name;
        Bytes body;
    };
    // Every body carries a valid tag, so each refusal must come from checking the content against
    // the header: one frame with a known size equal to the header's, nothing after it, and a
    // stored length that matches. Two frames are refused even when the header claims their
    // combined size.
    const Case cases[] = {
        {"frame larger than header", forge(1, size - 1, zstdFrame(m))},
        {"frame smaller than header", forge(1, size + 1, zstdFrame(m))},
        {"frame without content size", forge(1, size, zstdFrame(m, false))},
        {"bytes after the frame", forge(1, size, trailing)},
        {"two frames", forge(1, size * 2, twoFrames)},
        {"not a frame", forge(1, size, m)},
        {"stored length differs", forge(0, size + 1, m)},
        {"claims 4 GiB", forge(1, 0xffffffffu, zstdFrame(m))},
    };
    // Proves the forge with a consistent body first, so the refusals below come from content and
    // not from a broken forge.
    EXPECT_TRUE(wire::open(kKey, forge(1, size, zstdFrame(m)))) << "the forge itself works";
    for (const auto &c : cases)
        EXPECT_FALSE(wire::open(kKey, c.body)) << c.name;
}

} // namespace
