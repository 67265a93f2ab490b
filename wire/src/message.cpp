/*
 * Encodes and decodes the request and response maps carried inside channel bodies, using the
 * MessagePack Reader and Writer. Encoding writes a fixed set of keys in a fixed order, with
 * Session first in requests. Decoding walks the top-level map through readMap, whose callback
 * claims the keys it knows and leaves the rest to be skipped, so a missing key leaves its field at
 * the struct's default. The read helpers turn Reader statuses and type mismatches into Errors that
 * name the message and the field, and decode failures come back as Results.
 */
#include "wire/message.h"

#include <algorithm>
#include <limits>

#include "msgpack_io.h"

namespace wire {
namespace {

using mp::Item;
using mp::Kind;
using mp::Reader;
using mp::Status;

// Builds messages such as request message: "Sql": truncated; with an empty field the quoted part
// is left out, and the code stays Internal.
Error broken(std::string_view what, std::string_view field, Status s) {
    std::string m(what);
    m += " message: ";
    if (!field.empty()) {
        m += '"';
        m += field;
        m += "\": ";
    }
    m += mp::describe(s);
    return fail(std::move(m));
}

// Used when an item decodes correctly but is not the kind the field needs.
Error wrongType(std::string_view what, std::string_view field) {
    return fail(std::string(what) + " message: \"" + std::string(field) + "\" has the wrong type");
}

// Walks the top-level map and hands each known key's reader position to
// `field`; unknown keys are skipped so that either side can grow new ones.
template <class OnField>
Result<void> readMap(std::span<const std::uint8_t> bytes, std::string_view what, OnField field) {
    Reader in(bytes);
    Item item;
    // The whole input must be a single map; item.len is its pair count.
    if (Status s = in.next(item); s != Status::Ok)
        return broken(what, {}, s);
    if (item.kind != Kind::Map)
        return fail(std::string(what) + " message: not a map");
    for (std::uint64_t i = 0; i < item.len; ++i) {
        Item key;
        if (Status s = in.next(key); s != Status::Ok)
            return broken(what, {}, s);
        if (key.kind != Kind::Str)
            return fail(std::string(what) + " message: key is not a string");
        const std::string_view name(reinterpret_cast<const char *>(key.data), key.len);
        // The callback answers true after consuming the value, false to leave the value for skip,
        // or an error that ends the walk.
        Result<bool> taken = field(name, in);
        if (!taken)
            return taken.error();
        if (!*taken) {
            if (Status s = in.skip(); s != Status::Ok)
                return broken(what, name, s);
        }
    }
    // Bytes after the map are an error, so two messages written back to back are not read as one.
    if (in.remaining() != 0)
        return fail(std::string(what) + " message: trailing bytes");
    return {};
}

Result<void> readString(Reader &in, std::string_view what, std::string_view field,
                        std::string &out) {
    Item item;
    if (Status s = in.next(item); s != Status::Ok)
        return broken(what, field, s);
    if (item.kind != Kind::Str)
        return wrongType(what, field);
    // Copies the bytes, so the string outlives the input buffer.
    out.assign(reinterpret_cast<const char *>(item.data), item.len);
    return {};
}

Result<void> readInt(Reader &in, std::string_view what, std::string_view field, std::int64_t lo,
                     std::int64_t hi, std::int64_t &out) {
    Item item;
    if (Status s = in.next(item); s != Status::Ok)
        return broken(what, field, s);
    if (item.kind != Kind::Int)
        return wrongType(what, field);
    // The range is checked here so that callers can narrow afterwards without overflow; Port uses
    // this to stay within int32.
    if (item.i < lo || item.i > hi)
        return broken(what, field, Status::OutOfRange);
    out = item.i;
    return {};
}

Result<void> readValue(Reader &in, std::string_view what, std::string_view field, Value &out) {
    // Unsupported from Reader::value means an array or map stood where a scalar belongs, so it is
    // reported as a wrong type rather than as broken input.
    if (Status s = in.value(out); s != Status::Ok) {
        if (s == Status::Unsupported)
            return wrongType(what, field);
        return broken(what, field, s);
    }
    return {};
}

// Turns a Result<void> into the callback's "taken" answer.
Result<bool> took(Result<void> r) {
    if (!r)
        return r.error();
    return true;
}

} // namespace

namespace {
// Looked up by the numeric Operation value, so this order and the enum's order must agree.
constexpr std::string_view kOperationNames[] = {"GetSql",  "ExecSql",  "GetValue",
                                                "GetProc", "ExecProc", ""};
} // namespace

std::string_view operationName(Operation operation) {
    return kOperationNames[static_cast<std::size_t>(operation)];
}

// Linear search over the table; an empty name matches the empty last entry, and any name that
// matches nothing gives Operation::Unknown.
Operation operationOf(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kOperationNames); ++i)
        if (kOperationNames[i] == name)
            return static_cast<Operation>(i);
    return Operation::Unknown;
}

// Writes all nine keys every time, even when empty, so the count in mapHeader must change whenever
// a key is added or removed.
Bytes encodeRequest(const Request &r) {
    Bytes buf;
    std::size_t pos = 0;
    mp::Writer w(buf, pos);
    w.mapHeader(9);
    // First, so that a server can tell a request of a session from its first
    // bytes, before it decompresses the rest (see leadingSession).
    w.str("Session"), w.str(r.session);
    w.str("Library"), w.str(r.library);
    w.str("Service"), w.str(r.service);
    // An operation this side did not recognise is written back under the name kept in
    // unknownOperation when it was decoded.
    w.str("Operation"), w.str(r.operation == Operation::Unknown ? std::string_view(r.unknownOperation)
                                                                : operationName(r.operation));
    w.str("Sql"), w.str(r.sql);
    w.str("Port"), w.integer(r.port);
    w.str("ProcName"), w.str(r.procName);
    // The element count is written as 32 bits, and each element goes through Writer::value.
    w.str("Param"), w.arrayHeader(static_cast<std::uint32_t>(r.param.size()));
    for (const Value &v : r.param)
        w.value(v);
    w.str("iType"), w.integer(r.iType);
    // Trims the writer's spare capacity down to the bytes actually written.
    buf.resize(pos);
    return buf;
}

