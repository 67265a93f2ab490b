#pragma once
// The group-by box above a grid: the user drops column headers on it to group
// the rows; each grouped column shows as a button that ungroups it again.

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class TGridModel;

class TGroupByBox : public QWidget {
    Q_OBJECT
public:
    explicit TGroupByBox(TGridModel *model, QWidget *parent = nullptr);

signals:
    // The new list of group columns, outermost first.
    void groupingRequested(const QList<int> &columns);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void refresh();
    TGridModel *m_model; // not owned
    QHBoxLayout *m_layout;
    QLabel *m_hint;
};
