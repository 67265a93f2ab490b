#include "data/OffGuiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// How long the GUI thread simply waits before it starts handling events: most calls answer
// sooner, and a window repainted in the middle of a short call would only be painted again
// right after it (the frames disable themselves for every call).
constexpr std::chrono::milliseconds kQuietWait{50};

} // namespace

void RunOffGuiThread(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    QEventLoop loop;
    QEventLoop *running = nullptr; // the loop once the GUI thread runs it, under m
    std::thread worker([&] {
        work();
        std::lock_guard lock(m);
        done = true;
        if (running)
            QMetaObject::invokeMethod(running, "quit", Qt::QueuedConnection);
        cv.notify_one();
    });
    {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, kQuietWait, [&] { return done; }))
            running = &loop;
    }
    if (running)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}
