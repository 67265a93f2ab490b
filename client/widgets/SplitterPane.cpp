/*
 * Keeps the size of one pane of a two-pane QSplitter and defers any size set before the splitter
 * is laid out. While the splitter is hidden or has no length, SetSize only stores the size in
 * m_pending. The event filter on the splitter applies that stored size on the next Show or Resize,
 * and Size reports the pending value until then.
 */
#include "SplitterPane.h"

#include <QEvent>
#include <QSplitter>

#include <algorithm>

TSplitterPane::TSplitterPane(QSplitter *splitter, int index, int initial)
    : QObject(splitter), m_splitter(splitter), m_index(index), m_pending(initial)
{
    splitter->installEventFilter(this);
}

int TSplitterPane::total() const
{
    // Example: a vertical splitter 500 pixels tall with a 5-pixel handle leaves 495 to share
    // between the panes.
    const int length = m_splitter->orientation() == Qt::Vertical ? m_splitter->height() : m_splitter->width();
    return length - m_splitter->handleWidth();
}

int TSplitterPane::Size() const
{
    const QList<int> sizes = m_splitter->sizes();
    if (m_pending >= 0 || m_index >= sizes.size())
        return m_pending;
    return sizes.at(m_index);
}

void TSplitterPane::SetSize(int size)
{
    const int all = total();
    if (!m_splitter->isVisible() || all <= 0) {
        m_pending = size; // applied once the splitter has its size
        return;
    }
    m_pending = -1;
    // With 495 to share, a request of 30 becomes 60 and a request of 450 becomes 415, which keeps
    // 80 for the other pane.
    const int pane = std::clamp(size, kMinPane, std::max(kMinPane, all - kMinOther));
    m_splitter->setSizes(m_index == 0 ? QList<int>{pane, all - pane} : QList<int>{all - pane, pane});
}

bool TSplitterPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_splitter && m_pending >= 0 &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        SetSize(m_pending);
    return QObject::eventFilter(watched, event);
}
