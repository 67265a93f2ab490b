#pragma once
// One writer at a time per database file, served in arrival order.

#include <chrono>
#include <cstddef>

#include "common/fifo_semaphore.h"

namespace qm::sqlite {

// SQLite lets one connection write at a time and makes the others poll with
// growing sleeps (its busy handler): under load the early arrivals can lose to
// later ones again and again, so a few requests wait seconds and then fail
// with "database is locked". Writers of this process queue here instead and
// are handed the turn one after another, in the order they asked.
class WriteQueue {
public:
    WriteQueue() = default;
    WriteQueue(const WriteQueue &) = delete;
    WriteQueue &operator=(const WriteQueue &) = delete;

    // Waits for the turn; false when it did not come within `timeout` (the
    // caller then holds nothing).
    bool enter(std::chrono::milliseconds timeout) { return m_turn.acquireFor(timeout); }
    // Hands the turn to the longest waiter, or frees it.
    void leave() { m_turn.release(); }
    // Threads waiting for the turn (not counting its holder).
    std::size_t waiting() { return m_turn.waiting(); }

private:
    FifoSemaphore m_turn{1};
};

// Holds the turn for one scope; empty when made without a queue.
class WriteTurn {
public:
    WriteTurn() = default;
    WriteTurn(const WriteTurn &) = delete;
    WriteTurn &operator=(const WriteTurn &) = delete;
    ~WriteTurn() { release(); }

    // False on timeout. Entering again while held does nothing.
    bool acquire(WriteQueue *queue, std::chrono::milliseconds timeout) {
        if (m_queue || !queue)
            return true;
        if (!queue->enter(timeout))
            return false;
        m_queue = queue;
        return true;
    }
    void release() {
        if (m_queue)
            m_queue->leave();
        m_queue = nullptr;
    }
    bool held() const { return m_queue != nullptr; }

private:
    WriteQueue *m_queue = nullptr;
};

} // namespace qm::sqlite
