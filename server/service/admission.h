#pragma once
// Lets a fixed number of requests work on the databases at once, the others
// waiting in arrival order; no user holds more than his share of the slots.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace qm {

// With every HTTP worker running its query at once, the CPU is shared among
// them all: a cheap request stays in the crowd as long as the crowd lasts and
// a long search takes many times its own cost. Admitting as many as there are
// cores, first come first served, bounds every request's wait by the work
// queued ahead of it, which is what keeps the slowest answers short. A user
// whose requests already hold his share waits while others go ahead, so one
// desk's heavy queries never take every slot.
class AdmissionGate {
public:
    using Clock = std::chrono::steady_clock;

    // At least one slot; `perUser` 0 means half of them (at least one).
    explicit AdmissionGate(std::size_t count, std::size_t perUser = 0);
    AdmissionGate(const AdmissionGate &) = delete;
    AdmissionGate &operator=(const AdmissionGate &) = delete;

    void enter(const std::string &user);
    void leave(const std::string &user);
    // Requests waiting for a slot.
    std::size_t waiting() const;
    // How long every slot has been taken; zero while one is free.
    Clock::duration saturatedFor() const;
    std::size_t capacity() const { return m_slots; }
    std::size_t perUser() const { return m_perUser; }

    class Pass {
    public:
        Pass(AdmissionGate &gate, std::string user) : m_gate(gate), m_user(std::move(user)) {
            m_gate.enter(m_user);
        }
        ~Pass() { m_gate.leave(m_user); }
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        AdmissionGate &m_gate;
        std::string m_user;
    };

private:
    struct Waiter {
        const std::string *user;
        std::condition_variable cv;
        bool admitted = false;
    };
    bool mayEnter(const std::string &user) const;
    void take(const std::string &user);
    void admitWaiting();

    const std::size_t m_slots;
    const std::size_t m_perUser;
    mutable std::mutex m_mutex;
    std::list<Waiter *> m_queue; // in arrival order
    std::map<std::string, std::size_t> m_held;
    std::size_t m_inUse = 0;
    Clock::time_point m_fullSince{};
};

} // namespace qm
