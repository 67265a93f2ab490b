#pragma once
// The user a request runs for, as the database holds him at that moment: his
// flags, department, search role and the function rights of his role. Read
// for every request; kept at most a second, so that a user disabled, deleted
// or given other rights on any instance is refused by every instance within
// that time.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "backends/backend.h"

namespace qm {

struct Principal {
    std::int64_t id = 0;
    bool isAdmin = false;
    int isUse = 0; // 0 disabled, 1 enabled, 2 enabled and may change others' clients
    bool isSearchAll = false;
    bool isSearchOrg = false;
    std::int64_t orgId = 0;
    std::int64_t searchRoleId = 0;
    std::int64_t roleId = 0;
    std::map<int, int> functions; // FuncID -> IsAdd + 2 * IsUpd + 4 * IsDel

    // The right bits the client computes for a function: 7 for an
    // administrator, -1 when the role lacks it.
    int rights(int function) const;
};

// The user's row and his role's rights; nullopt when there is no such user.
Result<std::optional<Principal>> loadPrincipal(Connection &c, std::int64_t userId);

class PrincipalCache {
public:
    using Clock = std::chrono::steady_clock;
    explicit PrincipalCache(Clock::duration maxAge = std::chrono::seconds(1)) : m_maxAge(maxAge) {}

    // The user of `port` as cached, or as loaded through `load` when the
    // entry is missing or older than the maximum age. Null for no user.
    template <class Load>
    Result<std::shared_ptr<const Principal>> get(std::int32_t port, std::int64_t userId, Load &&load) {
        const Key key{port, userId};
        const auto now = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(key);
            if (it != m_entries.end() && now - it->second.loadedAt < m_maxAge)
                return it->second.principal;
        }
        Result<std::optional<Principal>> loaded = load();
        if (!loaded)
            return loaded.error();
        std::shared_ptr<const Principal> p;
        if (*loaded)
            p = std::make_shared<const Principal>(std::move(**loaded));
        std::lock_guard lock(m_mutex);
        if (m_entries.size() >= kMaxEntries)
            m_entries.clear();
        m_entries[key] = Entry{p, now};
        return p;
    }

    // Forgets every user of `port` (after a change of users or rights made
    // through this instance).
    void forget(std::int32_t port);

private:
    static constexpr std::size_t kMaxEntries = 100000;
    struct Key {
        std::int32_t port;
        std::int64_t userId;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &k) const noexcept {
            return std::hash<std::int64_t>()(k.userId * 31 + k.port);
        }
    };
    struct Entry {
        std::shared_ptr<const Principal> principal;
        Clock::time_point loadedAt;
    };
    Clock::duration m_maxAge;
    std::mutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
};

} // namespace qm
