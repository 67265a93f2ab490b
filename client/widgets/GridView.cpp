// Grid view: wiring of the parts, cursor and selection bookkeeping, options.

#include "GridView.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include "DBNavigator.h"
#include "GridDelegate.h"
#include "GridFooter.h"
#include "GridModel.h"
#include "GridTable.h"
#include "GroupByBox.h"
#include "Slot.h"
#include "data/ClientDataSet.h"
#include "data/UnitTool.h"

// ---- TGridColumn setters (they live here: they tell the view) -------------------

void TGridColumn::SetCaption(const QString &caption)
{
    m_caption = caption;
    // Each setter stores the new value before telling the owning view, so ColumnChanged reads the
    // updated state; a column with no view (m_view null) only stores the value.
    if (m_view)
        m_view->ColumnChanged(this);
}

void TGridColumn::SetWidth(int w)
{
    m_width = w;
    if (m_view)
        m_view->ColumnChanged(this);
}

void TGridColumn::SetVisible(bool on)
{
    m_visible = on;
    if (m_view)
        m_view->ColumnChanged(this);
}

void TGridColumn::SetFooterSummary(TSummaryKind kind, const QString &format)
{
    m_footer = {kind, format};
    if (m_view)
        m_view->ColumnChanged(this);
}

void TGridColumn::SetGroupSummary(TSummaryKind kind, const QString &format)
{
    m_group = {kind, format};
    if (m_view)
        m_view->ColumnChanged(this);
}

// ---- construction -------------------------------------------------------------------

TGridView::TGridView(QWidget *parent)
    : QWidget(parent), m_model(new TGridModel(this)), m_table(new TGridTable(this)),
      m_groupBox(new TGroupByBox(m_model, this)), m_newItemRow(new QPushButton(this)),
      m_footer(new TGridFooter(m_table, m_model, this)), m_filterBar(new QWidget(this)),
      m_filterText(new QLabel(m_filterBar)), m_navigator(new TDBNavigator(this))
{
    m_table->setObjectName(QStringLiteral("Table"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new TGridDelegate(m_model, m_table));
    // Both the table and its viewport are filtered: key presses arrive at the table, mouse double
    // clicks at the viewport, and eventFilter checks which object sent each event.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);

    m_newItemRow->setObjectName(QStringLiteral("NewItemRow"));
    m_newItemRow->setText(QStringLiteral("单击此处新增一条记录"));
    m_newItemRow->setFlat(true);
    m_newItemRow->setCursor(Qt::PointingHandCursor);
    m_newItemRow->setStyleSheet(QStringLiteral("text-align: left; padding: 3px 8px;"));
    connect(m_newItemRow, &QPushButton::clicked, this, Slot([this] { NewItemRowClick(); }));

    m_filterBar->setObjectName(QStringLiteral("FilterBar"));
    auto *fl = new QHBoxLayout(m_filterBar);
    fl->setContentsMargins(6, 2, 6, 2);
    // The clear button empties every column filter through ClearFilter; the bar itself is shown
    // only while the model reports a filter (see updateChrome).
    auto *clear = new QPushButton(QStringLiteral("清除筛选"), m_filterBar);
    clear->setObjectName(QStringLiteral("ClearFilter"));
    fl->addWidget(m_filterText, 1);
    fl->addWidget(clear);
    connect(clear, &QPushButton::clicked, this, Slot([this] { ClearFilter(); }));

    // Parts stack top to bottom in this order; only the table gets stretch 1, so it takes the
    // spare height and the other parts keep their natural size.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupBox);
    layout->addWidget(m_newItemRow);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_filterBar);
    layout->addWidget(m_navigator);

    TGridHeader *header = m_table->gridHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint &p) { ShowColumnChooser(header->mapToGlobal(p)); });
    // Clicking the column already sorted ascending flips it to descending; any other click sorts
    // ascending. Example: the first click on column 2 gives ascending, the second descending, the
    // third ascending again.
    connect(header, &QHeaderView::sectionClicked, this, Slot([this](int logical) {
                const bool again = m_model->sortColumn() == logical;
                const Qt::SortOrder order =
                    again && m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                        : Qt::AscendingOrder;
                SortBy(Columns(logical), order);
            }));
    connect(header, &TGridHeader::filterButtonClicked, this,
            Slot([this](int logical, QPoint pos) { showFilterPopup(logical, pos); }));
    // Widths are written back only for user resizes: while m_syncing is set, the view itself is
    // resizing sections. Qt reports size 0 when a section is hidden, and skipping it keeps the
    // stored width for when the column is shown again.
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!m_syncing && size > 0)
            m_columns[std::size_t(logical)]->SetWidth(size);
    });
    connect(m_groupBox, &TGroupByBox::groupingRequested, this,
            Slot([this](const QList<int> &cols) { m_model->setGroupColumns(cols); }));
    connect(m_table, &TGridTable::groupRowClicked, this,
            Slot([this](int row) { m_model->toggleGroup(row); }));
    // Double clicks on group rows do not reach the frame as DblClick; group rows are handled
    // through groupRowClicked instead.
    connect(m_table, &QAbstractItemView::doubleClicked, this,
            Slot([this](const QModelIndex &idx) {
                if (!m_model->isGroupRow(idx.row()))
                    emit DblClick();
            }));
    // Current-row changes drive the dataset cursor; selection changes feed the remembered
    // selection in m_selSet and m_selOrder.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            Slot([this](const QModelIndex &cur) { onCurrentChanged(cur); }));
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TGridView::onSelectionChanged);
    // After each rebuild, the chrome is refreshed first (filter bar, indicator width), then the
    // remembered rows are selected again, then the current row follows the dataset cursor. In
    // single-select mode, syncFromDataSet's ClearAndSelect then leaves only the cursor row
    // selected.
    connect(m_model, &TGridModel::rowsRebuilt, this, [this] {
        updateChrome();
        restoreSelection();
        syncFromDataSet();
    });

    // Applies the member defaults: in-place editing on, single selection, and footer, navigator
    // and new-item row hidden.
    applyEditTriggers();
    SetMultiSelect(false);
    updateChrome();
}

