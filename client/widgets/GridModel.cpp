// Grid model: index vectors over the dataset's rows. Sorting builds one key
// vector per key column (a number or a text per row) and stable-sorts row
// numbers against it, so each cell is converted once, not once per compare.

#include "GridModel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Slot.h"
#include "SummaryFormat.h"
#include "data/ClientDataSet.h"

namespace {

// One sort key column: numbers for numeric fields, texts otherwise.
struct KeyColumn {
    bool numeric = false;
    bool descending = false;
    std::vector<double> num;
    std::vector<QString> text;

    int compare(int a, int b) const
    {
        int c;
        if (numeric)
            c = num[a] < num[b] ? -1 : (num[b] < num[a] ? 1 : 0);
        else
            c = text[a].compare(text[b]);
        return descending ? -c : c;
    }
};

} // namespace

TGridModel::TGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void TGridModel::setDataSet(TClientDataSet *ds)
{
    // Setting the same dataset again returns before resetWith, so it causes no model reset; any
    // other change swaps the connections between beginResetModel and endResetModel.
    if (m_ds == ds)
        return;
    resetWith([&] {
        // Drops every connection from the old dataset to this model, so its later signals cannot
        // reach this model once m_ds points elsewhere.
        if (m_ds)
            disconnect(m_ds, nullptr, this, nullptr);
        m_ds = ds;
        if (m_ds) {
            // Each "about to" signal begins the model reset and each matching "done" signal
            // rebuilds and ends it; onAboutToReset and onReset keep these calls paired through
            // m_inReset.
            connect(m_ds, &TClientDataSet::aboutToReset, this, &TGridModel::onAboutToReset);
            connect(m_ds, &TClientDataSet::reset, this, &TGridModel::onReset);
            // Inserted and removed rows shift every index vector: rebuild.
            connect(m_ds, &TClientDataSet::rowsAboutToBeInserted, this,
                    &TGridModel::onAboutToReset);
            connect(m_ds, &TClientDataSet::rowsInserted, this, &TGridModel::onReset);
            connect(m_ds, &TClientDataSet::rowsAboutToBeRemoved, this,
                    &TGridModel::onAboutToReset);
            connect(m_ds, &TClientDataSet::rowsRemoved, this, &TGridModel::onReset);
            connect(m_ds, &TClientDataSet::dataChanged, this, &TGridModel::onDataChanged);
            // When the dataset is deleted, m_ds is set back to null, so no later call reads
            // through a dangling pointer; the lambda is bound to this model as its context.
            connect(m_ds, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
        }
    });
}

void TGridModel::setColumns(std::vector<TGridColumn *> columns)
{
    // Filters, group columns and the sort column are kept as column numbers, so all three are
    // cleared rather than left applied to whatever columns now hold those numbers.
    resetWith([&] {
        m_columns = std::move(columns);
        m_filters.clear();
        m_groupColumns.clear();
        m_sortColumn = -1;
    });
}

int TGridModel::fieldIndex(int col) const
{
    // Reads the map that rebuild fills; a column outside that map yields -1, just like a column
    // that has no dataset field.
    return col >= 0 && col < int(m_fieldIndex.size()) ? m_fieldIndex[std::size_t(col)] : -1;
}

void TGridModel::columnChanged(int col)
{
    // Repaints the header section and, when there are rows, every cell of that one column, from
    // display row 0 to the last one.
    emit headerDataChanged(Qt::Horizontal, col, col);
    if (rowCount() > 0)
        emit dataChanged(index(0, col), index(rowCount() - 1, col));
}

void TGridModel::onAboutToReset()
{
    // Several "about to" signals can arrive before one reset signal, for example rows about to be
    // inserted followed by aboutToReset, so only the first one may call beginResetModel.
    if (!m_inReset) {
        beginResetModel();
        m_inReset = true;
    }
}

void TGridModel::onReset()
{
    // Normally onAboutToReset has begun the reset; a dataset change that was
    // made while its controls were disabled is reported afterwards only, and
    // data() checks its bounds for a paint that might come in between.
    if (!m_inReset) {
        beginResetModel();
        m_inReset = true;
    }
    // The vectors are rebuilt while the reset is still open, and the flag is cleared before
    // endResetModel, so views that re-query the model afterwards see it as idle.
    rebuild();
    m_inReset = false;
    endResetModel();
    emit summariesChanged();
    emit rowsRebuilt();
}

void TGridModel::onDataChanged(int first, int last)
{
    // While a reset is open, the coming rebuild covers every change, so per-row signals would only
    // name stale indexes.
    if (!m_ds || m_inReset)
        return;
    // A range beyond the rows known at the last rebuild means the row count changed without
    // notice, so the model falls back to a full reset; with m_rows = 10, last = 10 triggers it.
    if (first < 0 || last >= m_rows) {
        onReset();
        return;
    }
    if (m_identity) {
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    } else {
        // Sorted or grouped rows need not be contiguous on screen, so each changed dataset row is
        // mapped through m_displayOfRow and signalled alone. Rows that are filtered out or
        // collapsed (-1) are skipped, and a row that changes keeps its place until the next
        // rebuild.
        for (int r = first; r <= last; ++r) {
            const int d = m_displayOfRow[std::size_t(r)];
            if (d >= 0)
                emit dataChanged(index(d, 0), index(d, columnCount() - 1));
        }
    }
    // Footer and group summaries may depend on the changed values.
    emit summariesChanged();
}

void TGridModel::resetWith(const std::function<void()> &change)
{
    // Only the outermost call opens and closes the reset. When a dataset reset is already open,
    // the change is applied now and its rebuild is left to onReset.
    const bool outer = !m_inReset;
    if (outer) {
        beginResetModel();
        m_inReset = true;
    }
    change();
    if (outer) {
        rebuild();
        m_inReset = false;
        endResetModel();
        emit summariesChanged();
        emit rowsRebuilt();
    }
}

bool TGridModel::isNumeric(int col) const
{
    const int f = fieldIndex(col);
    if (!m_ds || f < 0)
        return false;
    // ftBoolean counts as numeric, so booleans sort by floatAt values and align right unless the
    // column shows a check box.
    switch (m_ds->Fields(f)->DataType()) {
    case ftInteger:
    case ftFloat:
    case ftCurrency:
    case ftBoolean:
        return true;
    default:
        return false;
    }
}

QString TGridModel::cellText(int dsRow, int col) const
{
    const int f = fieldIndex(col);
    // The row is checked against the dataset's current row count, not m_rows, because the dataset
    // can shrink before the model's reset arrives; such rows and unmapped columns yield empty
    // text.
    if (!m_ds || f < 0 || dsRow < 0 || dsRow >= m_ds->rowCount())
        return {};
    const QString t = m_ds->displayText(dsRow, f);
    const TGridColumn *c = m_columns[std::size_t(col)];
    // A radio group shows the caption that matches its stored text, and filters, grouping and text
    // sorting compare that caption too.
    if (c->Editor() == TEditorKind::RadioGroup)
        return c->RadioCaption(t);
    // A date-and-time column shows the time of midnight too, so that its rows read alike.
    if (c->Editor() == TEditorKind::DateTime && t.size() == 10)
        return t + QStringLiteral(" 00:00:00");
    return t;
}

// ---- rebuilding -------------------------------------------------------------

void TGridModel::rebuild()
{
    // The column-to-field map is recomputed on each rebuild, so it follows both the columns and
    // the dataset's fields; without a dataset every entry stays -1.
    m_fieldIndex.assign(m_columns.size(), -1);
    if (m_ds)
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            m_fieldIndex[i] = m_ds->FieldIndex(m_columns[i]->FieldName());
    // An inactive dataset counts as having no rows.
    m_rows = m_ds && m_ds->Active() ? m_ds->rowCount() : 0;
    // In identity mode the vectors stay empty and the accessors compute positions directly, so a
    // reset costs nothing per row.
    m_identity = m_filters.isEmpty() && m_sortColumn < 0 && m_groupColumns.isEmpty();
    m_groups.clear();
    if (m_identity) {
        m_filtered.clear();
        m_display.clear();
        m_displayOfRow.clear();
        return;
    }
    // The order is fixed: only rows that pass are sorted, groups are runs of the sorted order, and
    // the display list is built from the groups.
    filterRows();
    sortRows();
    // buildGroups finds equal values only when they are adjacent, which sortRows ensures by
    // sorting on the group columns first.
    if (!m_groupColumns.isEmpty())
        buildGroups(0, 0, int(m_filtered.size()), QString());
    buildDisplay();
}

bool TGridModel::rowPasses(int dsRow, int skipCol) const
{
    // A row must match every filtered column, and within one column any one value of the set is
    // enough. skipCol leaves one column's condition out, which distinctValues uses so that a
    // column's own filter does not narrow its own choices.
    for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it)
        if (it.key() != skipCol && !it.value().contains(cellText(dsRow, it.key())))
            return false;
    return true;
}

