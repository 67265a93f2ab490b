#pragma once
// The table model of a grid view: reads the client dataset by row and column,
// never copies its cells. The user's row filter, the sort order and the
// grouping are index vectors over the dataset's rows, rebuilt in one pass
// when one of them changes; footer and group summaries are computed on the
// same vectors. Without any of the three the rows are the dataset's own, in
// its order, and a reset builds no vectors at all.
//
// Resets follow the dataset: its aboutToReset (and rows about to be inserted
// or removed) begins the model reset before the dataset changes, its reset
// (rows inserted or removed) rebuilds and ends it, so a view never reads an
// index of the old content against the new one.
//
// Not supported: sorting or grouping by more than the group columns plus one
// sort column; re-sorting while a row is edited (an edited row keeps its
// place until the next rebuild, as a re-sort under the user's hands would
// lose his place).

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

#include "GridColumn.h"

class TClientDataSet;

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        GroupRowRole = Qt::UserRole + 1, // bool: the row is a group heading
        GroupLevelRole,                  // int: nesting of a group heading, 0 outermost
        GroupExpandedRole,               // bool
        DataSetRowRole,                  // int: the dataset row of a data row, -1 otherwise
    };

    explicit TGridModel(QObject *parent = nullptr);

    void setDataSet(TClientDataSet *ds); // not owned
    TClientDataSet *dataSet() const { return m_ds; }
    // The view's columns in definition order (not owned); resets the model.
    void setColumns(std::vector<TGridColumn *> columns);
    const std::vector<TGridColumn *> &columns() const { return m_columns; }
    int fieldIndex(int col) const;
    // Header and cells follow a changed caption or editor.
    void columnChanged(int col);

    void setEditable(bool on) { m_editable = on; }
    bool editable() const { return m_editable; }

    // ---- rows ------------------------------------------------------------------
    int dataSetRow(int displayRow) const; // -1 for group rows and out of range
    int displayRow(int dataSetRow) const; // -1 when filtered out or in a collapsed group
    bool isGroupRow(int displayRow) const;
    int groupLevel(int displayRow) const;
    QString groupText(int displayRow) const;
    void toggleGroup(int displayRow);
    void setAllGroupsExpanded(bool on);
    // The dataset rows that pass the user's filter, in the order shown (groups
    // expanded): what an export writes.
    const std::vector<int> &orderedRows() const;
    int filteredRowCount() const { return filteredCount(); }
    // Every row as shown with all groups expanded, in the encoding of entries:
    // >= 0 a position in orderedRows(), < 0 a group heading (see the entry
    // accessors below). What an export writes.
    std::vector<int> expandedEntries() const;
    QString entryGroupText(int entry) const;
    int entryGroupLevel(int entry) const;

    // The text a data cell shows (radio captions, check values as stored).
    QString cellText(int dataSetRow, int col) const;

    // ---- sort, group, filter ---------------------------------------------------
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void clearSort();
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Group columns, outermost first; an empty list ungroups.
    void setGroupColumns(const QList<int> &cols);
    const QList<int> &groupColumns() const { return m_groupColumns; }

    // Rows pass when the column's text is one of the values; an empty set
    // removes the column's condition.
    void setColumnFilter(int col, const QSet<QString> &values);
    QSet<QString> columnFilter(int col) const { return m_filters.value(col); }
    void clearFilter();
    bool hasFilter() const { return !m_filters.isEmpty(); }
    QList<int> filteredColumns() const { return m_filters.keys(); }
    // The distinct texts of the column over the rows that pass the other
    // columns' conditions, sorted.
    QStringList distinctValues(int col) const;

    // ---- summaries -------------------------------------------------------------
    // The formatted footer summary of the column, empty when it has none.
    QString footerText(int col) const;
    double summaryValue(TSummaryKind kind, int col, int begin, int end) const;

    // Rebuilds the index vectors from the dataset (after it changed).
    void rebuild();

    // ---- QAbstractTableModel -----------------------------------------------------
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    void summariesChanged();
    // The rows were rebuilt (reset): the view puts the cursor and selection back.
    void rowsRebuilt();

private:
    struct Group {
        int level;
        int begin; // range in m_filtered
        int end;
        QString path; // value path from the outermost level, keeps collapse state
        QString text; // heading with count and summaries
    };

    void onAboutToReset();
    void onReset();
    void onDataChanged(int first, int last);
    void resetWith(const std::function<void()> &change);
    void filterRows();
    void sortRows();
    void buildGroups(int level, int begin, int end, const QString &path);
    void buildDisplay();
    bool isNumeric(int col) const;
    bool rowPasses(int dsRow, int skipCol) const;
    QString groupHeading(const Group &g) const;
    // Row vectors, whether kept or implied by the identity order.
    int shownCount() const { return m_identity ? m_rows : int(m_display.size()); }
    int entryOf(int displayRow) const
    {
        return m_identity ? displayRow : m_display[std::size_t(displayRow)];
    }
    int filteredCount() const { return m_identity ? m_rows : int(m_filtered.size()); }
    int filteredRow(int pos) const { return m_identity ? pos : m_filtered[std::size_t(pos)]; }

    TClientDataSet *m_ds = nullptr; // not owned
    std::vector<TGridColumn *> m_columns; // not owned
    std::vector<int> m_fieldIndex;
    bool m_editable = true;
    bool m_inReset = false;

    // No filter, sort or grouping: display row = position = dataset row, for the
    // m_rows rows the dataset had at the last rebuild; the vectors stay empty
    // (m_filtered is filled on demand for orderedRows()).
    bool m_identity = true;
    int m_rows = 0;
    mutable std::vector<int> m_filtered; // dataset rows, filtered and sorted
    std::vector<int> m_display;  // >= 0: position in m_filtered; < 0: -(group + 1)
    std::vector<int> m_displayOfRow; // dataset row -> display row, -1 hidden
    std::vector<Group> m_groups;
    QSet<QString> m_collapsed; // group paths

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<int> m_groupColumns;
    QHash<int, QSet<QString>> m_filters;
};
