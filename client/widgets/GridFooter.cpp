// Footer strip painting.

#include "GridFooter.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include "GridModel.h"

TGridFooter::TGridFooter(QTableView *table, TGridModel *model, QWidget *parent)
    : QWidget(parent), m_table(table), m_model(model)
{
    setObjectName(QStringLiteral("Footer"));
    // Each signal that resizes, moves or scrolls the columns, or that changes summaries or
    // headers, only repaints; paintEvent works out every position again each time.
    auto repaint = [this] { update(); };
    QHeaderView *h = table->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, repaint);
    connect(h, &QHeaderView::sectionMoved, this, repaint);
    connect(h, &QHeaderView::geometriesChanged, this, repaint);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(model, &TGridModel::summariesChanged, this, repaint);
    connect(model, &QAbstractItemModel::modelReset, this, repaint);
    connect(model, &QAbstractItemModel::headerDataChanged, this, repaint);
}

QSize TGridFooter::sizeHint() const
{
    // One text line plus 10 pixels; the summary boxes take the height less 4, starting 2 pixels
    // from the top.
    return {100, fontMetrics().height() + 10};
}

QString TGridFooter::textAt(int logicalColumn) const
{
    return m_model->footerText(logicalColumn);
}

void TGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    QHeaderView *h = m_table->horizontalHeader();
    // The footer is a sibling of the table: align through the window.
    const int left = m_table->viewport()->mapTo(window(), QPoint(0, 0)).x() -
                     mapTo(window(), QPoint(0, 0)).x();
    // The clip is the viewport's span, so sections that are partly scrolled away do not draw
    // beside the table's visible area.
    p.setClipRect(QRect(left, 0, m_table->viewport()->width(), height()));
    for (int logical = 0; logical < m_model->columnCount(); ++logical) {
        if (h->isSectionHidden(logical))
            continue;
        const QString text = m_model->footerText(logical);
        if (text.isEmpty())
            continue;
        // sectionViewportPosition already allows for horizontal scrolling, so a section scrolled
        // 50 pixels left starts at left − 50 and is clipped.
        const QRect cell(left + h->sectionViewportPosition(logical), 2, h->sectionSize(logical),
                         height() - 4);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(cell.adjusted(1, 0, -2, -1));
        p.setPen(palette().color(QPalette::WindowText));
        // The alignment comes from row 0 so that summaries line up with the column's cells; with
        // no rows the index is invalid and the text falls back to left, vertically centred.
        const auto align = m_model->data(m_model->index(0, logical), Qt::TextAlignmentRole);
        const int flags = align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
        // Elided to the cell's width less its 10 pixels of padding.
        p.drawText(cell.adjusted(5, 0, -5, 0), flags,
                   fontMetrics().elidedText(text, Qt::ElideRight, cell.width() - 10));
    }
}
