#pragma once
// One call in progress, as seen from outside it: the listener cancels it when
// its client goes away, the server when it stops. Cancelling stops the
// statement running on the call's connection at once; the call then answers
// an error and its transaction rolls back.

#include <atomic>
#include <mutex>

#include "backends/backend.h"

namespace qm {

class CallControl {
public:
    void cancel() {
        m_cancelled.store(true);
        std::lock_guard lock(m_mutex);
        if (m_connection)
            m_connection->cancel();
    }
    bool cancelled() const { return m_cancelled.load(); }

    // The connection runs the call's statements from now until the Attach ends.
    class Attach {
    public:
        Attach(CallControl &control, Connection &connection) : m_control(control) {
            connection.clearCancel();
            std::lock_guard lock(control.m_mutex);
            control.m_connection = &connection;
            if (control.cancelled())
                connection.cancel();
        }
        ~Attach() {
            std::lock_guard lock(m_control.m_mutex);
            m_control.m_connection = nullptr;
        }
        Attach(const Attach &) = delete;
        Attach &operator=(const Attach &) = delete;

    private:
        CallControl &m_control;
    };

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    Connection *m_connection = nullptr;
};

} // namespace qm
