#pragma once
// Busy state of a frame for the length of a scope: the frame is disabled and
// the wait cursor shown, and both are restored however the scope ends (a
// return, an abort, an error). A guard inside another leaves the outer
// guard's state alone.

#include <QPointer>
#include <QWidget>

class WaitGuard {
public:
    explicit WaitGuard(QWidget *frame = nullptr);
    ~WaitGuard();
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;

private:
    QPointer<QWidget> m_frame;
    bool m_wasEnabled = true;
    bool m_ownsCursor = false;
};
