#include "admission.h"

#include <algorithm>

namespace qm {

AdmissionGate::AdmissionGate(std::size_t slots) : m_free(std::max<std::size_t>(slots, 1)) {}

void AdmissionGate::enter() {
    std::unique_lock lock(m_mutex);
    if (m_free > 0 && m_waiting.empty()) {
        --m_free;
        return;
    }
    Waiter me;
    m_waiting.push_back(&me);
    me.wake.wait(lock, [&] { return me.admitted; });
}

void AdmissionGate::leave() {
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        ++m_free;
        return;
    }
    // The slot passes straight to the oldest waiter; notified under the lock
    // because the waiter lives on its own stack.
    Waiter *next = m_waiting.front();
    m_waiting.pop_front();
    next->admitted = true;
    next->wake.notify_one();
}

std::size_t AdmissionGate::waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

} // namespace qm
