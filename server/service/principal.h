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
    // He sees few of the clients (seesFewClients), as last counted.
    bool fewClients = false;

    // The right bits the client computes for a function: 7 for an
    // administrator, -1 when the role lacks it.
    int rights(int function) const;
};

// The user's row and his role's rights; nullopt when there is no such user.
Result<std::optional<Principal>> loadPrincipal(Connection &c, std::int64_t userId);

// The administrator and the users who may search every client: no row limit.
inline bool seesEveryClient(const Principal &who) { return who.isAdmin || who.isSearchAll; }

// Whether a user whose reads are limited sees few clients: V * V < 1000 * N
// for V of N clients, where his lists are found faster from the keys of his
// clients than by walking an index in the list's order (tsql/access.cpp).
// Counts at most sqrt(1000 * N) rows of each part of what he sees.
Result<bool> seesFewClients(Connection &c, const Principal &who);

// The same clients are visible to both (the parts of a row scope).
bool sameSight(const Principal &a, const Principal &b);

class PrincipalCache {
public:
    using Clock = std::chrono::steady_clock;
    explicit PrincipalCache(Clock::duration maxAge = std::chrono::seconds(1),
                            Clock::duration sizeAge = std::chrono::seconds(60))
        : m_maxAge(maxAge), m_sizeAge(sizeAge) {}

    // The user of `port` as cached, or as loaded through `load` when the
    // entry is missing or older than the maximum age. Null for no user.
    // How many clients he sees changes slowly and costs more to find out:
    // `size` (seesFewClients) runs when his sight changed or the last count
    // is older than the size age. The count only chooses a plan: when it
    // fails, the user is taken for one who sees many (the plain limit).
    template <class Load, class Size>
    Result<std::shared_ptr<const Principal>> get(std::int32_t port, std::int64_t userId, Load &&load, Size &&size) {
        const Key key{port, userId};
        const auto now = Clock::now();
        std::shared_ptr<const Principal> previous;
        Clock::time_point sizedAt = now;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(key);
            if (it != m_entries.end() && now - it->second.loadedAt < m_maxAge)
                return it->second.principal;
            if (it != m_entries.end()) {
                previous = it->second.principal;
                sizedAt = it->second.sizedAt;
            }
        }
        Result<std::optional<Principal>> loaded = load();
        if (!loaded)
            return loaded.error();
        std::shared_ptr<const Principal> p;
        if (*loaded) {
            Principal &who = **loaded;
            if (previous && sameSight(*previous, who) && now - sizedAt < m_sizeAge) {
                who.fewClients = previous->fewClients;
            } else {
                Result<bool> few = size(who);
                who.fewClients = few && *few;
                sizedAt = now;
            }
            p = std::make_shared<const Principal>(std::move(who));
        }
        std::lock_guard lock(m_mutex);
        if (m_entries.size() >= kMaxEntries)
            m_entries.clear();
        m_entries[key] = Entry{p, now, sizedAt};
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
        Clock::time_point sizedAt;
    };
    Clock::duration m_maxAge;
    Clock::duration m_sizeAge;
    std::mutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
};

} // namespace qm
