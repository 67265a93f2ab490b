#pragma once
// Slows down password guessing: after 5 failed logins for one login name, or
// from one address, within 15 minutes, further attempts are not checked
// until a pause has passed (1 s, doubling with each further failure, at most
// 30 s); meanwhile they answer as a failed login. A success clears the name.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

class LoginThrottle {
public:
    static constexpr int kFreeFailures = 5;
    static constexpr std::int64_t kWindowSeconds = 15 * 60;
    static constexpr std::int64_t kMaxPauseSeconds = 30;

    // Whether an attempt for `login` from `peer` may be checked at `now`
    // (seconds).
    bool allows(std::string_view login, std::string_view peer, std::int64_t now);
    void failed(std::string_view login, std::string_view peer, std::int64_t now);
    void succeeded(std::string_view login);

private:
    struct Record {
        std::int64_t firstFailure = 0;
        int failures = 0;
        std::int64_t pausedUntil = 0;
    };
    bool allowsKey(const std::string &key, std::int64_t now);
    void failKey(const std::string &key, std::int64_t now);
    void prune(std::int64_t now);

    std::mutex m_mutex;
    std::unordered_map<std::string, Record> m_records;
    std::int64_t m_lastPrune = 0;
};

} // namespace qm