TGridView::~TGridView()
{
    // The model reads the columns: detach it before they go.
    m_model->setDataSet(nullptr);
}

void TGridView::SetDataSet(TClientDataSet *ds)
{
    // Drops every connection from the old dataset to this view; m_ds is a QPointer, so an old
    // dataset that is already destroyed reads as null and is skipped.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    // Storage rows belong to the old dataset, so the remembered selection is cleared before the
    // model gets the new one and can rebuild.
    m_selOrder.clear();
    m_selSet.clear();
    m_model->setDataSet(ds);
    m_navigator->SetDataSet(ds);
    if (ds) {
        // Cursor moves made through the dataset move the grid's current row.
        connect(ds, &TClientDataSet::currentChanged, this, [this] { syncFromDataSet(); });
        // A new content means new rows: the old selection no longer applies. It is
        // dropped before the model rebuilds, which puts the remembered selection back.
        connect(ds, &TClientDataSet::aboutToReset, this, [this] {
            m_selOrder.clear();
            m_selSet.clear();
        });
    }
    syncFromDataSet();
}

// ---- columns ----------------------------------------------------------------------

TGridColumn *TGridView::AddColumn(const QString &fieldName, const QString &caption, int width)
{
    // The column reports changes from the start; until it is in the list the
    // view ignores them.
    auto col = std::make_unique<TGridColumn>(this, fieldName);
    col->SetName(objectName() + fieldName);
    // An empty caption falls back to the field name.
    col->SetCaption(caption.isEmpty() ? fieldName : caption);
    col->SetWidth(width);
    TGridColumn *raw = col.get();
    m_columns.push_back(std::move(col));
    // The model receives raw pointers only; m_columns keeps ownership.
    std::vector<TGridColumn *> cols;
    for (const auto &c : m_columns)
        cols.push_back(c.get());
    // m_syncing is held across the model reset, so section resizes during it do not overwrite
    // stored widths and the cursor handlers stay quiet.
    m_syncing = true;
    m_model->setColumns(cols);
    m_syncing = false;
    // The model was reset: every section gets its width and visibility again.
    for (const auto &c : m_columns)
        ColumnChanged(c.get());
    return raw;
}

