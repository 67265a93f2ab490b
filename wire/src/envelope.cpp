/*
 * Seals a message into an authenticated channel body and opens it again. A body is a 10-byte
 * header (magic, version, compression method, little-endian plaintext size), a random 12-byte
 * nonce, the AES-128-GCM ciphertext of the stored or zstd-compressed payload, and a 16-byte tag.
 * The header is fed to GCM as associated data, so changing any header byte makes authentication
 * fail. EnvelopeCodec keeps the key and its cipher and zstd contexts in Impl, so repeated seals
 * and opens reuse them; the free seal and open functions build a new codec for each call. Opening
 * checks lengths and limits before decrypting and hands only authenticated bytes to zstd.
 */
#include "wire/envelope.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zstd.h>

#include "wire/hex.h"

namespace wire {
namespace {

// Compared byte for byte with the first four header bytes in open.
constexpr std::uint8_t kMagic[4] = {'Q', 'M', 'W', '1'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kStored = 0;
constexpr std::uint8_t kZstd = 1;
// Magic (4), version (1), method (1) and the 32-bit message size (4) make up the 10 header bytes
// that seal writes.
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Every body carries these 38 bytes besides its payload; open refuses anything shorter, so reading
// the tag at the end cannot run before the start.
constexpr std::size_t kOverhead = kHeaderSize + kNonceSize + kTagSize;
// Level 1: on CRM packets level 3 gains a few points of ratio for about twice
// the time, and the channel mostly runs over fast links.
constexpr int kZstdLevel = 1;

// Deleters that let unique_ptr release the OpenSSL cipher context and the zstd compression and
// decompression contexts.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

struct ZstdCCtxFree {
    void operator()(ZSTD_CCtx *c) const { ZSTD_freeCCtx(c); }
};
struct ZstdDCtxFree {
    void operator()(ZSTD_DCtx *c) const { ZSTD_freeDCtx(c); }
};

// Narrows sizes for EVP's int parameters; the fixed sizes are small, and gcm slices bodies so that
// each update length also fits.
int len(std::size_t n) {
    return static_cast<int>(n);
}

// A GCM context with the key schedule done once; each body only sets its nonce.
CipherCtx keyedContext(const ChannelKey &key, bool encrypt) {
    // Answers null on any failure; gcm treats a null context as failure, so a failed build shows
    // up as an empty seal or as an authentication error in open.
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return nullptr;
    // EVP_EncryptInit_ex and EVP_DecryptInit_ex share a signature, so one pointer serves both
    // directions.
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    // Order matters: choose the cipher, set the 12-byte IV length before any IV is given, then
    // load the key with no IV, leaving the nonce to be set per body in gcm.
    if (init(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, len(kNonceSize), nullptr) != 1 ||
        init(ctx.get(), nullptr, nullptr, key.bytes().data(), nullptr) != 1)
        return nullptr;
    return ctx;
}

// Encrypts or decrypts `in` into `out` (same length). For decryption the tag
// is checked and `false` answered when it does not match.
bool gcm(EVP_CIPHER_CTX *ctx, bool encrypt, const std::uint8_t *nonce, const std::uint8_t *aad,
         const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::uint8_t *tag) {
    if (!ctx)
        return false;
    int outl = 0;
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    const auto update = encrypt ? EVP_EncryptUpdate : EVP_DecryptUpdate;
    // Passing only the nonce keeps the key schedule and restarts GCM for this body; the 10 header
    // bytes go in with a null output, so they are authenticated but not encrypted.
    if (init(ctx, nullptr, nullptr, nullptr, nonce) != 1 ||
        update(ctx, nullptr, &outl, aad, len(kHeaderSize)) != 1)
        return false;
    // EVP lengths are ints: feed large bodies in slices.
    constexpr std::size_t kSlice = std::size_t{1} << 30;
    // Example: a 3 GiB body goes in as three 1 GiB updates, each length fitting in an int.
    for (std::size_t done = 0; done < n;) {
        const std::size_t step = std::min(kSlice, n - done);
        if (update(ctx, out + done, &outl, in + done, len(step)) != 1)
            return false;
        done += step;
    }
    // When encrypting, the tag can only be read after Final; when decrypting, it must be set
    // before Final, which is where the tag comparison happens.
    if (encrypt) {
        return EVP_EncryptFinal_ex(ctx, out + n, &outl) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, len(kTagSize), tag) == 1;
    }
    return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, len(kTagSize), tag) == 1 &&
           EVP_DecryptFinal_ex(ctx, out + n, &outl) == 1;
}

} // namespace

// Accepts exactly 32 hex digits, two per byte with the high nibble first; any other length or any
// non-hex character gives nullopt.
std::optional<ChannelKey> ChannelKey::fromHex(std::string_view hex) {
    if (hex.size() != 32)
        return std::nullopt;
    ChannelKey key;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = hexDigit(hex[2 * i]);
        const int lo = hexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        key.m_bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return key;
}

