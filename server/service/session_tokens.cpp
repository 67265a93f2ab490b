/*
 * Issues and checks self-contained session tokens of the form base64url(payload) "."
 * base64url(HMAC-SHA-256 of payload), where the payload is "version|userId|port|expiry". issue
 * stamps the expiry as now plus the idle timeout and signs with the shared secret. verify splits
 * at the dot, decodes both halves, recomputes and compares the MAC before reading any field, then
 * checks the version, the port and the expiry. The base64url helpers write no padding and decode
 * strictly, so each token has one spelling only.
 */
#include "session_tokens.h"

#include <array>
#include <charconv>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace qm {

namespace {

// The base64url alphabet: a character's index is its six-bit value, so the encoder and sextet
// share this one table.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kVersion = "1";

int sextet(char c) {
    auto pos = kAlphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// Succeeds only when the whole text is one number that fits T: "" and "12x" fail, and so does a
// value too large for T, since from_chars then reports result_out_of_range.
template <class T> bool parseNumber(std::string_view s, T &out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits "a|b|c|d" into exactly `n` fields.
std::optional<std::vector<std::string_view>> fields(std::string_view s, std::size_t n) {
    // Example: "1|u|5|99" gives four views; "" gives one empty field and "a||b" an empty middle
    // one, so empty fields are kept and counted toward `n`.
    std::vector<std::string_view> out;
    while (true) {
        auto bar = s.find('|');
        out.push_back(s.substr(0, bar));
        if (bar == std::string_view::npos)
            break;
        s.remove_prefix(bar + 1);
    }
    if (out.size() != n)
        return std::nullopt;
    return out;
}

} // namespace

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    // Every 3 bytes become 4 characters, and a tail of 1 or 2 bytes becomes 2 or 3, so 4 bytes
    // reserve (16 + 2) / 3 = 6.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift : {18, 12, 6, 0})
            out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    std::size_t rest = bytes.size() - i;
    // With no padding, the spare low bits of the tail's last character are written as zero, which
    // is what the decoder's leftover check requires.
    if (rest == 1) {
        unsigned v = at(i) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
    } else if (rest == 2) {
        unsigned v = at(i) << 16 | at(i + 1) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
    }
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    // One character beyond whole groups of four holds only 6 bits, less than a byte, and the
    // encoder never produces such a length.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = sextet(c);
        if (v < 0)
            return std::nullopt;
        // Only the low bits + 8 bits of acc are ever read, so the older high bits that the
        // unsigned shift pushes out do no harm.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        // Example: two characters give 12 bits, so one byte is emitted and 4 bits remain for the
        // leftover check.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, or two texts would decode to one token.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

SessionTokens::SessionTokens(std::string secret, std::int64_t idleTimeoutSeconds)
    : m_secret(std::move(secret)), m_idleTimeout(idleTimeoutSeconds) {}

std::string SessionTokens::sign(std::string_view payload) const {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), m_secret.data(), static_cast<int>(m_secret.size()),
         reinterpret_cast<const unsigned char *>(payload.data()), payload.size(), mac.data(),
         &length);
    return std::string(reinterpret_cast<const char *>(mac.data()), length);
}

std::string SessionTokens::issue(std::string_view userId, std::int32_t port,
                                 std::int64_t now) const {
    std::string payload = std::string(kVersion) + "|" + std::string(userId) + "|" +
                          std::to_string(port) + "|" + std::to_string(now + m_idleTimeout);
    // Example: user 7 on port 5, issued at 1000 with a 3600-second timeout, signs the payload
    // "1|7|5|4600".
    return base64UrlEncode(payload) + "." + base64UrlEncode(sign(payload));
}

std::optional<Session> SessionTokens::verify(std::string_view token, std::int32_t port,
                                             std::int64_t now) const {
    // The alphabet has no dot, so a token with a second dot fails to decode its signature half.
    auto dot = token.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    auto payload = base64UrlDecode(token.substr(0, dot));
    auto mac = base64UrlDecode(token.substr(dot + 1));
    if (!payload || !mac)
        return std::nullopt;
    const std::string expected = sign(*payload);
    // The size test comes first because CRYPTO_memcmp reads expected.size() bytes from both
    // buffers. That comparison takes the same time wherever the bytes differ. The fields are
    // parsed only after this passes, so only payloads signed with this secret are ever read.
    if (mac->size() != expected.size() ||
        CRYPTO_memcmp(mac->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;

    auto parts = fields(*payload, 4);
    if (!parts || (*parts)[0] != kVersion)
        return std::nullopt;
    Session s;
    s.userId = std::string((*parts)[1]);
    if (!parseNumber((*parts)[2], s.port) || !parseNumber((*parts)[3], s.expiresAt))
        return std::nullopt;
    // kAnyPort skips the port test. Expiry is exclusive: a token expiring at 4600 verifies at 4599
    // and fails at 4600.
    if ((port != kAnyPort && s.port != port) || now >= s.expiresAt)
        return std::nullopt;
    return s;
}

} // namespace qm
