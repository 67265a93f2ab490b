#pragma once
// A counting semaphore that serves its waiters in arrival order.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>

namespace qm {

// A slot freed while others wait is handed straight to the oldest of them
// rather than freed, so no thread that arrives later can slip in between.
class FifoSemaphore {
public:
    // At least one slot.
    explicit FifoSemaphore(std::size_t count);
    FifoSemaphore(const FifoSemaphore &) = delete;
    FifoSemaphore &operator=(const FifoSemaphore &) = delete;

    // Waits for a slot as long as it takes.
    void acquire();
    // Waits for a slot; false when none came within `timeout` (the caller
    // then holds nothing).
    bool acquireFor(std::chrono::milliseconds timeout);
    // Hands the slot to the longest waiter, or frees it.
    void release();
    // Threads waiting for a slot (not counting the holders).
    std::size_t waiting();

private:
    struct Waiter {
        std::condition_variable wake;
        bool granted = false;
    };
    std::mutex m_mutex;
    std::size_t m_free;
    std::list<Waiter *> m_waiting; // oldest first
};

} // namespace qm
