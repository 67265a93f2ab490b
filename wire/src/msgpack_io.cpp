#include "msgpack_io.h"

#include <algorithm>

namespace wire::mp {

void Writer::grow(std::size_t n) {
    // Doubling keeps appends amortised O(1); the zero fill of resize() is the
    // price of keeping the buffer a plain Bytes that finish() can hand out.
    const std::size_t want = std::max({m_buf.size() * 2, m_pos + n, std::size_t{256}});
    m_buf.resize(want);
}

void Writer::value(const Value &v) {
    switch (v.index()) {
    case 0:
        nil();
        break;
    case 1:
        boolean(std::get<bool>(v));
        break;
    case 2:
        integer(std::get<std::int64_t>(v));
        break;
    case 3:
        real(std::get<double>(v));
        break;
    case 4:
        str(std::get<std::string>(v));
        break;
    case 5:
        bin(std::get<Bytes>(v));
        break;
    }
}

const char *describe(Status s) {
    switch (s) {
    case Status::Ok:
        return "ok";
    case Status::Truncated:
        return "truncated";
    case Status::Unsupported:
        return "unsupported MessagePack type";
    case Status::OutOfRange:
        return "integer out of range";
    }
    return "?";
}

Status Reader::skip() {
    // Items still owed by the enclosing arrays and maps. Every item takes at
    // least one byte, so a count above the bytes left is a lie and is refused
    // at once instead of being walked.
    std::uint64_t owed = 1;
    Item item;
    while (owed > 0) {
        if (owed > remaining())
            return Status::Truncated;
        if (Status s = next(item); s != Status::Ok)
            return s;
        --owed;
        if (item.kind == Kind::Array)
            owed += item.len;
        else if (item.kind == Kind::Map)
            owed += 2 * item.len;
    }
    return Status::Ok;
}

Status Reader::value(Value &out) {
    Item item;
    const std::uint8_t *start = m_p;
    if (Status s = next(item); s != Status::Ok)
        return s;
    switch (item.kind) {
    case Kind::Nil:
        out = Null{};
        break;
    case Kind::Bool:
        out = item.b;
        break;
    case Kind::Int:
        out = item.i;
        break;
    case Kind::Float:
        out = item.d;
        break;
    case Kind::Str:
        out = std::string(reinterpret_cast<const char *>(item.data), item.len);
        break;
    case Kind::Bin:
        out = Bytes(item.data, item.data + item.len);
        break;
    case Kind::Array:
    case Kind::Map:
        m_p = start;
        return Status::Unsupported;
    }
    return Status::Ok;
}

} // namespace wire::mp
