#pragma once
// Which connections the listener keeps: at most so many in all and so many
// per peer address. A connection waiting for its next request is idle; when
// the table is full, the one idle the longest gives way to a new one, so
// connections that only sit there never keep a working desk out.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace qm::http {

class ConnectionTable {
public:
    using Id = std::uint64_t;
    ConnectionTable(std::size_t maxTotal, std::size_t maxPerPeer)
        : m_maxTotal(maxTotal), m_maxPerPeer(maxPerPeer) {}

    struct Admission {
        bool admitted = false;
        std::optional<Id> evicted; // an idle connection to close for this one
    };
    // A new connection from `peer`, idle until busy() says otherwise.
    Admission admit(Id id, const std::string &peer);
    // Reading or serving a request / waiting for the next one.
    void busy(Id id);
    void idle(Id id);
    void remove(Id id);

    std::size_t size() const;

private:
    struct Entry {
        std::string peer;
        bool idle = true;
        std::list<Id>::iterator idleAt;
    };
    void unlinkIdle(Entry &e);

    const std::size_t m_maxTotal, m_maxPerPeer;
    mutable std::mutex m_mutex;
    std::unordered_map<Id, Entry> m_entries;
    std::map<std::string, std::size_t> m_perPeer;
    std::list<Id> m_idle; // longest idle first
};

} // namespace qm::http
