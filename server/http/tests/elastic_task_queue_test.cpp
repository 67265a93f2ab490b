#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "http/elastic_task_queue.h"

namespace qm::http {
namespace {

// Jobs that hold their worker until released, as a kept-alive connection
// holds its worker while the desk sits idle.
class Blockers {
public:
    std::function<void()> job() {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_running;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
            --m_running;
            ++m_done;
            m_changed.notify_all();
        };
    }
    // Waits until `n` jobs run at once; false if that never happens (the
    // bound only keeps a broken pool from hanging the test).
    bool waitRunning(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_running >= n; });
    }
    bool waitDone(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_done >= n; });
    }
    int running() {
        std::lock_guard lock(m_mutex);
        return m_running;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    int m_done = 0;
    bool m_released = false;
};

TEST(ElasticTaskQueue, GrowsPastItsBaseWhileWorkersAreHeld) {
    // A fixed pool of two would leave the later jobs queued behind the held ones.
    ElasticTaskQueue queue(2, 64);
    Blockers b;
    for (int i = 0; i < 10; ++i)
        queue.enqueue(b.job());
    EXPECT_TRUE(b.waitRunning(10));
    EXPECT_GE(queue.threadCount(), 10u);
    b.release();
    EXPECT_TRUE(b.waitDone(10));
    queue.shutdown();
}

TEST(ElasticTaskQueue, NeverExceedsItsCeilingAndRunsEveryJob) {
    ElasticTaskQueue queue(1, 3);
    Blockers b;
    for (int i = 0; i < 5; ++i)
        queue.enqueue(b.job());
    EXPECT_TRUE(b.waitRunning(3));
    EXPECT_EQ(queue.threadCount(), 3u);
    EXPECT_EQ(b.running(), 3);
    b.release();
    EXPECT_TRUE(b.waitDone(5));
    queue.shutdown();
}

TEST(ElasticTaskQueue, ExtraWorkersRetireWhenIdleAndNewOnesStartAgain) {
    ElasticTaskQueue queue(1, 8, std::chrono::milliseconds(1));
    {
        Blockers b;
        for (int i = 0; i < 4; ++i)
            queue.enqueue(b.job());
        ASSERT_TRUE(b.waitRunning(4));
        b.release();
        ASSERT_TRUE(b.waitDone(4));
    }
    // The three extra workers end on their own; the base one stays.
    for (int i = 0; i < 2000 && queue.threadCount() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(queue.threadCount(), 1u);
    Blockers again;
    for (int i = 0; i < 4; ++i)
        queue.enqueue(again.job());
    EXPECT_TRUE(again.waitRunning(4));
    again.release();
    EXPECT_TRUE(again.waitDone(4));
    queue.shutdown();
}

} // namespace
} // namespace qm::http
