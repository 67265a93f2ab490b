// Group-by box: a drop target plus one button per grouped column.

#include "GroupByBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

#include "GridModel.h"
#include "GridTable.h"

// The box only reads the model and never changes it. Grouping changes leave through
// groupingRequested, and the buttons are rebuilt when the model signals a reset or a header
// change.
TGroupByBox::TGroupByBox(TGridModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_layout(new QHBoxLayout(this)),
      m_hint(new QLabel(QStringLiteral("拖动列标题至此处，按该列分组"), this))
{
    setObjectName(QStringLiteral("GroupByBox"));
    // Without this, dragEnterEvent and dropEvent are never called.
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    m_layout->setContentsMargins(6, 4, 6, 4);
    m_layout->setSpacing(4);
    m_hint->setEnabled(false);
    m_layout->addWidget(m_hint);
    // The layout order is fixed, and refresh relies on it: the hint at index 0, the column buttons
    // from index 1, and the stretch last.
    m_layout->addStretch(1);
    connect(model, &QAbstractItemModel::modelReset, this, &TGroupByBox::refresh);
    connect(model, &QAbstractItemModel::headerDataChanged, this, &TGroupByBox::refresh);
    refresh();
}

// Rebuilds the buttons from the model's group columns. For example, columns [3, 5] give buttons at
// layout indexes 1 and 2, ahead of the stretch.
void TGroupByBox::refresh()
{
    // Drop the old column buttons; the hint and the stretch stay.
    while (m_layout->count() > 2) {
        // Index 1 always holds the first remaining button, so taking it repeatedly empties
        // everything between the hint and the stretch.
        QLayoutItem *item = m_layout->takeAt(1);
        delete item->widget();
        delete item;
    }
    const QList<int> cols = m_model->groupColumns();
    m_hint->setVisible(cols.isEmpty());
    int at = 1;
    for (int col : cols) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("Group_%1").arg(col));
        b->setText(m_model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() +
                   QStringLiteral("  ✕"));
        b->setToolTip(QStringLiteral("取消按此列分组"));
        b->setAutoRaise(false);
        // The group list is read again at click time, so the emitted list is the grouping as it
        // stands then, minus this column.
        connect(b, &QToolButton::clicked, this, [this, col] {
            QList<int> rest = m_model->groupColumns();
            rest.removeAll(col);
            emit groupingRequested(rest);
        });
        m_layout->insertWidget(at++, b);
    }
}

void TGroupByBox::dragEnterEvent(QDragEnterEvent *e)
{
    // Any other payload is left unaccepted, so the box refuses the drag.
    if (e->mimeData()->hasFormat(kGridColumnMime))
        e->acceptProposedAction();
}

void TGroupByBox::dropEvent(QDropEvent *e)
{
    bool ok = false;
    const int col = e->mimeData()->data(kGridColumnMime).toInt(&ok);
    // Data that does not parse as an integer ends the drop without accepting it.
    if (!ok)
        return;
    QList<int> cols = m_model->groupColumns();
    // A column that is already grouped is not added twice, but the unchanged list is still
    // emitted.
    if (!cols.contains(col))
        cols.append(col);
    e->acceptProposedAction();
    emit groupingRequested(cols);
}
