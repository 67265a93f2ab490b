#pragma once
// The footer strip under a grid: each column's summary painted at the
// column's place, following resizes, moves, hiding and horizontal scrolling.
// A separate widget, not a fake row, so sorting, selection and export never
// meet it.

#include <QWidget>

class QTableView;
class TGridModel;

class TGridFooter : public QWidget {
    Q_OBJECT
public:
    TGridFooter(QTableView *table, TGridModel *model, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The text under the column (what the user reads); for tests.
    QString textAt(int logicalColumn) const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTableView *m_table; // not owned
    TGridModel *m_model; // not owned
};
