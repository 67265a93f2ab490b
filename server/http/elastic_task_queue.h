#pragma once
// The worker pool of the HTTP listener.
//
// The listener serves a kept-alive connection on one worker for the whole
// life of the connection, idle or not. With a fixed pool, as many idle desks
// as there are workers leave every further connection queued until one of
// them times out. This pool therefore starts a new worker whenever a job
// arrives and no worker is free, up to a hard ceiling, and lets workers above
// the base size end after they have been idle for a while.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::http {

class ElasticTaskQueue {
public:
    ElasticTaskQueue(std::size_t baseThreads, std::size_t maxThreads,
                     std::chrono::milliseconds retireAfter = std::chrono::seconds(30));
    ~ElasticTaskQueue();
    ElasticTaskQueue(const ElasticTaskQueue &) = delete;
    ElasticTaskQueue &operator=(const ElasticTaskQueue &) = delete;

    void enqueue(std::function<void()> job);
    // Runs the queued jobs to the end, then joins every worker.
    void shutdown();

    std::size_t threadCount() const;

private:
    void startWorker();
    void work(bool permanent);

    const std::size_t m_base;
    const std::size_t m_max;
    const std::chrono::milliseconds m_retireAfter;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;      // joined at shutdown
    std::vector<std::thread::id> m_finished; // retired workers to reap
    std::size_t m_live = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace qm::http
