#pragma once
// Lets a fixed number of requests work on the databases at once, the others
// waiting in arrival order.

#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

namespace qm {

// With every HTTP worker running its query at once, the CPU is shared among
// them all: a cheap request stays in the crowd as long as the crowd lasts and
// a long search takes many times its own cost. Admitting as many as there are
// cores, first come first served, bounds every request's wait by the work
// queued ahead of it, which is what keeps the slowest answers short.
class AdmissionGate {
public:
    explicit AdmissionGate(std::size_t slots);
    AdmissionGate(const AdmissionGate &) = delete;
    AdmissionGate &operator=(const AdmissionGate &) = delete;

    void enter();
    void leave();
    // Requests waiting for a slot.
    std::size_t waiting();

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
    struct Waiter {
        std::condition_variable wake;
        bool admitted = false;
    };
    std::mutex m_mutex;
    std::size_t m_free;
    std::list<Waiter *> m_waiting; // oldest first
};

} // namespace qm
