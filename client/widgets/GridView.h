#pragma once
// TGridView: the data grid every frame uses. Columns bound to the fields of
// a client dataset; group-by box, new-item row, table, footer summaries, the
// user's row filter and a navigator, each switched on or off per view. The
// grid's current row and the dataset's cursor follow each other; selected
// rows come back in the order the user selected them.
//
// Objects are found by name: the view carries its own name ("View1"), its
// columns theirs ("View1ClientName"), and its parts fixed ones ("Table",
// "Footer", "GroupByBox", "NewItemRow", "FilterBar", "Navigator").

#include <QItemSelection>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

#include "GridColumn.h"
#include "data/ClientDataSet.h"

class QLabel;
class QPushButton;
class TDBNavigator;
class TGridFooter;
class TGridModel;
class TGridTable;
class TGroupByBox;

class TGridView : public QWidget {
    Q_OBJECT
public:
    explicit TGridView(QWidget *parent = nullptr);
    ~TGridView() override;

    // ---- data ------------------------------------------------------------------
    void SetDataSet(TClientDataSet *ds); // not owned
    TClientDataSet *DataSet() const { return m_ds; }

    // ---- columns ---------------------------------------------------------------
    // A new column at the end; its name is the view's name + field name.
    TGridColumn *AddColumn(const QString &fieldName, const QString &caption = {},
                           int width = 80);
    int ColumnCount() const { return int(m_columns.size()); }
    TGridColumn *Columns(int i) const { return m_columns.at(std::size_t(i)).get(); }
    int IndexOf(const TGridColumn *c) const;
    // Columns in the order the user sees them, hidden ones included.
    QList<TGridColumn *> ColumnsInVisualOrder() const;
    void MoveColumn(TGridColumn *c, int visualIndex);
    // Called by the column's setters.
    void ColumnChanged(TGridColumn *c);

    // ---- options ---------------------------------------------------------------
    void SetEditing(bool on); // in-place editing
    bool Editing() const { return m_editing; }
    void SetInserting(bool on);
    bool Inserting() const { return m_inserting; }
    void SetDeleting(bool on);
    bool Deleting() const { return m_deleting; }
    void SetFooterVisible(bool on);
    bool FooterVisible() const { return m_footerVisible; }
    void SetIndicatorVisible(bool on);
    bool IndicatorVisible() const { return m_indicatorVisible; }
    void SetNewItemRowVisible(bool on);
    bool NewItemRowVisible() const { return m_newItemRowVisible; }
    void SetGroupByBoxVisible(bool on);
    bool GroupByBoxVisible() const { return m_groupByBoxVisible; }
    void SetMultiSelect(bool on);
    bool MultiSelect() const { return m_multiSelect; }
    void SetNavigatorVisible(bool on);
    bool NavigatorVisible() const { return m_navigatorVisible; }
    TDBNavigator *Navigator() const { return m_navigator; }

    // ---- sorting, grouping, the user's row filter ---------------------------------
    void SortBy(TGridColumn *c, Qt::SortOrder order = Qt::AscendingOrder); // nullptr: unsorted
    TGridColumn *SortColumn() const;
    Qt::SortOrder SortOrder() const;
    void GroupBy(const QList<TGridColumn *> &cols);
    QList<TGridColumn *> GroupColumns() const;
    void SetColumnFilter(TGridColumn *c, const QStringList &values);
    void ClearFilter();
    bool HasFilter() const;
    void ExpandAll(bool on = true);

    // ---- selection ----------------------------------------------------------------
    // Dataset rows (0-based) of the selected rows, in the order of selecting.
    // Without multi-select, the focused row.
    QList<int> SelectedRows() const;
    int SelectedRowCount() const { return int(SelectedRows().size()); }
    void SelectAll();
    void ClearSelection();
    // Selects the dataset row (adds to the selection with multi-select).
    void SelectRow(int dataSetRow, bool add = false);

    // ---- layout ---------------------------------------------------------------------
    // Column order, widths, visibility, sorting and grouping, by column key.
    bool StoreToIniFile(const QString &path) const;
    bool RestoreFromIniFile(const QString &path);

    // ---- parts ------------------------------------------------------------------------
    TGridTable *Table() const { return m_table; }
    TGridModel *Model() const { return m_model; }
    TGridFooter *Footer() const { return m_footer; }
    QString FooterText(TGridColumn *c) const;
    // Shows the column chooser menu at a global position.
    void ShowColumnChooser(const QPoint &globalPos);
    // Starts the new-item row: a new record at the end, in-place editing of
    // its first editable cell.
    void NewItemRowClick();

signals:
    // A double click on a data row, or anywhere below the rows.
    void DblClick();
    void SelectionChanged();
    void FocusedRecordChanged();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void syncFromDataSet();
    void onCurrentChanged(const QModelIndex &current);
    void onSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected);
    void restoreSelection();
    void applyEditTriggers();
    void updateChrome();
    void showFilterPopup(int column, const QPoint &globalPos);
    void updateIndicatorWidth();
    void deleteFocused();

    QPointer<TClientDataSet> m_ds;
    std::vector<std::unique_ptr<TGridColumn>> m_columns;
    TGridModel *m_model;
    TGridTable *m_table;
    TGroupByBox *m_groupBox;
    QPushButton *m_newItemRow;
    TGridFooter *m_footer;
    QWidget *m_filterBar;
    QLabel *m_filterText;
    TDBNavigator *m_navigator;

    bool m_editing = true;
    bool m_inserting = true;
    bool m_deleting = true;
    bool m_footerVisible = false;
    bool m_indicatorVisible = true;
    bool m_newItemRowVisible = false;
    bool m_groupByBoxVisible = true;
    bool m_multiSelect = false;
    bool m_navigatorVisible = false;

    bool m_syncing = false;
    // Selected rows by storage row (stable under sorting and filtering), in
    // the order of selecting.
    std::vector<int> m_selOrder;
    QSet<int> m_selSet;
};
