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

void AdmissionGate::take(const std::string &user) {
    ++m_held[user];
    if (++m_inUse == m_slots)
        m_fullSince = Clock::now();
}

// The first waiters that may enter go, in arrival order; one held back by his
// share lets those behind him pass. Only the waiters let in are woken: with
// dozens waiting, waking them all on every change would cost more than the
// requests themselves.
void AdmissionGate::admitWaiting() {
    for (auto it = m_queue.begin(); it != m_queue.end() && m_inUse < m_slots;) {
        Waiter &w = **it;
        if (!mayEnter(*w.user)) {
            ++it;
            continue;
        }
        take(*w.user);
        w.admitted = true;
        w.cv.notify_one();
        it = m_queue.erase(it);
    }
}

void AdmissionGate::enter(const std::string &user) {
    std::unique_lock lock(m_mutex);
    if (m_queue.empty() && mayEnter(user)) {
        take(user);
        return;
    }
    Waiter me{&user};
    m_queue.push_back(&me);
    admitWaiting();
    me.cv.wait(lock, [&] { return me.admitted; });
}

void AdmissionGate::leave(const std::string &user) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_held.find(user); it != m_held.end() && --it->second == 0)
        m_held.erase(it);
    --m_inUse;
    admitWaiting();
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
