/*
 * A counting semaphore whose free count and list of waiters share one mutex; each waiter lives on
 * its own thread's stack. release() marks the oldest waiter granted instead of raising the count,
 * so m_free stays zero while anyone waits, and acquiring threads take a free slot only when nobody
 * is queued.
 */
#include "fifo_semaphore.h"

#include <algorithm>

namespace qm {

// A count of zero is raised to one.
FifoSemaphore::FifoSemaphore(std::size_t count) : m_free(std::max<std::size_t>(count, 1)) {}

void FifoSemaphore::acquire() {
    std::unique_lock lock(m_mutex);
    if (m_free > 0 && m_waiting.empty()) {
        --m_free;
        return;
    }
    Waiter me;
    m_waiting.push_back(&me);
    me.wake.wait(lock, [&] { return me.granted; });
}

bool FifoSemaphore::acquireFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (m_free > 0 && m_waiting.empty()) {
        --m_free;
        return true;
    }
    Waiter me;
    auto position = m_waiting.insert(m_waiting.end(), &me);
    if (me.wake.wait_for(lock, timeout, [&] { return me.granted; }))
        return true;
    // On timeout the waiter unlinks its own stack entry before returning, so release() never
    // touches it afterwards.
    m_waiting.erase(position);
    return false;
}

void FifoSemaphore::release() {
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        ++m_free;
        return;
    }
    // Notified under the lock because the waiter lives on its own stack.
    Waiter *next = m_waiting.front();
    m_waiting.pop_front();
    next->granted = true;
    next->wake.notify_one();
}

std::size_t FifoSemaphore::waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

} // namespace qm