void TGridModel::filterRows()
{
    m_filtered.resize(std::size_t(m_rows));
    std::iota(m_filtered.begin(), m_filtered.end(), 0);
    // std::remove_if keeps the passing rows in dataset order, so the later stable sort still
    // breaks ties by dataset row.
    if (!m_filters.isEmpty())
        m_filtered.erase(std::remove_if(m_filtered.begin(), m_filtered.end(),
                                        [this](int r) { return !rowPasses(r, -1); }),
                         m_filtered.end());
}

const std::vector<int> &TGridModel::orderedRows() const
{
    // Identity mode leaves m_filtered empty; it is filled lazily with 0..m_rows-1 here, and a size
    // that differs from m_rows marks the contents as stale.
    if (m_identity && int(m_filtered.size()) != m_rows) {
        m_filtered.resize(std::size_t(m_rows));
        std::iota(m_filtered.begin(), m_filtered.end(), 0);
    }
    return m_filtered;
}

void TGridModel::sortRows()
{
    // Group columns come first, outermost first, so each group forms one contiguous run. The sort
    // column is added last unless it is already a group column, in which case that group key
    // simply takes the sort direction.
    QList<int> keys = m_groupColumns;
    if (m_sortColumn >= 0 && !keys.contains(m_sortColumn))
        keys.append(m_sortColumn);
    // With no keys, m_filtered keeps dataset order.
    if (keys.isEmpty() || !m_ds)
        return;
    const int n = m_rows;
    std::vector<KeyColumn> kc(std::size_t(keys.size()));
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const int col = keys[k];
        KeyColumn &key = kc[std::size_t(k)];
        key.numeric = isNumeric(col);
        key.descending = col == m_sortColumn && m_sortOrder == Qt::DescendingOrder;
        const int f = fieldIndex(col);
        if (key.numeric) {
            // Null cells get minus infinity, so they sort first ascending and last descending.
            key.num.assign(std::size_t(n), -std::numeric_limits<double>::infinity());
            for (int r : m_filtered)
                if (!m_ds->isNull(r, f))
                    key.num[std::size_t(r)] = m_ds->floatAt(r, f);
        } else {
            // Key vectors are indexed by dataset row, so they have m_rows entries even when few
            // rows pass; entries for rows that are filtered out are never read.
            key.text.resize(std::size_t(n));
            for (int r : m_filtered)
                key.text[std::size_t(r)] = cellText(r, col);
        }
    }
    // The sort compares the keys in order and decides at the first one that differs;
    // std::stable_sort keeps rows that are equal on every key in dataset order.
    std::stable_sort(m_filtered.begin(), m_filtered.end(), [&](int a, int b) {
        for (const KeyColumn &k : kc)
            if (int c = k.compare(a, b); c != 0)
                return c < 0;
        return false;
    });
}

