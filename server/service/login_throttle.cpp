/*
 * Counts failed logins twice, under the lowercased name and under the peer address, in one map
 * whose key prefixes keep the two apart. An attempt is allowed only when neither key is paused. A
 * record's window starts at its first failure and expires whole after kWindowSeconds.
 */
#include "login_throttle.h"

#include <algorithm>

namespace qm {

namespace {

std::string nameKey(std::string_view login) {
    std::string key = "n:";
    for (char c : login.substr(0, 256))
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return key;
}

std::string peerKey(std::string_view peer) { return "a:" + std::string(peer.substr(0, 64)); }

// Records are few unless someone sprays names; past this many the oldest
// windows are dropped first.
constexpr std::size_t kMaxRecords = 100000;

} // namespace

bool LoginThrottle::allowsKey(const std::string &key, std::int64_t now) {
    auto it = m_records.find(key);
    if (it == m_records.end())
        return true;
    if (now - it->second.firstFailure >= kWindowSeconds) {
        m_records.erase(it);
        return true;
    }
    return now >= it->second.pausedUntil;
}

void LoginThrottle::failKey(const std::string &key, std::int64_t now) {
    Record &r = m_records[key];
    if (r.failures == 0 || now - r.firstFailure >= kWindowSeconds)
        r = Record{now, 0, 0};
    ++r.failures;
    if (r.failures >= kFreeFailures) {
        // The pause doubles from the fifth failure: 5 gives 1 s, 6 gives 2 s, 9 gives 16 s, and
        // from 10 on 32 is capped at 30 s.
        const int over = std::min(r.failures - kFreeFailures, 5);
        r.pausedUntil = now + std::min<std::int64_t>(kMaxPauseSeconds, std::int64_t{1} << over);
    }
}

void LoginThrottle::prune(std::int64_t now) {
    // Sweeps only when the map is full or a window has passed since the last sweep. Expired
    // records go first; if the map is still full, every record is dropped.
    if (m_records.size() < kMaxRecords && now - m_lastPrune < kWindowSeconds)
        return;
    m_lastPrune = now;
    std::erase_if(m_records, [now](const auto &e) { return now - e.second.firstFailure >= kWindowSeconds; });
    if (m_records.size() >= kMaxRecords)
        m_records.clear();
}

bool LoginThrottle::allows(std::string_view login, std::string_view peer, std::int64_t now) {
    std::lock_guard lock(m_mutex);
    bool byName = allowsKey(nameKey(login), now);
    bool byPeer = peer.empty() || allowsKey(peerKey(peer), now);
    return byName && byPeer;
}

void LoginThrottle::failed(std::string_view login, std::string_view peer, std::int64_t now) {
    std::lock_guard lock(m_mutex);
    prune(now);
    failKey(nameKey(login), now);
    if (!peer.empty())
        failKey(peerKey(peer), now);
}

// Clears only the name; the address keeps its failures.
void LoginThrottle::succeeded(std::string_view login) {
    std::lock_guard lock(m_mutex);
    m_records.erase(nameKey(login));
}

} // namespace qm
