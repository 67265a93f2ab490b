#pragma once
// The envelope around every HTTP body of the channel:
//
//   magic "QMW1" | version (1 byte) | method (1 byte: 0 stored, 1 zstd)
//   | uncompressed size (4 bytes, little endian) | nonce (12 bytes)
//   | AES-128-GCM ciphertext of the (compressed) message | tag (16 bytes)
//
// The 10-byte header before the nonce is authenticated as associated data, so
// a body whose header, ciphertext or tag was altered is refused before anything
// is decompressed or decoded.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "wire/result.h"
#include "wire/value.h"

namespace wire {

// Default of the "ChannelKey" setting on both sides.
inline constexpr std::string_view kDefaultChannelKey = "7E1A9C04B5F3D82C60E9A7B1C4F0D356";

class ChannelKey {
public:
    // 32 hexadecimal digits (either case); anything else gives nullopt.
    static std::optional<ChannelKey> fromHex(std::string_view hex);
    const std::array<std::uint8_t, 16> &bytes() const { return m_bytes; }

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

struct EnvelopeLimits {
    // Largest message accepted after decompression.
    std::size_t maxMessage = std::size_t{64} << 20;
    // Largest ratio of message to compressed size (0: any): a body that
    // declares more is refused before anything is decompressed. The server
    // sets it for requests, which stay far below what zstd can reach.
    std::size_t maxRatio = 0;
    // A message larger than this is decompressed only when `vouch`, given its
    // first bytes (at most kVouchPrefix), accepts it: the server asks for a
    // valid session before it spends memory on a large request.
    std::size_t maxUnvouched = std::size_t(-1);
    std::function<bool(std::span<const std::uint8_t> prefix)> vouch;
};

inline constexpr std::size_t kVouchPrefix = 1024;

// Messages shorter than this go uncompressed: zstd would cost more than it saves.
inline constexpr std::size_t kCompressThreshold = 512;

// An empty result means the body could not be sealed (no randomness for the
// nonce, out of memory); the other side refuses an empty body.
Bytes seal(const ChannelKey &key, std::span<const std::uint8_t> message);

// The largest body seal() produces for a message within the limits: what a
// receiver needs to buffer at most.
std::size_t maxBodySize(const EnvelopeLimits &limits);

// Verifies and opens a body. Never allocates more than limits.maxMessage plus
// the body's own size, whatever the header claims.
Result<Bytes> open(const ChannelKey &key, std::span<const std::uint8_t> body,
                   const EnvelopeLimits &limits = {});

// The same two operations with the cipher and zstd contexts kept between
// bodies: a sender of many bodies skips the key schedule and the allocation
// of compression tables on each one. One codec per thread.
class EnvelopeCodec {
public:
    explicit EnvelopeCodec(const ChannelKey &key);
    ~EnvelopeCodec();
    EnvelopeCodec(EnvelopeCodec &&) noexcept;
    EnvelopeCodec &operator=(EnvelopeCodec &&) noexcept;

    Bytes seal(std::span<const std::uint8_t> message);
    Result<Bytes> open(std::span<const std::uint8_t> body, const EnvelopeLimits &limits = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace wire