// Groups are pushed before their subgroups (pre-order). With group columns A and B and sorted rows
// (x,1), (x,2), (y,1), m_groups becomes A=x[0,2), B=1[0,1), B=2[1,2), A=y[2,3), B=1[2,3).
void TGridModel::buildGroups(int level, int begin, int end, const QString &path)
{
    if (level >= m_groupColumns.size())
        return;
    const int col = m_groupColumns[level];
    int i = begin;
    while (i < end) {
        const QString value = cellText(m_filtered[std::size_t(i)], col);
        int j = i + 1;
        while (j < end && cellText(m_filtered[std::size_t(j)], col) == value)
            ++j;
        // The path joins the values of all enclosing levels with U+001F, so the same value under
        // two parents gets two paths. A collapsed group stays collapsed across rebuilds as long as
        // its path recurs.
        Group g{level, i, j, path + QChar(0x1F) + value, {}};
        g.text = groupHeading(g);
        m_groups.push_back(std::move(g));
        buildGroups(level + 1, i, j, path + QChar(0x1F) + value);
        i = j;
    }
}

QString TGridModel::groupHeading(const Group &g) const
{
    const int col = m_groupColumns[g.level];
    // The heading reads, for example, "City : x  (2)", then adds one formatted group summary for
    // each column that defines one, computed over the group's range of m_filtered positions.
    QString text = m_columns[std::size_t(col)]->Caption() + QStringLiteral(" : ") +
                   cellText(m_filtered[std::size_t(g.begin)], col) +
                   QStringLiteral("  (%1)").arg(g.end - g.begin);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const TSummaryItem &s = m_columns[c]->GroupSummary();
        if (s.Kind != TSummaryKind::None)
            text += QStringLiteral("    ") +
                    FormatFloat(s.Format, summaryValue(s.Kind, int(c), g.begin, g.end));
    }
    return text;
}

