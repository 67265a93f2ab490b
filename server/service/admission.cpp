#include "admission.h"

#include <algorithm>

namespace qm {

AdmissionGate::AdmissionGate(std::size_t count, std::size_t perUser)
    : m_slots(std::max<std::size_t>(1, count)),
      m_perUser(perUser ? std::min(perUser, m_slots) : std::max<std::size_t>(1, m_slots / 2)) {}

bool AdmissionGate::mayEnter(const std::string &user) const {
    auto it = m_held.find(user);
    return m_inUse < m_slots && (it == m_held.end() || it->second < m_perUser);
}

void AdmissionGate::enter(const std::string &user) {
    std::unique_lock lock(m_mutex);
    auto me = m_queue.insert(m_queue.end(), &user);
    // The first waiter that may enter goes; one held back by his share lets
    // those behind him pass.
    m_changed.wait(lock, [&] {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
            if (mayEnter(**it))
                return it == me;
        return false;
    });
    m_queue.erase(me);
    ++m_held[user];
    if (++m_inUse == m_slots)
        m_fullSince = Clock::now();
    m_changed.notify_all();
}

void AdmissionGate::leave(const std::string &user) {
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_held.find(user); it != m_held.end() && --it->second == 0)
            m_held.erase(it);
        --m_inUse;
    }
    m_changed.notify_all();
}

std::size_t AdmissionGate::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

AdmissionGate::Clock::duration AdmissionGate::saturatedFor() const {
    std::lock_guard lock(m_mutex);
    return m_inUse < m_slots ? Clock::duration::zero() : Clock::now() - m_fullSince;
}

} // namespace qm
