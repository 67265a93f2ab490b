/*
 * Tests encoding and decoding of request and response messages as MessagePack maps: every field
 * and every border scalar must round trip, and operations must travel by name. The decoder is also
 * fed hand-built maps byte by byte to check what it accepts and refuses. Truncations at any point
 * and response fields of the wrong MessagePack kind must be refused.
 */
#include "wire/message.h"

#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

namespace {

using wire::Bytes;
using wire::Value;

// The scalars every boundary must carry unchanged.
const std::vector<Value> kValues = {
    wire::Null{},
    true,
    false,
    std::int64_t{0},
    std::int64_t{127},
    std::int64_t{128},
    std::int64_t{-32},
    std::int64_t{-33},
    std::int64_t{255},
    std::int64_t{65'536},
    std::int64_t{-2'147'483'649LL},
    std::numeric_limits<std::int64_t>::max(),
    std::numeric_limits<std::int64_t>::min(),
    0.0,
    -1250.75,
    1e300,
    std::string{},
    std::string("张三"),
    std::string("上海华东贸易有限公司 / 13901234567"),
    std::string(70'000, 'x'),
    Bytes{},
    Bytes{0x00, 0xff, 0x7f},
    Bytes(300, 0xab),
};

TEST(MessageTest, RequestRoundTripsEveryField) {
    wire::Request r;
    r.operation = wire::Operation::GetProc;
    r.sql = "select * from xUser where NAME='李四'";
    // A negative port and the int64 minimum for iType exercise signed widths.
    r.port = -7;
    r.procName = "PP_Login";
    // kValues sits on MessagePack encoding borders: 127/128 between fixint and uint8, -32/-33 for
    // negative fixint, 65,536 past uint16, -2,147,483,649 past int32, the int64 extremes, a
    // 70,000-char string past str16 and 300 bytes past bin8.
    r.param = kValues;
    r.iType = std::numeric_limits<std::int64_t>::min();
    r.session = "4f2a9c";
    auto back = wire::decodeRequest(wire::encodeRequest(r));
    ASSERT_TRUE(back) << back.error().message;
    // library and service are never set here, so these values come from defaults, not from r.
    EXPECT_EQ(back->library, "QmServer");
    EXPECT_EQ(back->service, "DService1");
    EXPECT_EQ(back->operation, r.operation);
    EXPECT_EQ(back->sql, r.sql);
    EXPECT_EQ(back->port, r.port);
    EXPECT_EQ(back->procName, r.procName);
    EXPECT_EQ(back->param, r.param);
    EXPECT_EQ(back->iType, r.iType);
    EXPECT_EQ(back->session, r.session);
}

TEST(MessageTest, ResponseRoundTripsEveryRetValue) {
    for (const Value &v : kValues) {
        // Packet and session stay fixed, so only Ret varies between iterations.
        wire::Response r{"OK", v, Bytes{1, 2, 3}, "tok"};
        auto back = wire::decodeResponse(wire::encodeResponse(r));
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->sErr, "OK");
        // The index names which Value alternative failed.
        EXPECT_EQ(back->ret, v) << "index " << v.index();
        EXPECT_EQ(back->packet, r.packet);
        EXPECT_EQ(back->session, "tok");
    }
}

TEST(MessageTest, ErrorKindAndOperationNameTravel) {
    wire::Response r;
    r.sErr = "duplicate";
    r.code = wire::ErrorCode::Constraint;
    auto back = wire::decodeResponse(wire::encodeResponse(r));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->code, wire::ErrorCode::Constraint);

    // Every operation by its name; any other name stays readable for the error text.
    for (auto op : {wire::Operation::GetSql, wire::Operation::ExecSql, wire::Operation::GetValue,
                    wire::Operation::GetProc, wire::Operation::ExecProc}) {
        wire::Request q;
        q.operation = op;
        auto again = wire::decodeRequest(wire::encodeRequest(q));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->operation, op);
    }
    wire::Request odd;
    // A name outside the Operation list is kept in unknownOperation, while operation decodes as
    // Unknown.
    odd.unknownOperation = "Frobnicate";
    auto again = wire::decodeRequest(wire::encodeRequest(odd));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->operation, wire::Operation::Unknown);
    EXPECT_EQ(again->unknownOperation, "Frobnicate");
}

// Hand-built maps: what another writer (or an attacker) could send.
struct MapCase {
    const char *name;
    Bytes bytes;
    bool ok;
};