void TGridModel::buildDisplay()
{
    m_display.clear();
    // Every dataset row starts hidden (-1); only rows added below get a display row.
    m_displayOfRow.assign(std::size_t(m_rows), -1);
    auto addRows = [&](int begin, int end) {
        for (int p = begin; p < end; ++p) {
            // The display index is recorded before the push, so it equals the index of the entry
            // being added.
            m_displayOfRow[std::size_t(m_filtered[std::size_t(p)])] = int(m_display.size());
            m_display.push_back(p);
        }
    };
    // Without grouping, the display is simply positions 0..n-1 of m_filtered.
    if (m_groupColumns.isEmpty()) {
        m_display.reserve(m_filtered.size());
        addRows(0, int(m_filtered.size()));
        return;
    }
    const int leaf = int(m_groupColumns.size()) - 1;
    // Because groups are in pre-order, every later group deeper than a collapsed group lies inside
    // it. A group at the same or a shallower level ends the skip: with A=x collapsed at level 0,
    // its B subgroups are skipped and A=y is shown.
    int hiddenBelow = std::numeric_limits<int>::max(); // level of a collapsed ancestor
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const Group &grp = m_groups[g];
        if (grp.level > hiddenBelow)
            continue;
        hiddenBelow = std::numeric_limits<int>::max();
        // Group g is stored as -(g+1), so group 0 becomes -1 and never collides with position 0.
        m_display.push_back(-int(g) - 1);
        if (m_collapsed.contains(grp.path)) {
            hiddenBelow = grp.level;
            continue;
        }
        // Only leaf groups add data rows; the rows of outer groups appear through their leaf
        // subgroups.
        if (grp.level == leaf)
            addRows(grp.begin, grp.end);
    }
}