// Linear search; a column's logical index is its position in m_columns. A null pointer or a column
// of another view gives -1.
int TGridView::IndexOf(const TGridColumn *c) const
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].get() == c)
            return int(i);
    return -1;
}

// Maps each visual position to its logical column through the header. logicalIndex returns -1 for
// a position the header has no section for, and that position is skipped.
QList<TGridColumn *> TGridView::ColumnsInVisualOrder() const
{
    QList<TGridColumn *> out;
    const QHeaderView *h = m_table->horizontalHeader();
    for (int v = 0; v < int(m_columns.size()); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical >= 0)
            out.append(m_columns[std::size_t(logical)].get());
    }
    return out;
}

// The target is clamped into range: with 5 columns, 9 becomes 4 and -3 becomes 0. A column not in
// this view is ignored.
void TGridView::MoveColumn(TGridColumn *c, int visualIndex)
{
    QHeaderView *h = m_table->horizontalHeader();
    const int logical = IndexOf(c);
    if (logical >= 0)
        h->moveSection(h->visualIndex(logical), std::clamp(visualIndex, 0, ColumnCount() - 1));
}

void TGridView::ColumnChanged(TGridColumn *c)
{
    // Changes to a column not yet in m_columns (as inside AddColumn) are ignored here.
    const int i = IndexOf(c);
    if (i < 0)
        return;
    // m_syncing makes the sectionResized handler ignore the resize below. A hidden section is not
    // resized, so its stored width survives until it is shown.
    m_syncing = true;
    QHeaderView *h = m_table->horizontalHeader();
    h->setSectionHidden(i, !c->Visible());
    if (h->sectionSize(i) != c->Width() && c->Visible())
        h->resizeSection(i, c->Width());
    m_model->columnChanged(i);
    m_syncing = false;
    m_footer->update();
}

// ---- options --------------------------------------------------------------------------

