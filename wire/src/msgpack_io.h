/*
 * Writer and Reader encode and decode MessagePack items directly on byte buffers. Writer appends
 * through a buffer and position owned by the caller, reserving room for each item's worst case
 * before writing and leaving the buffer oversized until the caller trims it to pos. Reader walks a
 * span one item at a time: next decodes a single header and, for str and bin, bounds-checks the
 * payload and points into the input without copying. Containers report only their counts, so
 * callers read or skip the elements themselves. Results come back as a Status, and the read
 * position advances only on success.
 */
#pragma once
// The MessagePack subset the wire speaks: nil, bool, int, float64, str, bin,
// array and map headers. Hand-written because the packet writer sits in the
// server's cursor loop and the reader in the client's dataset load: both stay
// on flat buffers with no intermediate tree.

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "wire/value.h"

namespace wire::mp {

// Appends at `pos` inside `buf`, whose size runs ahead of `pos` so that a
// cell costs a bounds check and a few stores; finish() trims it.
class Writer {
public:
    // Holds references: the caller's buffer and position must outlive the Writer, and pos tells
    // the caller how many bytes were written.
    Writer(Bytes &buf, std::size_t &pos) : m_buf(buf), m_pos(pos) {}

    // Makes at least n bytes writable at the current position without moving pos; pointers
    // obtained earlier become invalid when grow reallocates.
    std::uint8_t *room(std::size_t n) {
        if (m_buf.size() - m_pos < n)
            grow(n);
        return m_buf.data() + m_pos;
    }
    void raw(const void *data, std::size_t n) {
        std::memcpy(room(n), data, n);
        m_pos += n;
    }
    void byte(std::uint8_t b) { *room(1) = b, ++m_pos; }

    void nil() { byte(0xc0); }
    void boolean(bool v) { byte(v ? 0xc3 : 0xc2); }
    // Picks the shortest encoding: -32 to 127 fit in one byte as a fixint, and larger magnitudes
    // take a type byte plus 1, 2, 4 or 8 big-endian bytes. Example: 300 is written as 0xcd 0x01
    // 0x2c.
    void integer(std::int64_t v) {
        if (v >= -32 && v < 128) {
            byte(static_cast<std::uint8_t>(v));
            return;
        }
        // Room for the widest form (9 bytes) is reserved once; pos then advances only by the bytes
        // used.
        std::uint8_t *p = room(9);
        if (v >= 0) {
            if (v < 0x100) {
                p[0] = 0xcc, p[1] = static_cast<std::uint8_t>(v), m_pos += 2;
            } else if (v < 0x10000) {
                p[0] = 0xcd, be16(p + 1, static_cast<std::uint16_t>(v)), m_pos += 3;
            } else if (v < 0x100000000) {
                p[0] = 0xce, be32(p + 1, static_cast<std::uint32_t>(v)), m_pos += 5;
            } else {
                p[0] = 0xcf, be64(p + 1, static_cast<std::uint64_t>(v)), m_pos += 9;
            }
        } else {
            // Negatives below -32 use the signed forms; -100 becomes 0xd0 0x9c.
            if (v >= -0x80) {
                p[0] = 0xd0, p[1] = static_cast<std::uint8_t>(v), m_pos += 2;
            } else if (v >= -0x8000) {
                p[0] = 0xd1, be16(p + 1, static_cast<std::uint16_t>(v)), m_pos += 3;
            } else if (v >= -0x80000000LL) {
                p[0] = 0xd2, be32(p + 1, static_cast<std::uint32_t>(v)), m_pos += 5;
            } else {
                p[0] = 0xd3, be64(p + 1, static_cast<std::uint64_t>(v)), m_pos += 9;
            }
        }
    }
    // Always float64, even for values a float32 could hold, so Reader's 0xcb path reads them back
    // bit for bit.
    void real(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        std::uint8_t *p = room(9);
        p[0] = 0xcb, be64(p + 1, bits), m_pos += 9;
    }
    // n + 5 covers the longest header plus the bytes. Example: a 40-byte string gets 0xd9 0x28 and
    // then its bytes.
    void str(std::string_view v) {
        const std::size_t n = v.size();
        std::uint8_t *p = room(n + 5);
        if (n < 32) {
            p[0] = static_cast<std::uint8_t>(0xa0 | n), m_pos += 1;
        } else if (n < 0x100) {
            p[0] = 0xd9, p[1] = static_cast<std::uint8_t>(n), m_pos += 2;
        } else if (n < 0x10000) {
            p[0] = 0xda, be16(p + 1, static_cast<std::uint16_t>(n)), m_pos += 3;
        } else {
            p[0] = 0xdb, be32(p + 1, static_cast<std::uint32_t>(n)), m_pos += 5;
        }
        if (n)
            std::memcpy(m_buf.data() + m_pos, v.data(), n);
        m_pos += n;
    }
    // Bin has no fixed-size form, so even an empty one takes two bytes, 0xc4 0x00.
    void bin(std::span<const std::uint8_t> v) {
        const std::size_t n = v.size();
        std::uint8_t *p = room(n + 5);
        if (n < 0x100) {
            p[0] = 0xc4, p[1] = static_cast<std::uint8_t>(n), m_pos += 2;
        } else if (n < 0x10000) {
            p[0] = 0xc5, be16(p + 1, static_cast<std::uint16_t>(n)), m_pos += 3;
        } else {
            p[0] = 0xc6, be32(p + 1, static_cast<std::uint32_t>(n)), m_pos += 5;
        }
        if (n)
            std::memcpy(m_buf.data() + m_pos, v.data(), n);
        m_pos += n;
    }
    // n counts elements for arrays and key/value pairs for maps.
    void arrayHeader(std::uint32_t n) { header(n, 0x90, 0xdc); }
    void mapHeader(std::uint32_t n) { header(n, 0x80, 0xde); }
    void value(const Value &v);

