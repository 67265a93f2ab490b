/*
 * Tracks every admitted connection by id with its peer address, keeps a count of connections per
 * peer, and keeps a list of idle ids in which the longest idle comes first. Each entry stores its
 * own position in that list, so busy() and remove() unlink it directly without searching. admit()
 * may pick one idle connection to make room, and leaves closing it to the caller. Every public
 * method holds the mutex, and unlinkIdle() expects the caller to hold it already.
 */
#include "connection_table.h"

namespace qm::http {

// Keeps the idle flag and the list membership in step; the stored list iterator stays valid until
// this erase.
void ConnectionTable::unlinkIdle(Entry &e) {
    if (e.idle) {
        m_idle.erase(e.idleAt);
        e.idle = false;
    }
}

ConnectionTable::Admission ConnectionTable::admit(Id id, const std::string &peer) {
    std::lock_guard lock(m_mutex);
    Admission a;
    auto &count = m_perPeer[peer];
    if (count >= m_maxPerPeer) {
        // The peer's own idle connection gives way first; else it waits its turn.
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it)
            if (m_entries[*it].peer == peer) {
                a.evicted = *it;
                break;
            }
        if (!a.evicted) {
            if (count == 0)
                m_perPeer.erase(peer);
            return a;
        }
    } else if (m_entries.size() >= m_maxTotal) {
        if (m_idle.empty())
            return a;
        a.evicted = m_idle.front();
    }
    if (a.evicted) {
        Entry &old = m_entries[*a.evicted];
        unlinkIdle(old);
        if (--m_perPeer[old.peer] == 0)
            m_perPeer.erase(old.peer);
        m_entries.erase(*a.evicted);
    }
    ++m_perPeer[peer];
    // A new connection starts idle, so it can itself be evicted before busy() is called.
    Entry &e = m_entries[id];
    e.peer = peer;
    e.idle = true;
    e.idleAt = m_idle.insert(m_idle.end(), id);
    a.admitted = true;
    return a;
}

void ConnectionTable::busy(Id id) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_entries.find(id); it != m_entries.end())
        unlinkIdle(it->second);
}

void ConnectionTable::idle(Id id) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    if (it == m_entries.end() || it->second.idle)
        return;
    it->second.idle = true;
    it->second.idleAt = m_idle.insert(m_idle.end(), id);
}

void ConnectionTable::remove(Id id) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return; // evicted earlier
    unlinkIdle(it->second);
    if (--m_perPeer[it->second.peer] == 0)
        m_perPeer.erase(it->second.peer);
    m_entries.erase(it);
}

std::size_t ConnectionTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace qm::http
