/*
 * Checks the URL-safe Base64 used in session tokens and the tokens themselves: issuing,
 * verification against port, time and secret, and rejection of any altered or truncated token.
 * Tokens are used as a signed part, a dot, then a signature, and the cases change one side or the
 * other.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/session_tokens.h"

namespace qm {
namespace {

TEST(Base64Url, RoundTripsEveryTailLength) {
    // Lengths 0 to 5 cover each remainder of three-byte groups; the last entry holds bytes outside
    // ASCII and a NUL.
    for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "\xff\xfe\x00\x01"}) {
        auto encoded = base64UrlEncode(s);
        // URL-safe output uses none of '+', '/' or '=' padding.
        EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos) << encoded;
        auto decoded = base64UrlDecode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(*decoded, s);
    }
    // A single character cannot encode any byte, '!' is outside the alphabet, and '=' padding is
    // not accepted.
    for (const char *bad : {"a", "ab!c", "Zm9=", "Zh"}) // "Zh" has non-zero spare bits
        EXPECT_FALSE(base64UrlDecode(bad)) << bad;
}

TEST(SessionTokens, AcceptsOnlyUntouchedUnexpiredTokensOfTheSamePort) {
    const std::int64_t t0 = 1'700'000'000;
    SessionTokens tokens("secret-one", 600);
    const std::string good = tokens.issue("42", 1, t0);

    // Always changes the character: 'A' becomes 'B', anything else becomes 'A'.
    auto flip = [](std::string s, std::size_t at) {
        s[at] = s[at] == 'A' ? 'B' : 'A';
        return s;
    };
    struct Case {
        const char *what;
        std::string token;
        std::int32_t port;
        std::int64_t now;
        bool accepted;
    };
    // Validity runs from issue up to but not including issue plus the idle time: 599 seconds later
    // is accepted, 600 is not.
    const std::vector<Case> cases = {
        {"fresh", good, 1, t0, true},
        {"just before expiry", good, 1, t0 + 599, true},
        {"at expiry", good, 1, t0 + 600, false},
        {"other port", good, 3, t0, false},
        {"payload altered", flip(good, 2), 1, t0, false},
        {"signature altered", flip(good, good.size() - 3), 1, t0, false},
        {"signature dropped", good.substr(0, good.find('.') + 1), 1, t0, false},
        {"other secret", SessionTokens("secret-two", 600).issue("42", 1, t0), 1, t0, false},
        {"empty", "", 1, t0, false},
        {"garbage", "not a token", 1, t0, false},
    };
    for (const auto &c : cases) {
        auto s = tokens.verify(c.token, c.port, c.now);
        EXPECT_EQ(s.has_value(), c.accepted) << c.what;
        if (s) {
            EXPECT_EQ(s->userId, "42");
            EXPECT_EQ(s->port, c.port);
        }
    }
}

TEST(SessionTokens, AnotherInstanceWithTheSameSecretAccepts) {
    SessionTokens a("shared", 60), b("shared", 60);
    // Issued at 100, verified at 130 by a separate instance with the same secret.
    auto s = b.verify(a.issue("7", 2, 100), 2, 130);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->userId, "7");
    // The expiry is counted from issue (100 + 60), not from the time of verification.
    EXPECT_EQ(s->expiresAt, 160);
}

} // namespace
} // namespace qm
