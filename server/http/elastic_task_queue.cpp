/*
 * Runs queued jobs on a pool that keeps m_base permanent workers and grows to m_max when jobs are
 * waiting. enqueue() starts a temporary worker when the queued jobs outnumber the idle workers. A
 * temporary worker that waits m_retireAfter with nothing to do ends and records its id in
 * m_finished; the next enqueue() joins it. shutdown() sets m_stopping, and workers finish the
 * queue before they exit. All counters and lists are guarded by m_mutex.
 */
#include "elastic_task_queue.h"

#include <algorithm>

namespace qm::http {

// At least one base worker and a ceiling no lower than the base: (0, 0) gives base 1 and max 1.
ElasticTaskQueue::ElasticTaskQueue(std::size_t baseThreads, std::size_t maxThreads,
                                   std::chrono::milliseconds retireAfter)
    : m_base(std::max<std::size_t>(baseThreads, 1)),
      m_max(std::max(maxThreads, std::max<std::size_t>(baseThreads, 1))),
      m_retireAfter(retireAfter) {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_base; ++i)
        startWorker();
}

ElasticTaskQueue::~ElasticTaskQueue() {
    shutdown();
}

void ElasticTaskQueue::startWorker() {
    // The first m_base workers started are permanent, and permanent workers end only at shutdown,
    // so later starts are always temporary.
    const bool permanent = m_live < m_base;
    ++m_live;
    m_threads.emplace_back([this, permanent] { work(permanent); });
}

void ElasticTaskQueue::enqueue(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    // Reap workers that retired: they hold no lock and are about to return.
    if (!m_finished.empty()) {
        for (auto id : m_finished) {
            auto it = std::find_if(m_threads.begin(), m_threads.end(),
                                   [id](const std::thread &t) { return t.get_id() == id; });
            if (it != m_threads.end()) {
                it->join();
                m_threads.erase(it);
            }
        }
        m_finished.clear();
    }
    m_jobs.push_back(std::move(job));
    // Example: two idle workers and three queued jobs gives 2 < 3, so one more worker starts if
    // m_live is under m_max.
    if (m_idle < m_jobs.size() && m_live < m_max)
        startWorker();
    m_wake.notify_one();
}

void ElasticTaskQueue::work(bool permanent) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        bool woke;
        if (permanent) {
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            woke = true;
        } else {
            woke =
                m_wake.wait_for(lock, m_retireAfter, [&] { return m_stopping || !m_jobs.empty(); });
        }
        --m_idle;
        // A worker leaves only when the queue is empty; a timed-out wait with jobs present still
        // takes a job.
        if (m_jobs.empty() && (m_stopping || !woke)) {
            --m_live;
            // During shutdown the threads are joined from shutdown's own vector, so nothing needs
            // reaping.
            if (!m_stopping)
                m_finished.push_back(std::this_thread::get_id());
            return;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // The job runs without the lock so that enqueue() and other workers can go on.
        lock.unlock();
        job();
        lock.lock();
    }
}

void ElasticTaskQueue::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && m_threads.empty())
            return;
        m_stopping = true;
        // Joins happen outside the lock because exiting workers need the lock to return.
        threads.swap(m_threads);
        m_finished.clear();
    }
    m_wake.notify_all();
    for (auto &t : threads)
        if (t.joinable())
            t.join();
}

std::size_t ElasticTaskQueue::threadCount() const {
    std::lock_guard lock(m_mutex);
    return m_live;
}

} // namespace qm::http