std::vector<int> TGridModel::expandedEntries() const
{
    std::vector<int> out;
    // The same entries as buildDisplay, but collapse state is ignored; without grouping this also
    // works in identity mode through filteredCount.
    if (m_groupColumns.isEmpty()) {
        out.resize(std::size_t(filteredCount()));
        std::iota(out.begin(), out.end(), 0);
        return out;
    }
    out.reserve(m_filtered.size() + m_groups.size());
    const int leaf = int(m_groupColumns.size()) - 1;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        out.push_back(-int(g) - 1);
        if (m_groups[g].level == leaf)
            for (int p = m_groups[g].begin; p < m_groups[g].end; ++p)
                out.push_back(p);
    }
    return out;
}

QString TGridModel::entryGroupText(int entry) const
{
    // Decodes -(g+1); a non-negative entry or a group index out of range gives empty text.
    return entry < 0 && -entry - 1 < int(m_groups.size()) ? m_groups[std::size_t(-entry - 1)].text
                                                          : QString();
}

int TGridModel::entryGroupLevel(int entry) const
{
    return entry < 0 && -entry - 1 < int(m_groups.size()) ? m_groups[std::size_t(-entry - 1)].level
                                                          : -1;
}

// ---- rows ---------------------------------------------------------------------

int TGridModel::dataSetRow(int displayRow) const
{
    // A display row maps to an entry, a negative entry is a group heading, and a non-negative
    // entry is a position mapped to a dataset row.
    if (displayRow < 0 || displayRow >= shownCount())
        return -1;
    const int e = entryOf(displayRow);
    if (e < 0)
        return -1;
    // In identity mode the position is already the dataset row.
    const int r = filteredRow(e);
    // While the dataset's controls are disabled it may hold fewer rows than
    // these vectors remember; such rows read as absent.
    return m_ds && r < m_ds->rowCount() ? r : -1;
}

int TGridModel::displayRow(int dsRow) const
{
    // The bound is the row count from the last rebuild; in identity mode the dataset row and the
    // display row are the same.
    if (dsRow < 0 || dsRow >= m_rows)
        return -1;
    return m_identity ? dsRow : m_displayOfRow[std::size_t(dsRow)];
}

bool TGridModel::isGroupRow(int displayRow) const
{
    // Identity mode has no group rows; otherwise negative entries are headings.
    return !m_identity && displayRow >= 0 && displayRow < int(m_display.size()) &&
           m_display[std::size_t(displayRow)] < 0;
}

int TGridModel::groupLevel(int displayRow) const
{
    return isGroupRow(displayRow) ? m_groups[std::size_t(-m_display[std::size_t(displayRow)] - 1)].level
                                  : -1;
}

QString TGridModel::groupText(int displayRow) const
{
    return isGroupRow(displayRow) ? m_groups[std::size_t(-m_display[std::size_t(displayRow)] - 1)].text
                                  : QString();
}

void TGridModel::toggleGroup(int displayRow)
{
    if (!isGroupRow(displayRow))
        return;
    // The reference points into m_groups, which rebuild clears, but it is read only inside the
    // change, which runs before that rebuild.
    const QString &path = m_groups[std::size_t(-m_display[std::size_t(displayRow)] - 1)].path;
    resetWith([&] {
        // QSet::remove returns whether the path was present, so an expanded group is collapsed and
        // a collapsed one is expanded.
        if (!m_collapsed.remove(path))
            m_collapsed.insert(path);
    });
}

void TGridModel::setAllGroupsExpanded(bool on)
{
    resetWith([&] {
        m_collapsed.clear();
        // Collapsing all groups records the paths of every current group, inner ones included.
        if (!on)
            for (const Group &g : m_groups)
                m_collapsed.insert(g.path);
    });
}

// ---- sort, group, filter -------------------------------------------------------

void TGridModel::sort(int column, Qt::SortOrder order)
{
    resetWith([&] {
        // An out-of-range column, such as the -1 from clearSort, removes the sort; the order is
        // stored in any case.
        m_sortColumn = column >= 0 && column < columnCount() ? column : -1;
        m_sortOrder = order;
    });
}