    // Big-endian stores, as MessagePack requires; be32 and be64 byte-swap, which gives big-endian
    // only on a little-endian host.
    static void be16(std::uint8_t *p, std::uint16_t v) { p[0] = v >> 8, p[1] = v & 0xff; }
    static void be32(std::uint8_t *p, std::uint32_t v) {
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }
    static void be64(std::uint8_t *p, std::uint64_t v) {
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
    }

private:
    // fix carries counts below 16 in its low bits; wide is the 16-bit form and wide + 1 the 32-bit
    // form, so 0xdc/0xdd for arrays and 0xde/0xdf for maps.
    void header(std::uint32_t n, std::uint8_t fix, std::uint8_t wide) {
        std::uint8_t *p = room(5);
        if (n < 16) {
            p[0] = static_cast<std::uint8_t>(fix | n), m_pos += 1;
        } else if (n < 0x10000) {
            p[0] = wide, be16(p + 1, static_cast<std::uint16_t>(n)), m_pos += 3;
        } else {
            p[0] = wide + 1, be32(p + 1, n), m_pos += 5;
        }
    }
    void grow(std::size_t n);

    Bytes &m_buf;
    std::size_t &m_pos;
};

enum class Kind : std::uint8_t { Nil, Bool, Int, Float, Str, Bin, Array, Map };

// One decoded item. For Str/Bin `data`/`len` point into the input; for
// Array/Map `len` is the element (pair) count and the elements follow.
struct Item {
    Kind kind = Kind::Nil;
    bool b = false;
    // next sets only the fields that match kind, so a reused Item keeps stale values in the
    // others.
    std::int64_t i = 0;
    double d = 0;
    const std::uint8_t *data = nullptr;
    std::uint64_t len = 0;
};

// Truncated covers running out of input and lengths that exceed it; OutOfRange marks an integer
// that does not fit int64.
enum class Status : std::uint8_t { Ok, Truncated, Unsupported, OutOfRange };

const char *describe(Status s);

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in)
        : m_p(in.data()), m_end(in.data() + in.size()) {}

    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    const std::uint8_t *position() const { return m_p; }

    // Reads one item header (and a str/bin payload, bounds checked). The
    // position only moves on success.
    Status next(Item &item) {
        // left is taken once; every sized form below compares its header length with it before
        // reading past the type byte.
        const std::size_t left = remaining();
        if (left == 0)
            return Status::Truncated;
        const std::uint8_t *p = m_p;
        const std::uint8_t t = p[0];
        // Positive fixint 0x00-0x7f is the value itself; 0xe0-0xff is a negative fixint read as
        // int8, which gives -32 to -1.
        if (t < 0x80) {
            item.kind = Kind::Int, item.i = t, m_p = p + 1;
            return Status::Ok;
        }
        if (t >= 0xe0) {
            item.kind = Kind::Int, item.i = static_cast<std::int8_t>(t), m_p = p + 1;
            return Status::Ok;
        }
        // fixstr keeps its length in the low five bits, so up to 31 bytes.
        if ((t & 0xe0) == 0xa0)
            return payload(item, Kind::Str, 1, t & 0x1f);
        if ((t & 0xf0) == 0x90) {
            item.kind = Kind::Array, item.len = t & 0x0f, m_p = p + 1;
            return Status::Ok;
        }
        if ((t & 0xf0) == 0x80) {
            item.kind = Kind::Map, item.len = t & 0x0f, m_p = p + 1;
            return Status::Ok;
        }
        switch (t) {
        case 0xc0:
            item.kind = Kind::Nil, m_p = p + 1;
            return Status::Ok;
        case 0xc2:
        case 0xc3:
            item.kind = Kind::Bool, item.b = t == 0xc3, m_p = p + 1;
            return Status::Ok;
        case 0xc4:
            // Each sized form first checks that its length bytes are present; payload then checks
            // the body.
            return left < 2 ? Status::Truncated : payload(item, Kind::Bin, 2, p[1]);
        case 0xc5:
            return left < 3 ? Status::Truncated : payload(item, Kind::Bin, 3, rd16(p + 1));
        case 0xc6:
            return left < 5 ? Status::Truncated : payload(item, Kind::Bin, 5, rd32(p + 1));
        case 0xd9:
            return left < 2 ? Status::Truncated : payload(item, Kind::Str, 2, p[1]);
        case 0xda:
            return left < 3 ? Status::Truncated : payload(item, Kind::Str, 3, rd16(p + 1));
        case 0xdb:
            return left < 5 ? Status::Truncated : payload(item, Kind::Str, 5, rd32(p + 1));
        // float32 is widened, so Kind::Float always carries a double.
        case 0xca: {
            if (left < 5)
                return Status::Truncated;
            const std::uint32_t bits = rd32(p + 1);
            float f;
            std::memcpy(&f, &bits, 4);
            item.kind = Kind::Float, item.d = f, m_p = p + 5;
            return Status::Ok;
        }
        case 0xcb: {
            if (left < 9)
                return Status::Truncated;
            const std::uint64_t bits = rd64(p + 1);
            item.kind = Kind::Float, std::memcpy(&item.d, &bits, 8), m_p = p + 9;
            return Status::Ok;
        }
        case 0xcc:
            return left < 2 ? Status::Truncated : fixed(item, 2, p[1]);
        case 0xcd:
            return left < 3 ? Status::Truncated : fixed(item, 3, rd16(p + 1));
        case 0xce:
            return left < 5 ? Status::Truncated : fixed(item, 5, rd32(p + 1));
        // A uint64 above INT64_MAX does not fit Item::i and is refused rather than wrapped; the
        // position stays where it was.
        case 0xcf: {
            if (left < 9)
                return Status::Truncated;
            const std::uint64_t v = rd64(p + 1);
            if (v > static_cast<std::uint64_t>(INT64_MAX))
                return Status::OutOfRange;
            return fixed(item, 9, static_cast<std::int64_t>(v));
        }
        case 0xd0:
            return left < 2 ? Status::Truncated : fixed(item, 2, static_cast<std::int8_t>(p[1]));
        case 0xd1:
            return left < 3 ? Status::Truncated
                            : fixed(item, 3, static_cast<std::int16_t>(rd16(p + 1)));
        case 0xd2:
            return left < 5 ? Status::Truncated
                            : fixed(item, 5, static_cast<std::int32_t>(rd32(p + 1)));
        case 0xd3:
            return left < 9 ? Status::Truncated
                            : fixed(item, 9, static_cast<std::int64_t>(rd64(p + 1)));
        // Container headers read only the count; checking that count against the input is left to
        // callers such as skip and the Param decoder.
        case 0xdc:
        case 0xde:
            if (left < 3)
                return Status::Truncated;
            item.kind = t == 0xdc ? Kind::Array : Kind::Map, item.len = rd16(p + 1), m_p = p + 3;
            return Status::Ok;
        case 0xdd:
        case 0xdf:
            if (left < 5)
                return Status::Truncated;
            item.kind = t == 0xdd ? Kind::Array : Kind::Map, item.len = rd32(p + 1), m_p = p + 5;
            return Status::Ok;
        default:
            return Status::Unsupported; // 0xc1, ext types
        }
    }
    // Skips one complete item, nested ones included, without recursion.
    Status skip();
    // Reads a scalar into a Value; arrays and maps are Unsupported.
    Status value(Value &out);

    static std::uint16_t rd16(const std::uint8_t *p) { return std::uint16_t(p[0] << 8 | p[1]); }
    static std::uint32_t rd32(const std::uint8_t *p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    }
    static std::uint64_t rd64(const std::uint8_t *p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }

private:
    // An integer whose encoding is `size` bytes long, bounds checked by the caller.
    Status fixed(Item &item, std::size_t size, std::int64_t v) {
        item.kind = Kind::Int, item.i = v, m_p += size;
        return Status::Ok;
    }
    Status payload(Item &item, Kind kind, std::size_t head, std::uint64_t len) {
        // Written as two comparisons so that a huge len cannot overflow head + len; 0xdb with
        // length 0xffffffff on a 10-byte input fails as Truncated.
        if (remaining() < head || remaining() - head < len)
            return Status::Truncated;
        item.kind = kind, item.data = m_p + head, item.len = len, m_p += head + len;
        return Status::Ok;
    }

    // m_p moves forward only on success; m_end marks the end of the span given to the constructor.
    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
};

} // namespace wire::mp
