#pragma once
// Signed, self-contained session tokens: any instance that knows the secret
// can check one, so instances behind a load balancer share no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct Session {
    std::string userId;
    std::int32_t port = 0;
    std::int64_t expiresAt = 0; // seconds since the epoch
};

class SessionTokens {
public:
    // `secret` keys the HMAC; an empty secret is refused by the caller.
    SessionTokens(std::string secret, std::int64_t idleTimeoutSeconds);

    // A token for the session, valid until now + the idle timeout.
    std::string issue(std::string_view userId, std::int32_t port, std::int64_t now) const;

    // Any port, for a check made before the request's port is known.
    static constexpr std::int32_t kAnyPort = -2147483647 - 1;
    // The session when the token is well formed, signed with this secret,
    // made for `port` and not expired at `now`.
    std::optional<Session> verify(std::string_view token, std::int32_t port,
                                  std::int64_t now) const;

    std::int64_t idleTimeout() const { return m_idleTimeout; }

private:
    std::string sign(std::string_view payload) const;

    std::string m_secret;
    std::int64_t m_idleTimeout;
};

// Base64url without padding (RFC 4648 section 5).
std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

} // namespace qm