void TGridView::applyEditTriggers()
{
    // The model's editable flag and the table's edit triggers both follow m_editing; with
    // AnyKeyPressed, typing on a cell starts editing it.
    m_model->setEditable(m_editing);
    m_table->setEditTriggers(m_editing ? QAbstractItemView::DoubleClicked |
                                             QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
    // Without in-place editing a double click belongs to the frame (it opens
    // the edit dialog).
}

void TGridView::SetEditing(bool on)
{
    m_editing = on;
    applyEditTriggers();
    m_model->columnChanged(0);
}

void TGridView::SetInserting(bool on)
{
    // Inserting also decides whether the new-item row may show; the Insert key reads m_inserting
    // directly.
    m_inserting = on;
    updateChrome();
}

void TGridView::SetDeleting(bool on)
{
    // m_deleting is read only when a delete is requested (deleteFocused), so no chrome needs
    // updating.
    m_deleting = on;
}

void TGridView::SetFooterVisible(bool on)
{
    m_footerVisible = on;
    updateChrome();
}

void TGridView::SetIndicatorVisible(bool on)
{
    m_indicatorVisible = on;
    updateChrome();
}

void TGridView::SetNewItemRowVisible(bool on)
{
    m_newItemRowVisible = on;
    updateChrome();
}

void TGridView::SetGroupByBoxVisible(bool on)
{
    m_groupByBoxVisible = on;
    updateChrome();
}

void TGridView::SetMultiSelect(bool on)
{
    m_multiSelect = on;
    m_table->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
}

void TGridView::SetNavigatorVisible(bool on)
{
    m_navigatorVisible = on;
    updateChrome();
}

void TGridView::updateChrome()
{
    m_groupBox->setVisible(m_groupByBoxVisible);
    // The new-item row shows only when it is switched on and inserting is allowed.
    m_newItemRow->setVisible(m_newItemRowVisible && m_inserting);
    m_footer->setVisible(m_footerVisible);
    m_navigator->setVisible(m_navigatorVisible);
    m_table->verticalHeader()->setVisible(m_indicatorVisible);
    m_filterBar->setVisible(m_model->hasFilter());
    if (m_model->hasFilter()) {
        QStringList parts;
        // Builds one part per filtered column from its values sorted, keeping at most five.
        // Example: seven values A to G show as "A, B, C, D, E, …". The parts are joined into one
        // line.
        for (int col : m_model->filteredColumns()) {
            QStringList values = m_model->columnFilter(col).values();
            std::sort(values.begin(), values.end());
            if (values.size() > 5)
                values = values.mid(0, 5) << QStringLiteral("…");
            parts << Columns(col)->Caption() + QStringLiteral(" 属于 (") +
                         values.join(QStringLiteral(", ")) + u')';
        }
        m_filterText->setText(QStringLiteral("筛选: ") + parts.join(QStringLiteral(" 且 ")));
    }
    // Filter glyphs follow the model. The filtered row count may have changed, so the indicator
    // width is recomputed.
    m_table->gridHeader()->setFilteredColumns(m_model->filteredColumns());
    updateIndicatorWidth();
}

void TGridView::updateIndicatorWidth()
{
    // Wide enough for the largest row number, never under 25 pixels.
    const int digits = int(QString::number(std::max(1, m_model->filteredRowCount())).size());
    const int w = std::max(25, m_table->fontMetrics().horizontalAdvance(QString(digits, u'9')) + 8);
    m_table->verticalHeader()->setFixedWidth(w);
}

// ---- sorting, grouping, filter ----------------------------------------------------------

void TGridView::SortBy(TGridColumn *c, Qt::SortOrder order)
{
    // A nullptr column gives index -1, and setSortIndicator with -1 removes the header's sort
    // arrow.
    const int i = IndexOf(c);
    m_model->sort(i, order);
    m_table->horizontalHeader()->setSortIndicator(i, order);
}

TGridColumn *TGridView::SortColumn() const
{
    const int i = m_model->sortColumn();
    // The model's -1 (no sort column) becomes nullptr.
    return i >= 0 ? Columns(i) : nullptr;
}

Qt::SortOrder TGridView::SortOrder() const
{
    return m_model->sortOrder();
}

void TGridView::GroupBy(const QList<TGridColumn *> &cols)
{
    QList<int> idx;
    // Columns not in this view are dropped. An empty list passes no group columns, which is what
    // the column chooser's ungroup entry uses.
    for (TGridColumn *c : cols)
        if (int i = IndexOf(c); i >= 0)
            idx.append(i);
    m_model->setGroupColumns(idx);
}

QList<TGridColumn *> TGridView::GroupColumns() const
{
    QList<TGridColumn *> out;
    for (int i : m_model->groupColumns())
        out.append(Columns(i));
    return out;
}

void TGridView::SetColumnFilter(TGridColumn *c, const QStringList &values)
{
    const int i = IndexOf(c);
    // The value list becomes a set, so duplicates collapse and order is lost.
    if (i >= 0)
        m_model->setColumnFilter(i, QSet<QString>(values.begin(), values.end()));
}

void TGridView::ClearFilter()
{
    m_model->clearFilter();
}

bool TGridView::HasFilter() const
{
    return m_model->hasFilter();
}

void TGridView::ExpandAll(bool on)
{
    m_model->setAllGroupsExpanded(on);
}

void TGridView::showFilterPopup(int column, const QPoint &globalPos)
{
    // The popup is a widget inside a stack QMenu, so all of its children are destroyed when this
    // method returns. That is why the check states are read right after exec.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("FilterPopup"));
    auto *box = new QWidget(&menu);
    auto *l = new QVBoxLayout(box);
    auto *search = new QLineEdit(box);
    search->setPlaceholderText(QStringLiteral("查找"));
    auto *list = new QListWidget(box);
    list->setObjectName(QStringLiteral("FilterValues"));
    list->setUniformItemSizes(true);
    const QSet<QString> current = m_model->columnFilter(column);
    for (const QString &v : m_model->distinctValues(column)) {
        // Each item shows a placeholder for an empty value, but Qt::UserRole keeps the raw value,
        // and only that value goes to the filter.
        auto *item = new QListWidgetItem(v.isEmpty() ? QStringLiteral("(空白)") : v, list);
        item->setData(Qt::UserRole, v);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(current.contains(v) ? Qt::Checked : Qt::Unchecked);
    }
    // The search hides items whose shown text lacks the typed text, ignoring case. Hidden items
    // keep their check state and still count when OK is pressed.
    connect(search, &QLineEdit::textChanged, list, [list](const QString &t) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(!list->item(i)->text().contains(t, Qt::CaseInsensitive));
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Reset, box);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Reset)->setText(QStringLiteral("全部"));
    l->addWidget(search);
    l->addWidget(list);
    l->addWidget(buttons);
    // apply and all are captured by reference: exec blocks until the menu closes, and they are
    // read afterwards. Closing the menu any other way sets neither, and the column's filter stays
    // as it was.
    bool apply = false, all = false;
    connect(buttons, &QDialogButtonBox::accepted, &menu, [&] { apply = true; menu.close(); });
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, &menu,
            [&] { all = true; menu.close(); });
    auto *action = new QWidgetAction(&menu);
    action->setDefaultWidget(box);
    menu.addAction(action);
    menu.exec(globalPos);
    if (all) {
        // The Reset button passes an empty set for the column, the same value OK passes when
        // nothing is checked.
        m_model->setColumnFilter(column, {});
    } else if (apply) {
        QSet<QString> chosen;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                chosen.insert(list->item(i)->data(Qt::UserRole).toString());
        m_model->setColumnFilter(column, chosen);
    }
}

