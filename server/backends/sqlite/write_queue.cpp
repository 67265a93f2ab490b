#include "write_queue.h"

namespace qm::sqlite {

bool WriteQueue::enter(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_held && m_waiting.empty()) {
        m_held = true;
        return true;
    }
    Waiter me;
    auto position = m_waiting.insert(m_waiting.end(), &me);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The turn is handed over (granted) rather than freed, so no thread that
    // arrives later can slip in between.
    if (me.wake.wait_until(lock, deadline, [&] { return me.granted; }))
        return true;
    m_waiting.erase(position);
    return false;
}

void WriteQueue::leave() {
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        m_held = false;
        return;
    }
    Waiter *next = m_waiting.front();
    m_waiting.pop_front();
    next->granted = true;
    next->wake.notify_one();
}

std::size_t WriteQueue::waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

} // namespace qm::sqlite
