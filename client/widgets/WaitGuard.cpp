/*
 * Disables the frame and calls BeginWait on construction, then on destruction re-enables the frame
 * to its earlier state and calls EndWait only if no override cursor existed beforehand.
 */
#include "WaitGuard.h"

#include <QGuiApplication>

#include "data/UnitTool.h"

WaitGuard::WaitGuard(QWidget *frame) : m_frame(frame)
{
    if (m_frame) {
        m_wasEnabled = m_frame->isEnabled();
        m_frame->setEnabled(false);
    }
    m_ownsCursor = !QGuiApplication::overrideCursor();
    BeginWait();
}

WaitGuard::~WaitGuard()
{
    if (m_ownsCursor)
        EndWait();
    // QPointer is null if the frame was destroyed in the meantime, so a deleted frame is skipped.
    if (m_frame)
        m_frame->setEnabled(m_wasEnabled);
}