// Contexts are made on first use: a codec that only seals never builds the
// decryption side, and small bodies never need zstd.
struct EnvelopeCodec::Impl {
    ChannelKey key;
    CipherCtx encryptCtx;
    CipherCtx decryptCtx;
    std::unique_ptr<ZSTD_CCtx, ZstdCCtxFree> cctx;
    std::unique_ptr<ZSTD_DCtx, ZstdDCtxFree> dctx;

    // A failed build leaves the pointer empty, so the next call tries again; compressor and
    // decompressor behave the same way.
    EVP_CIPHER_CTX *cipher(bool encrypt) {
        CipherCtx &c = encrypt ? encryptCtx : decryptCtx;
        if (!c)
            c = keyedContext(key, encrypt);
        return c.get();
    }
    ZSTD_CCtx *compressor() {
        if (!cctx)
            cctx.reset(ZSTD_createCCtx());
        return cctx.get();
    }
    ZSTD_DCtx *decompressor() {
        if (!dctx)
            dctx.reset(ZSTD_createDCtx());
        return dctx.get();
    }
};

// Only the key is copied here; the contexts are built when first needed.
EnvelopeCodec::EnvelopeCodec(const ChannelKey &key) : m_impl(std::make_unique<Impl>()) {
    m_impl->key = key;
}

EnvelopeCodec::~EnvelopeCodec() = default;
EnvelopeCodec::EnvelopeCodec(EnvelopeCodec &&) noexcept = default;
EnvelopeCodec &EnvelopeCodec::operator=(EnvelopeCodec &&) noexcept = default;

// One-shot helpers: each call builds a new codec, so the key schedule and zstd contexts are redone
// every time.
Bytes seal(const ChannelKey &key, std::span<const std::uint8_t> message) {
    return EnvelopeCodec(key).seal(message);
}

Result<Bytes> open(const ChannelKey &key, std::span<const std::uint8_t> body,
                   const EnvelopeLimits &limits) {
    return EnvelopeCodec(key).open(body, limits);
}

Bytes EnvelopeCodec::seal(std::span<const std::uint8_t> message) {
    // Messages of at least kCompressThreshold bytes are always compressed, even when zstd cannot
    // shrink them; the body is sized for zstd's worst case and trimmed at the end.
    const bool compress = message.size() >= kCompressThreshold;
    const std::size_t bound = compress ? ZSTD_compressBound(message.size()) : message.size();
    Bytes body(kOverhead + bound);
    std::uint8_t *header = body.data();
    std::uint8_t *nonce = header + kHeaderSize;
    std::uint8_t *payload = nonce + kNonceSize;

    std::memcpy(header, kMagic, 4);
    header[4] = kVersion;
    header[5] = compress ? kZstd : kStored;
    // The size field holds the uncompressed length, which open checks against its limits and
    // against the zstd frame.
    const auto size = static_cast<std::uint32_t>(message.size());
    std::memcpy(header + 6, &size, 4); // little endian on every target we build for

    std::size_t payloadSize = message.size();
    if (compress) {
        // Compress straight into the body, then encrypt in place.
        ZSTD_CCtx *cctx = m_impl->compressor();
        // An empty Bytes is how seal reports any failure to its caller.
        if (!cctx)
            return {};
        // payloadSize becomes the compressed length; whatever lies past it is cut off by the final
        // resize.
        payloadSize =
            ZSTD_compressCCtx(cctx, payload, bound, message.data(), message.size(), kZstdLevel);
        if (ZSTD_isError(payloadSize))
            return {};
    } else if (!message.empty()) {
        std::memcpy(payload, message.data(), message.size());
    }
    // Without fresh randomness GCM's nonce could repeat; an empty body is
    // refused by the other side rather than sent with a weak nonce.
    if (RAND_bytes(nonce, len(kNonceSize)) != 1)
        return {};
    std::uint8_t tag[kTagSize];
    // Encrypts in place over the payload: GCM output is the same length as its input, so each byte
    // is replaced where it lies.
    if (!gcm(m_impl->cipher(true), true, nonce, header, payload, payloadSize, payload, tag))
        return {};
    // The tag follows the ciphertext; open reads it from the last 16 bytes.
    std::memcpy(payload + payloadSize, tag, kTagSize);
    // Example: a 100-byte stored message gives 10 + 12 + 100 + 16 = 148 bytes.
    body.resize(kOverhead + payloadSize);
    return body;
}

// The largest body open can accept under these limits: zstd's worst case for maxMessage bytes, or
// maxMessage itself if that is larger, plus the 38 bytes of framing.
std::size_t maxBodySize(const EnvelopeLimits &limits) {
    return std::max(ZSTD_compressBound(limits.maxMessage), limits.maxMessage) + kOverhead;
}