void TGridModel::clearSort()
{
    sort(-1);
}

void TGridModel::setGroupColumns(const QList<int> &cols)
{
    resetWith([&] {
        m_groupColumns.clear();
        // Invalid and repeated columns are dropped, and the first occurrence sets the nesting
        // order.
        for (int c : cols)
            if (c >= 0 && c < columnCount() && !m_groupColumns.contains(c))
                m_groupColumns.append(c);
    });
}

void TGridModel::setColumnFilter(int col, const QSet<QString> &values)
{
    resetWith([&] {
        // An empty set removes the condition rather than hiding every row.
        if (values.isEmpty())
            m_filters.remove(col);
        else
            m_filters.insert(col, values);
    });
}

void TGridModel::clearFilter()
{
    // Nothing to clear means no reset.
    if (!m_filters.isEmpty())
        resetWith([&] { m_filters.clear(); });
}

QStringList TGridModel::distinctValues(int col) const
{
    QSet<QString> seen;
    // All dataset rows are scanned instead of m_filtered, because m_filtered already applies this
    // column's own condition, which skipCol has to leave out.
    const int n = m_ds && m_ds->Active() ? m_ds->rowCount() : 0;
    for (int r = 0; r < n; ++r)
        if (rowPasses(r, col))
            seen.insert(cellText(r, col));
    // The distinct texts are sorted with QString's operator<, which compares UTF-16 code units.
    QStringList out(seen.begin(), seen.end());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- summaries ------------------------------------------------------------------

double TGridModel::summaryValue(TSummaryKind kind, int col, int begin, int end) const
{
    // Count is just the length of the range and needs no dataset; the other kinds need a mapped
    // field.
    if (kind == TSummaryKind::Count)
        return end - begin;
    const int f = fieldIndex(col);
    if (!m_ds || f < 0)
        return 0;
    // In identity mode positions equal dataset rows, so the range is passed directly; otherwise
    // the slice of m_filtered from begin to end is passed.
    const TNumberStats st =
        m_identity ? m_ds->numberStats(f, begin, end)
                   : m_ds->numberStats(f, std::span<const int>(m_filtered).subspan(
                                              std::size_t(begin), std::size_t(end - begin)));
    const double sum = st.Sum, lo = st.Min, hi = st.Max;
    const int counted = st.Count;
    switch (kind) {
    case TSummaryKind::Sum:
        return sum;
    case TSummaryKind::Average:
        // With no counted value, the result is 0 instead of a division by zero or whatever
        // numberStats holds for Min and Max.
        return counted ? sum / counted : 0;
    case TSummaryKind::Min:
        return counted ? lo : 0;
    case TSummaryKind::Max:
        return counted ? hi : 0;
    default:
        return 0;
    }
}

QString TGridModel::footerText(int col) const
{
    if (col < 0 || col >= columnCount())
        return {};
    const TSummaryItem &s = m_columns[std::size_t(col)]->FooterSummary();
    if (s.Kind == TSummaryKind::None)
        return {};
    // The footer covers every row that passes the filter, whether or not its group is collapsed.
    return FormatFloat(s.Format, summaryValue(s.Kind, col, 0, filteredCount()));
}

// ---- QAbstractTableModel ----------------------------------------------------------

int TGridModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: any valid parent has no children.
    return parent.isValid() ? 0 : shownCount();
}

int TGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TGridModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    const int col = index.column();
    if (row < 0 || row >= shownCount() || col < 0 || col >= columnCount())
        return {};
    if (isGroupRow(row)) {
        // A heading answers only the group roles, and its text only in column 0; the table paints
        // it across the whole row.
        switch (role) {
        case GroupRowRole:
            return true;
        case GroupLevelRole:
            return groupLevel(row);
        case GroupExpandedRole:
            return !m_collapsed.contains(
                m_groups[std::size_t(-m_display[std::size_t(row)] - 1)].path);
        case Qt::DisplayRole:
            return col == 0 ? groupText(row) : QVariant();
        case DataSetRowRole:
            return -1;
        default:
            return {};
        }
    }
    // r may be -1 for a row the dataset no longer has; cellText then yields empty text, and
    // EditRole checks r itself.
    const int r = dataSetRow(row);
    const TGridColumn *c = m_columns[std::size_t(col)];
    switch (role) {
    case Qt::DisplayRole:
        // A check box column shows its state only, with no text.
        if (c->Editor() == TEditorKind::CheckBox)
            return {};
        return cellText(r, col);
    case Qt::EditRole: {
        const int f = fieldIndex(col);
        // Editors get the raw display text, without radio captions or the added midnight time, so
        // they start from the stored form.
        return m_ds && f >= 0 && r >= 0 ? m_ds->displayText(r, f) : QString();
    }
    case Qt::CheckStateRole:
        if (c->Editor() != TEditorKind::CheckBox)
            return {};
        // Only text equal to ValueChecked counts as checked; any other text, empty text included,
        // is unchecked.
        return cellText(r, col) == c->ValueChecked ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        // A radio group shows captions, not its stored numbers.
        return isNumeric(col) && c->Editor() != TEditorKind::CheckBox
                       && c->Editor() != TEditorKind::RadioGroup
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case GroupRowRole:
        return false;
    case DataSetRowRole:
        return r;
    default:
        return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? m_columns[std::size_t(section)]->Caption()
                                                       : QVariant();
    // Row numbers count data rows in the order shown; group headings have none.
    if (section < 0 || section >= shownCount() || entryOf(section) < 0)
        return QString();
    // entryOf gives a position in m_filtered, so numbers count filtered data rows in the order
    // shown and carry on across headings and collapsed groups; position 2 reads "3".
    return QString::number(entryOf(section) + 1);
}

Qt::ItemFlags TGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings can be selected but never edited.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isGroupRow(index.row()))
        return f;
    const TGridColumn *c = m_columns[std::size_t(index.column())];
    // A cell is editable only when the model is editable, the column is not read-only and the
    // column is mapped to a field.
    if (m_editable && !c->ReadOnly() && fieldIndex(index.column()) >= 0) {
        f |= Qt::ItemIsEditable;
        if (c->Editor() == TEditorKind::CheckBox)
            f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

bool TGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // flags already rejects invalid indexes and group rows.
    if (!(flags(index) & Qt::ItemIsEditable) || !m_ds)
        return false;
    const int r = dataSetRow(index.row());
    const int f = fieldIndex(index.column());
    const TGridColumn *c = m_columns[std::size_t(index.column())];
    if (r < 0 || f < 0)
        return false;
    QString text;
    bool postNow = false;
    if (role == Qt::CheckStateRole) {
        // A tick stores the column's own checked or unchecked value, not a boolean.
        text = value.toInt() == Qt::Checked ? c->ValueChecked : c->ValueUnchecked;
        postNow = true; // a tick is a whole change of its own
    } else if (role == Qt::EditRole) {
        text = value.toString();
    } else {
        return false;
    }
    // The dataset cursor is moved to the row first (SetRecNo counts from 1, hence r + 1) and then
    // checked again, because the move can be refused. An edit from the editor is left unposted in
    // edit state, while a tick is posted at once.
    return RunGuarded([&] {
        if (m_ds->currentRow() != r)
            m_ds->SetRecNo(r + 1);
        if (m_ds->currentRow() != r)
            return; // the move was refused
        if (m_ds->State() == dsBrowse)
            m_ds->Edit();
        TField *field = m_ds->Fields(f);
        // Empty text clears the field instead of storing an empty string.
        if (text.isEmpty())
            field->Clear();
        else
            field->SetAsString(text);
        if (postNow)
            m_ds->Post();
    });
}