void TGridView::ShowColumnChooser(const QPoint &globalPos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ColumnChooser"));
    menu.addSection(QStringLiteral("显示的列"));
    // One checkable entry per column, in logical order rather than visual order. Toggling one
    // calls SetVisible, which reaches the header through ColumnChanged.
    for (const auto &c : m_columns) {
        QAction *a = menu.addAction(c->Caption());
        a->setCheckable(true);
        a->setChecked(c->Visible());
        TGridColumn *col = c.get();
        connect(a, &QAction::toggled, this, [col](bool on) { col->SetVisible(on); });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("全部展开"), this, [this] { ExpandAll(true); });
    menu.addAction(QStringLiteral("全部折叠"), this, [this] { ExpandAll(false); });
    menu.addAction(QStringLiteral("取消分组"), this, [this] { GroupBy({}); });
    menu.addAction(QStringLiteral("清除排序"), this, [this] { SortBy(nullptr); });
    menu.exec(globalPos);
}

// ---- cursor and selection ----------------------------------------------------------------

void TGridView::syncFromDataSet()
{
    // m_syncing guards against re-entry: the grid's own cursor writes come back through the
    // dataset's currentChanged.
    if (!m_ds || m_syncing)
        return;
    const int display = m_model->displayRow(m_ds->currentRow());
    // If the dataset row has no display row (displayRow returns a negative value), the grid keeps
    // its current index.
    if (display < 0)
        return;
    const QModelIndex cur = m_table->currentIndex();
    // When the grid is already on that row, nothing moves and no signal is emitted.
    if (cur.isValid() && cur.row() == display)
        return;
    m_syncing = true;
    // Keeps the current column; with no current index it uses the first visual column, and
    // max(col, 0) covers the -1 that comes when there are no sections.
    const int col = cur.isValid() ? cur.column() : m_table->horizontalHeader()->logicalIndex(0);
    const QModelIndex idx = m_model->index(display, std::max(col, 0));
    // In multi-select mode only the current index moves and the user's selection stays; in
    // single-select mode the selection follows the cursor.
    const auto flags = m_multiSelect ? QItemSelectionModel::NoUpdate
                                     : QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows;
    m_table->selectionModel()->setCurrentIndex(idx, flags);
    m_table->scrollTo(idx);
    m_syncing = false;
    emit FocusedRecordChanged();
}

