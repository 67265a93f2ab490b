// Table and header of the grid view.

#include "GridTable.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "GridModel.h"

TGridHeader::TGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Sizing to contents looks at a few rows only: whole columns of 100,000
    // rows would stall the first paint.
    setResizeContentsPrecision(20);
}

void TGridHeader::setFilteredColumns(const QList<int> &cols)
{
    // The header repaints so that each funnel's colour follows the new filter list.
    m_filtered = cols;
    viewport()->update();
}

QRect TGridHeader::filterButtonRect(const QRect &section) const
{
    // The 12-pixel square sits 3 pixels inside the right edge, vertically centred; a section with
    // right edge 199 and centre y 10 gives QRect(184, 4, 12, 12).
    const int s = 12;
    return QRect(section.right() - s - 3, section.center().y() - s / 2, s, s);
}

void TGridHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    // Saving and restoring around the base painting keeps its pen and brush from leaking into the
    // funnel.
    p->save();
    QHeaderView::paintSection(p, rect, logicalIndex);
    p->restore();
    // Sections narrower than 30 pixels get no funnel drawn.
    if (!m_filterButtons || rect.width() < 30)
        return;
    // Filtered columns use the highlight colour, all others the mid colour.
    const bool active = m_filtered.contains(logicalIndex);
    const QRect b = filterButtonRect(rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(active ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    // A small funnel: a triangle over a stem.
    QPolygonF funnel;
    funnel << QPointF(b.left() + 1, b.top() + 2) << QPointF(b.right() - 1, b.top() + 2)
           << QPointF(b.center().x() + 1.5, b.center().y() + 1)
           << QPointF(b.center().x() + 1.5, b.bottom() - 1)
           << QPointF(b.center().x() - 1.5, b.bottom())
           << QPointF(b.center().x() - 1.5, b.center().y() + 1);
    p->drawPolygon(funnel);
    p->restore();
}

void TGridHeader::mousePressEvent(QMouseEvent *e)
{
    const int logical = logicalIndexAt(e->position().toPoint());
    if (m_filterButtons && logical >= 0 && e->button() == Qt::LeftButton) {
        // The section rectangle is rebuilt in viewport coordinates, as paintSection receives it,
        // so the hit test matches the drawn button.
        const QRect section(sectionViewportPosition(logical), 0, sectionSize(logical), height());
        if (filterButtonRect(section).contains(e->position().toPoint())) {
            // The popup anchor is the global point just below the section's left edge. The press
            // is consumed, so the base class neither sorts nor starts a move.
            emit filterButtonClicked(logical, mapToGlobal(QPoint(section.left(), height())));
            return;
        }
    }
    // The left-pressed column and the press position are remembered for a possible drag out of the
    // header.
    m_pressed = e->button() == Qt::LeftButton ? logical : -1;
    m_pressPos = e->position().toPoint();
    QHeaderView::mousePressEvent(e);
}

void TGridHeader::mouseMoveEvent(QMouseEvent *e)
{
    // Dragging a column up out of the header hands it to the group-by box.
    if (m_pressed >= 0 && (e->buttons() & Qt::LeftButton) &&
        e->position().toPoint().y() < -QApplication::startDragDistance()) {
        // The column is copied and the press is cleared, so one press starts at most one drag.
        const int column = m_pressed;
        m_pressed = -1;
        // End the header's own section move before the drag takes the mouse.
        QMouseEvent release(QEvent::MouseButtonRelease, m_pressPos, mapToGlobal(m_pressPos),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // A synthetic release at the press position closes the base class's section-move state
        // before QDrag::exec takes the mouse.
        QHeaderView::mouseReleaseEvent(&release);
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        // The column number travels as decimal text under kGridColumnMime; exec blocks until the
        // drop ends.
        mime->setData(kGridColumnMime, QByteArray::number(column));
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(e);
}

void TGridHeader::mouseReleaseEvent(QMouseEvent *e)
{
    // Clearing the press here keeps a later move without a press from starting a drag.
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(e);
}

TGridTable::TGridTable(QWidget *parent) : QTableView(parent), m_header(new TGridHeader(this))
{
    setHorizontalHeader(m_header);
    setSortingEnabled(false); // the view sorts through its own header click handler
    setWordWrap(false);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The vertical scroll moves by whole rows, which suits the fixed row height below.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    QHeaderView *v = verticalHeader();
    // Rows have a fixed height of font height plus 8 pixels, and a precision of 0 keeps the
    // vertical header from measuring rows.
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setDefaultSectionSize(fontMetrics().height() + 8);
    v->setDefaultAlignment(Qt::AlignCenter);
    v->setResizeContentsPrecision(0);
}

TGridModel *TGridTable::gridModel() const
{
    return qobject_cast<TGridModel *>(model());
}

void TGridTable::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    TGridModel *m = gridModel();
    if (!m || m->groupColumns().isEmpty())
        return;
    // Group headings span the row: painted over the cells of visible rows.
    QPainter p(viewport());
    // rowAt returns -1 past the rows: no first row means nothing to paint, and no last row means
    // the rows end above the bottom, so the last model row is used.
    const int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first < 0)
        return;
    if (last < 0)
        last = m->rowCount() - 1;
    // The band spans only the visible width of the columns, header length minus scroll offset,
    // clamped at 0 below.
    const int width = std::min(viewport()->width(), horizontalHeader()->length() -
                                                        horizontalHeader()->offset());
    const QColor band = palette().color(QPalette::Window);
    const QColor line = palette().color(QPalette::Mid);
    for (int r = first; r <= last; ++r) {
        if (!m->isGroupRow(r))
            continue;
        const QRect rect(0, rowViewportPosition(r), std::max(width, 0), rowHeight(r));
        const bool current = currentIndex().row() == r;
        p.fillRect(rect, current ? palette().color(QPalette::Highlight) : band);
        p.setPen(line);
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        // Each nesting level indents by 18 pixels, so level 0 starts at 6 and level 2 at 42; the
        // arrow takes 12 pixels and the text starts 16 pixels past the indent.
        const int indent = 6 + 18 * m->groupLevel(r);
        const bool expanded = m->data(m->index(r, 0), TGridModel::GroupExpandedRole).toBool();
        p.setPen(current ? palette().color(QPalette::HighlightedText)
                         : palette().color(QPalette::WindowText));
        QRect arrow(rect.left() + indent, rect.top(), 12, rect.height());
        p.drawText(arrow, Qt::AlignCenter, expanded ? QStringLiteral("▾") : QStringLiteral("▸"));
        QFont f = p.font();
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect.adjusted(indent + 16, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   m->groupText(r));
        // The widget font is restored so the next heading's arrow is not drawn bold.
        p.setFont(font());
    }
}

void TGridTable::mousePressEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    TGridModel *m = gridModel();
    // A left click on a heading makes it current and emits groupRowClicked in place of the usual
    // selection; toggling is left to whatever receives the signal.
    if (m && idx.isValid() && m->isGroupRow(idx.row()) && e->button() == Qt::LeftButton) {
        setCurrentIndex(idx);
        emit groupRowClicked(idx.row());
        return;
    }
    QTableView::mousePressEvent(e);
}

void TGridTable::keyPressEvent(QKeyEvent *e)
{
    TGridModel *m = gridModel();
    const int row = currentIndex().row();
    if (m && m->isGroupRow(row) &&
        (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Return)) {
        const bool expanded =
            m->data(m->index(row, 0), TGridModel::GroupExpandedRole).toBool();
        // Left emits only when the heading is expanded, Right only when it is collapsed, and
        // Return always emits; the other pairs are consumed without effect.
        if ((e->key() == Qt::Key_Left) == expanded || e->key() == Qt::Key_Return)
            emit groupRowClicked(row);
        return;
    }
    QTableView::keyPressEvent(e);
}