// Reads only the map header, the first key and its string value, so it works on a partial buffer
// such as a decompressed prefix. It answers nullopt unless the first key is exactly Session with a
// string value, and also when the prefix cuts that string short.
std::optional<std::string> leadingSession(std::span<const std::uint8_t> prefix) {
    Reader in(prefix);
    Item item;
    if (in.next(item) != Status::Ok || item.kind != Kind::Map || item.len == 0)
        return std::nullopt;
    Item key, value;
    if (in.next(key) != Status::Ok || key.kind != Kind::Str ||
        std::string_view(reinterpret_cast<const char *>(key.data), key.len) != "Session")
        return std::nullopt;
    if (in.next(value) != Status::Ok || value.kind != Kind::Str)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(value.data), value.len);
}

Result<Request> decodeRequest(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view what = "request";
    Request r;
    Result<void> done = readMap(bytes, what, [&](std::string_view key, Reader &in) -> Result<bool> {
        if (key == "Library")
            return took(readString(in, what, key, r.library));
        if (key == "Service")
            return took(readString(in, what, key, r.service));
        if (key == "Operation") {
            // The raw name is kept only when it matches no known operation, so that encodeRequest
            // can echo it back.
            Result<void> ok = readString(in, what, key, r.unknownOperation);
            r.operation = operationOf(r.unknownOperation);
            if (r.operation != Operation::Unknown)
                r.unknownOperation.clear();
            return took(std::move(ok));
        }
        if (key == "Sql")
            return took(readString(in, what, key, r.sql));
        if (key == "ProcName")
            return took(readString(in, what, key, r.procName));
        if (key == "Session")
            return took(readString(in, what, key, r.session));
        // Narrowed only after readInt's int32 range check; on failure port stays 0, and the error
        // ends decoding anyway.
        if (key == "Port") {
            std::int64_t port = 0;
            Result<void> ok = readInt(in, what, key, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max(), port);
            r.port = static_cast<std::int32_t>(port);
            return took(std::move(ok));
        }
        if (key == "iType")
            return took(readInt(in, what, key, std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max(), r.iType));
        if (key == "Param") {
            Item head;
            if (Status s = in.next(head); s != Status::Ok)
                return broken(what, key, s);
            if (head.kind != Kind::Array)
                return wrongType(what, key);
            // Each element takes at least one byte: a count beyond the input
            // is a lie. Even a plausible count only grows the vector as the
            // elements arrive, since a Value is many times a one-byte nil.
            if (head.len > in.remaining())
                return broken(what, key, Status::Truncated);
            // Clearing means that when the key appears twice, the last Param wins, as with the
            // string fields, which are overwritten.
            r.param.clear();
            r.param.reserve(std::min<std::uint64_t>(head.len, 256));
            for (std::uint64_t i = 0; i < head.len; ++i) {
                Value &v = r.param.emplace_back();
                if (Result<void> ok = readValue(in, what, key, v); !ok)
                    return ok.error();
            }
            return true;
        }
        // Unknown key: readMap skips its value.
        return false;
    });
    if (!done)
        return done.error();
    return r;
}

Bytes encodeResponse(const Response &r) {
    Bytes buf;
    std::size_t pos = 0;
    mp::Writer w(buf, pos);
    w.mapHeader(5);
    // Always five keys in this order; decodeResponse accepts them in any order.
    w.str("sErr"), w.str(r.sErr);
    w.str("Code"), w.integer(static_cast<std::int64_t>(r.code));
    w.str("Ret"), w.value(r.ret);
    w.str("Packet"), w.bin(r.packet);
    w.str("Session"), w.str(r.session);
    buf.resize(pos);
    return buf;
}

Result<Response> decodeResponse(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view what = "response";
    Response r;
    Result<void> done = readMap(bytes, what, [&](std::string_view key, Reader &in) -> Result<bool> {
        if (key == "sErr")
            return took(readString(in, what, key, r.sErr));
        if (key == "Session")
            return took(readString(in, what, key, r.session));
        if (key == "Code") {
            // A code this side does not know yet reads as Internal.
            std::int64_t code = 0;
            Result<void> ok = readInt(in, what, key, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(), code);
            // Example: Code 4 reads as Constraint, while 42 or -1 read as Internal; Timeout is the
            // highest value accepted.
            r.code = code >= 0 && code <= static_cast<std::int64_t>(ErrorCode::Timeout)
                         ? static_cast<ErrorCode>(code)
                         : ErrorCode::Internal;
            return took(std::move(ok));
        }
        if (key == "Ret")
            return took(readValue(in, what, key, r.ret));
        if (key == "Packet") {
            Item item;
            if (Status s = in.next(item); s != Status::Ok)
                return broken(what, key, s);
            if (item.kind != Kind::Bin)
                return wrongType(what, key);
            // Packet must be bin; its bytes are copied out of the input.
            r.packet.assign(item.data, item.data + item.len);
            return true;
        }
        return false;
    });
    if (!done)
        return done.error();
    return r;
}

} // namespace wire