void TGridView::onCurrentChanged(const QModelIndex &current)
{
    if (m_syncing || !m_ds || !current.isValid())
        return;
    // Grid to dataset: for example, display row 7 may map to dataset row 4, which is RecNo 5
    // because SetRecNo counts from 1. Group rows map below 0 and are ignored.
    const int r = m_model->dataSetRow(current.row());
    if (r < 0 || r == m_ds->currentRow())
        return;
    m_syncing = true;
    // The guard clears m_syncing on every exit, including the rethrow below.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_syncing};
    try {
        m_ds->SetRecNo(r + 1);
    } catch (...) {
        // A refused post keeps the cursor where it was: the grid follows.
        m_syncing = false;
        syncFromDataSet();
        throw;
    }
    m_syncing = false;
    // If the dataset ended on another row than requested, the grid is moved back to the dataset's
    // cursor.
    if (m_ds->currentRow() != r)
        syncFromDataSet();
    else
        emit FocusedRecordChanged();
}

void TGridView::onSelectionChanged(const QItemSelection &selected,
                                   const QItemSelection &deselected)
{
    if (!m_ds)
        return;
    // Changes made by the view itself (while m_syncing) are not recorded, but SelectionChanged is
    // still emitted.
    if (!m_syncing) {
        // Deselected rows are removed before selected rows are added. Rows are kept as storage
        // rows, so sorting and filtering do not shift them. Rows with no dataset row, such as
        // group rows, are skipped.
        for (const QItemSelectionRange &range : deselected)
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (int r = m_model->dataSetRow(row); r >= 0)
                    m_selSet.remove(m_ds->storageRow(r));
        for (const QItemSelectionRange &range : selected)
            for (int row = range.top(); row <= range.bottom(); ++row)
                if (int r = m_model->dataSetRow(row); r >= 0) {
                    const int s = m_ds->storageRow(r);
                    if (!m_selSet.contains(s)) {
                        m_selSet.insert(s);
                        m_selOrder.push_back(s);
                    }
                }
        // Forget deselected rows from time to time so the order list stays small.
        if (m_selOrder.size() > 2 * std::size_t(m_selSet.size()) + 64)
            m_selOrder.erase(std::remove_if(m_selOrder.begin(), m_selOrder.end(),
                                            [this](int s) { return !m_selSet.contains(s); }),
                             m_selOrder.end());
    }
    emit SelectionChanged();
}

void TGridView::restoreSelection()
{
    if (!m_ds || m_selSet.isEmpty())
        return;
    // Maps the remembered storage rows to current display rows; rows now hidden drop out.
    std::vector<int> rows;
    for (int s : m_selSet)
        if (int d = m_model->displayRow(m_ds->rowOfStorage(s)); d >= 0)
            rows.push_back(d);
    std::sort(rows.begin(), rows.end());
    QItemSelection sel;
    const int lastCol = m_model->columnCount() - 1;
    // Merges consecutive rows into full-width ranges: rows 3, 4, 5 and 9 become the ranges 3–5 and
    // 9–9.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        sel.select(m_model->index(rows[i], 0), m_model->index(rows[j], lastCol));
        i = j + 1;
    }
    // Select adds to the selection without clearing it; m_syncing stops onSelectionChanged from
    // recording these rows again.
    m_syncing = true;
    m_table->selectionModel()->select(sel, QItemSelectionModel::Select);
    m_syncing = false;
}

