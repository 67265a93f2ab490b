#pragma once
// One pane of a two-pane splitter whose size is a saved setting (a detail panel's height,
// a tree's width). A size set before the splitter is laid out is kept and applied once it
// has its size; every size is clamped so that both panes stay usable.

#include <QObject>

class QSplitter;

class TSplitterPane : public QObject {
public:
    // index: the pane (0 or 1) whose size is set; initial: its size at the first showing.
    TSplitterPane(QSplitter *splitter, int index, int initial);

    // The pane's size along the splitter (height of a vertical one, width of a horizontal one).
    int Size() const;
    void SetSize(int size);

    // Limits: the pane and the other one keep at least these sizes.
    static constexpr int kMinPane = 60;
    static constexpr int kMinOther = 80;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int total() const;

    QSplitter *m_splitter; // not owned: the parent
    int m_index;
    int m_pending;
};
