#pragma once
// Lets a fixed number of requests work on the databases at once, the others
// waiting in arrival order.

#include <cstddef>

#include "common/fifo_semaphore.h"

namespace qm {

// With every HTTP worker running its query at once, the CPU is shared among
// them all: a cheap request stays in the crowd as long as the crowd lasts and
// a long search takes many times its own cost. Admitting as many as there are
// cores, first come first served, bounds every request's wait by the work
// queued ahead of it, which is what keeps the slowest answers short.
class AdmissionGate {
public:
    // At least one slot.
    explicit AdmissionGate(std::size_t count) : m_slots(count) {}
    AdmissionGate(const AdmissionGate &) = delete;
    AdmissionGate &operator=(const AdmissionGate &) = delete;

    void enter() { m_slots.acquire(); }
    void leave() { m_slots.release(); }
    // Requests waiting for a slot.
    std::size_t waiting() { return m_slots.waiting(); }

    class Pass {
    public:
        explicit Pass(AdmissionGate &gate) : m_gate(gate) { m_gate.enter(); }
        ~Pass() { m_gate.leave(); }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        AdmissionGate &m_gate;
    };

private:
    FifoSemaphore m_slots;
};

} // namespace qm