QList<int> TGridView::SelectedRows() const
{
    QList<int> out;
    // Without an active dataset the result is empty.
    if (!m_ds || !m_ds->Active())
        return out;
    if (!m_multiSelect) {
        if (m_ds->currentRow() >= 0)
            out.append(m_ds->currentRow());
        return out;
    }
    QSet<int> seen;
    // Walks the order list, skipping entries already deselected and duplicates, and maps each
    // storage row to its current dataset row.
    for (int s : m_selOrder) {
        if (!m_selSet.contains(s) || seen.contains(s))
            continue;
        seen.insert(s);
        const int r = m_ds->rowOfStorage(s);
        // Rows the user's filter hides are not part of the selection.
        if (r >= 0 && m_model->displayRow(r) >= 0)
            out.append(r);
    }
    return out;
}

void TGridView::SelectAll()
{
    // Goes through the selection model, so onSelectionChanged records every row in display order.
    m_table->selectAll();
}

void TGridView::ClearSelection()
{
    m_table->clearSelection();
    // Also forgets remembered rows that the filter hides, which the selection model never held.
    m_selOrder.clear();
    m_selSet.clear();
}

void TGridView::SelectRow(int dataSetRow, bool add)
{
    const int d = m_model->displayRow(dataSetRow);
    if (d < 0)
        return;
    // add widens the selection only in multi-select mode; otherwise the row replaces the
    // selection. Moving the current index also moves the dataset cursor through onCurrentChanged.
    const auto flags = (add && m_multiSelect ? QItemSelectionModel::Select
                                             : QItemSelectionModel::ClearAndSelect) |
                       QItemSelectionModel::Rows;
    m_table->selectionModel()->setCurrentIndex(m_model->index(d, 0), flags);
}

QString TGridView::FooterText(TGridColumn *c) const
{
    // A column of another view passes -1 to the model.
    return m_model->footerText(IndexOf(c));
}

// ---- records ----------------------------------------------------------------------------

void TGridView::NewItemRowClick()
{
    if (!m_ds || !m_ds->Active() || !m_inserting)
        return;
    // Append makes the new record current; in-place editing starts only when it is on and the
    // record has a display row.
    m_ds->Append();
    const int display = m_model->displayRow(m_ds->currentRow());
    if (display < 0 || !m_editing)
        return;
    // Opens the editor on the first visible, editable, non-checkbox cell in visual order.
    for (TGridColumn *c : ColumnsInVisualOrder()) {
        const QModelIndex idx = m_model->index(display, IndexOf(c));
        if (c->Visible() && (m_model->flags(idx) & Qt::ItemIsEditable) &&
            c->Editor() != TEditorKind::CheckBox) {
            m_table->setCurrentIndex(idx);
            m_table->edit(idx);
            break;
        }
    }
}

void TGridView::deleteFocused()
{
    // Deleting needs an active, non-empty dataset and deleting switched on.
    if (!m_ds || !m_ds->Active() || !m_deleting || m_ds->IsEmpty())
        return;
    // Only a ConfirmMsg result of 1 deletes the record.
    if (ConfirmMsg(TDBNavigator::ConfirmDeleteText()) == 1)
        m_ds->Delete();
}

bool TGridView::eventFilter(QObject *o, QEvent *e)
{
    // Returning true consumes the key: Insert inserts a record, Ctrl+Delete deletes after
    // confirmation.
    if (o == m_table && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Insert && m_inserting && m_ds) {
            RunGuarded([this] { m_ds->Insert(); });
            return true;
        }
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            RunGuarded([this] { deleteFocused(); });
            return true;
        }
        // Escape cancels the dataset's pending edit or insert only when no cell editor is open.
        if (k->key() == Qt::Key_Escape && m_ds &&
            (m_ds->State() == dsEdit || m_ds->State() == dsInsert) &&
            !m_table->isEditing()) {
            RunGuarded([this] { m_ds->Cancel(); });
            return true;
        }
    }
    // A double click below the last row (or on an empty grid) is the view's double click
    // too, on whatever row is current; one on a row comes through doubleClicked.
    if (o == m_table->viewport() && e->type() == QEvent::MouseButtonDblClick &&
        !m_table->indexAt(static_cast<QMouseEvent *>(e)->position().toPoint()).isValid()) {
        emit DblClick();
        return true;
    }
    return QWidget::eventFilter(o, e);
}