// Builds only fixstr: the length is ORed into the tag, so s must be at most 31 bytes.
Bytes str(std::string_view s) {
    Bytes b(1 + s.size());
    b[0] = static_cast<std::uint8_t>(0xa0 | s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(MessageTest, DecoderAcceptsWhatItShouldAndRefusesTheRest) {
    // Tags used: 0x8N is a map of N pairs, 0x9N an array of N items, 0xc0 nil, 0xca float32, 0xce
    // uint32, 0xcf uint64, 0xdd array32, 0xdb str32, 0xd4 fixext1, and 0xc1 the never-used byte.
    // Each refused case breaks one rule: a wrong kind, a value outside its field's range, a count
    // larger than the input, or bytes left over.
    const MapCase cases[] = {
        {"empty map", {0x80}, true},
        {"unknown key skipped, nested",
         cat({{0x82}, str("Zz"), {0x92, 0x81, 0xa1, 'a', 0x90, 0xc0}, str("Sql"), str("x")}), true},
        {"float32 value", cat({{0x81}, str("Param"), {0x91, 0xca, 0x3f, 0x80, 0, 0}}), true},
        {"not a map", {0x90}, false},
        {"empty input", {}, false},
        {"key not a string", {0x81, 0x01, 0x01}, false},
        {"Sql not a string", cat({{0x81}, str("Sql"), {0x01}}), false},
        {"Port beyond 32 bits", cat({{0x81}, str("Port"), {0xce, 0xff, 0xff, 0xff, 0xff}}), false},
        {"iType beyond int64", cat({{0x81}, str("iType"), {0xcf, 0xff, 0, 0, 0, 0, 0, 0, 0}}),
         false},
        {"Param not an array", cat({{0x81}, str("Param"), {0xc0}}), false},
        {"Param element is a map", cat({{0x81}, str("Param"), {0x91, 0x80}}), false},
        {"Param claims 4G items", cat({{0x81}, str("Param"), {0xdd, 0xff, 0xff, 0xff, 0xff}}),
         false},
        {"map claims more pairs", cat({{0x83}, str("Sql"), str("x")}), false},
        {"unknown key with huge nested array",
         cat({{0x81}, str("Zz"), {0xdd, 0xff, 0xff, 0xff, 0xff, 0xc0}}), false},
        {"ext type", cat({{0x81}, str("Zz"), {0xd4, 0x01, 0x00}}), false},
        {"reserved byte", cat({{0x81}, str("Zz"), {0xc1}}), false},
        {"string longer than input", cat({{0x81}, str("Sql"), {0xdb, 0, 0, 1, 0, 'a'}}), false},
        {"trailing bytes", {0x80, 0x00}, false},
    };
    // A refusal's message is printed so that an unexpected refusal shows its reason.
    for (const auto &c : cases) {
        auto r = wire::decodeRequest(c.bytes);
        EXPECT_EQ(r.ok(), c.ok) << c.name << (r.ok() ? "" : ": " + r.error().message);
    }
}

TEST(MessageTest, EveryTruncationIsAnError) {
    wire::Request r;
    r.operation = wire::Operation::GetProc;
    r.procName = "PP_Login";
    r.param = kValues;
    const Bytes full = wire::encodeRequest(r);
    // Every cut below 200 bytes, then every 97th, keeps the long request quick to test.
    for (std::size_t n = 0; n < full.size(); n += (n < 200 ? 1 : 97))
        EXPECT_FALSE(wire::decodeRequest({full.data(), n})) << "cut at " << n;

    // A response this short lets every cut be tried.
    const Bytes answer = wire::encodeResponse({"OK", std::string("值"), Bytes(40, 1), "s"});
    for (std::size_t n = 0; n < answer.size(); ++n)
        EXPECT_FALSE(wire::decodeResponse({answer.data(), n})) << "cut at " << n;
}

TEST(MessageTest, ResponseFieldsOfTheWrongTypeRefused) {
    // Each map holds one field of the wrong kind: an integer for sErr, a string for Packet, an
    // array for Ret, true for Session.
    const Bytes cases[] = {
        cat({{0x81}, str("sErr"), {0x01}}),
        cat({{0x81}, str("Packet"), str("abc")}),
        cat({{0x81}, str("Ret"), {0x90}}),
        cat({{0x81}, str("Session"), {0xc3}}),
    };
    for (const Bytes &b : cases)
        EXPECT_FALSE(wire::decodeResponse(b));
}

} // namespace