Result<Bytes> EnvelopeCodec::open(std::span<const std::uint8_t> body,
                                  const EnvelopeLimits &limits) {
    // Checked first so that every fixed offset below, including the tag at the end, lies inside
    // the body.
    if (body.size() < kOverhead)
        return fail("envelope: truncated body");
    const std::uint8_t *header = body.data();
    if (std::memcmp(header, kMagic, 4) != 0)
        return fail("envelope: not a channel body");
    if (header[4] != kVersion)
        return fail("envelope: unsupported version " + std::to_string(header[4]));
    const std::uint8_t method = header[5];
    if (method != kStored && method != kZstd)
        return fail("envelope: unknown compression method " + std::to_string(method));
    std::uint32_t size;
    std::memcpy(&size, header + 6, 4);
    // Refused before any decryption, so a body that claims too much costs no cipher work.
    if (size > limits.maxMessage)
        return fail("envelope: message larger than the limit");
    // A compressed body that claims more than 64 KiB is refused when the announced size divided by
    // the body length exceeds maxRatio. With maxRatio 100, a 10,000-byte body announcing 2,000,000
    // bytes (ratio 200) is refused; a maxRatio of zero turns the check off.
    if (limits.maxRatio && method == kZstd && size > (std::size_t{64} << 10) &&
        size / std::max<std::size_t>(1, body.size()) > limits.maxRatio)
        return fail("envelope: compressed beyond any real message");

    const std::uint8_t *nonce = header + kHeaderSize;
    const std::uint8_t *cipher = nonce + kNonceSize;
    const std::size_t cipherSize = body.size() - kOverhead;
    // A stored body must carry exactly as many ciphertext bytes as the header announces;
    // compressed lengths are checked against the frame after decryption.
    if (method == kStored && cipherSize != size)
        return fail("envelope: body length does not match its header");
    std::uint8_t tag[kTagSize];
    std::memcpy(tag, cipher + cipherSize, kTagSize);

    // Holds the stored message or the zstd frame, which is the same length as the ciphertext.
    Bytes plain(cipherSize);
    // Any tag mismatch ends here, including one caused by a changed header byte, since the header
    // is associated data.
    if (!gcm(m_impl->cipher(false), false, nonce, header, cipher, cipherSize, plain.data(), tag))
        return fail("envelope: authentication failed (wrong key or altered body)");
    // A message counts as vouched when it is at most maxUnvouched bytes or when no vouch callback
    // is set; larger ones are decrypted but must pass vouch on their first kVouchPrefix bytes
    // before they are returned.
    const bool vouched = size <= limits.maxUnvouched || !limits.vouch;
    if (method == kStored) {
        // The stored message is already in memory, so vouch sees its first kVouchPrefix bytes, or
        // all of them if the message is shorter.
        if (!vouched && !limits.vouch(std::span(plain).first(std::min(plain.size(), kVouchPrefix))))
            return fail("envelope: a message this large needs a session");
        return plain;
    }

    // Only authenticated data reaches zstd. The frame must declare exactly
    // the size the header announced, and decompression is bounded by it.
    const unsigned long long declared = ZSTD_getFrameContentSize(plain.data(), plain.size());
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR)
        return fail("envelope: bad compressed frame");
    if (declared != size)
        return fail("envelope: compressed size does not match its header");
    // The frame must span the whole plaintext, so exactly one frame with nothing appended is
    // accepted.
    if (ZSTD_findFrameCompressedSize(plain.data(), plain.size()) != plain.size())
        return fail("envelope: bytes after the compressed frame");
    ZSTD_DCtx *dctx = m_impl->decompressor();
    if (!dctx)
        return fail("envelope: out of memory");
    if (!vouched) {
        // Only the first bytes, into a small buffer, until the request shows its session.
        std::uint8_t prefix[kVouchPrefix];
        // Resets the session on both sides of the partial read so that no half-read stream state
        // stays in the shared context.
        ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only);
        ZSTD_inBuffer in{plain.data(), plain.size(), 0};
        ZSTD_outBuffer out{prefix, sizeof prefix, 0};
        // One call fills at most kVouchPrefix bytes; out.pos tells how many arrived, and vouch
        // judges only those.
        const std::size_t r = ZSTD_decompressStream(dctx, &out, &in);
        ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only);
        if (ZSTD_isError(r) || !limits.vouch(std::span<const std::uint8_t>(prefix, out.pos)))
            return fail("envelope: a message this large needs a session");
    }
    // The buffer is exactly the announced size, already held to maxMessage, so decompression
    // cannot write past it; a frame that yields fewer bytes is refused by the got != size check.
    Bytes message(size);
    const std::size_t got =
        ZSTD_decompressDCtx(dctx, message.data(), message.size(), plain.data(), plain.size());
    if (ZSTD_isError(got) || got != size)
        return fail("envelope: bad compressed frame");
    return message;
}

} // namespace wire
