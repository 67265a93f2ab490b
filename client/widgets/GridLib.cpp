// Grid helpers: rights, column lookup, custom field captions, export.

#include "GridLib.h"

#include <QFileInfo>

#include <optional>

#include "DBNavigator.h"
#include "GridModel.h"
#include "GridView.h"
#include "data/ClientDataSet.h"
#include "data/FormatSettings.h"
#include "data/UnitTool.h"
#include "data/XlsWriter.h"

namespace {

// The grid as the spreadsheet writers read it: visible columns in the order
// shown, group headings as rows of their own, typed cells.
class GridSheet final : public SheetSource {
public:
    // Records the model column of each visible column in visual order and takes a snapshot of the
    // expanded entry list; a negative entry is a group heading, any other entry indexes
    // orderedRows.
    explicit GridSheet(TGridView &view) : m_view(view), m_model(*view.Model())
    {
        for (TGridColumn *c : view.ColumnsInVisualOrder())
            if (c->Visible())
                m_cols.push_back(view.IndexOf(c));
        m_entries = m_model.expandedEntries();
    }

    int columnCount() const override { return int(m_cols.size()); }
    QString caption(int c) const override
    {
        return m_view.Columns(m_cols[std::size_t(c)])->Caption();
    }
    // For example, 80 pixels gives 11 characters, and anything under 28 pixels gives the minimum
    // of 4.
    int columnWidth(int c) const override
    {
        // Pixels to characters of the sheet's default font.
        return std::max(4, m_view.Columns(m_cols[std::size_t(c)])->Width() / 7);
    }
    qsizetype rowCount() const override { return qsizetype(m_entries.size()); }

    SheetCell cell(qsizetype row, int c) const override
    {
        const int entry = m_entries[std::size_t(row)];
        // A group heading fills only the first cell, indented two spaces per group level.
        if (entry < 0)
            return c == 0 ? SheetCell::str(QString(m_model.entryGroupLevel(entry) * 2, u' ') +
                                           m_model.entryGroupText(entry))
                          : SheetCell::empty();
        const int col = m_cols[std::size_t(c)];
        const int r = m_model.orderedRows()[std::size_t(entry)];
        const int f = m_model.fieldIndex(col);
        TClientDataSet *ds = m_model.dataSet();
        // Unknown fields, rows past the end of the dataset and null values export as empty cells.
        if (!ds || f < 0 || r >= ds->rowCount() || ds->isNull(r, f))
            return SheetCell::empty();
        const TGridColumn *column = m_view.Columns(col);
        // Radio columns export the model's cell text rather than the stored value.
        if (column->Editor() == TEditorKind::RadioGroup)
            return SheetCell::str(m_model.cellText(r, col));
        switch (ds->Fields(f)->DataType()) {
        case ftInteger:
        case ftFloat:
        case ftCurrency:
        case ftBoolean:
            // Numeric and boolean fields become number cells through floatAt.
            return SheetCell::num(ds->floatAt(r, f));
        case ftDate: {
            QDate d;
            // A date whose display text does not parse falls through to a text cell.
            if (TryStrToDate(ds->displayText(r, f), d))
                return SheetCell::date(d);
            break;
        }
        case ftDateTime: {
            QDateTime t;
            if (TryStrToDateTime(ds->displayText(r, f), t))
                return SheetCell::dateTime(t);
            break;
        }
        default:
            break;
        }
        return SheetCell::str(ds->displayText(r, f));
    }

private:
    TGridView &m_view;
    TGridModel &m_model;
    std::vector<int> m_cols;
    std::vector<int> m_entries;
};

// The four view settings the export switches off, put back by the destructor.
class ViewSettingsGuard {
public:
    // Keeps the four current settings and then switches them off; the destructor puts them back
    // however the export ends.
    explicit ViewSettingsGuard(TGridView &v)
        : m_view(v), m_footer(v.FooterVisible()), m_indicator(v.IndicatorVisible()),
          m_newItemRow(v.NewItemRowVisible()), m_groupByBox(v.GroupByBoxVisible())
    {
        v.SetFooterVisible(false);
        v.SetIndicatorVisible(false);
        v.SetNewItemRowVisible(false);
        v.SetGroupByBoxVisible(false);
    }
    ~ViewSettingsGuard()
    {
        m_view.SetFooterVisible(m_footer);
        m_view.SetIndicatorVisible(m_indicator);
        m_view.SetNewItemRowVisible(m_newItemRow);
        m_view.SetGroupByBoxVisible(m_groupByBox);
    }
    ViewSettingsGuard(const ViewSettingsGuard &) = delete;
    ViewSettingsGuard &operator=(const ViewSettingsGuard &) = delete;

private:
    TGridView &m_view;
    bool m_footer, m_indicator, m_newItemRow, m_groupByBox;
};

} // namespace

void ApplyRights(int Rights, TGridView *View)
{
    if (!View)
        return;
    // -1 means the role lacks the function: no rights, not every bit.
    const int r = Rights < 0 ? 0 : Rights;
    TDBNavigator *nav = View->Navigator();
    if (!(r & 1)) {
        View->SetNewItemRowVisible(false);
        View->SetInserting(false);
        nav->SetButtonVisible(nbInsert, false);
    }
    if (!(r & 2)) {
        View->SetEditing(false);
        nav->SetButtonVisible(nbEdit, false);
        nav->SetButtonVisible(nbPost, false);
    }
    if (!(r & 4)) {
        View->SetDeleting(false);
        nav->SetButtonVisible(nbDelete, false);
    }
}

QStringList SelectedValues(TGridView *View, const QString &FieldName)
{
    View->ClearFilter();
    QStringList out;
    const TClientDataSet *ds = View->DataSet();
    // An inactive dataset or an unknown field gives an empty list.
    const int col = ds && ds->Active() ? ds->FieldIndex(FieldName) : -1;
    if (col < 0)
        return out;
    // Each selected row number is read as a dataset row.
    for (int row : View->SelectedRows())
        out << ds->displayText(row, col);
    return out;
}

TGridColumn *FindViewColumn(TGridView *View, const QString &FieldName)
{
    if (!View)
        return nullptr;
    for (int i = 0; i < View->ColumnCount(); ++i)
        if (View->Columns(i)->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return View->Columns(i);
    return nullptr;
}

void ApplyCstFld(const QString &TID, const TClientDataSet *DataSet, TGridView *View)
{
    if (!DataSet || !DataSet->Active() || !View)
        return;
    const int tid = DataSet->FieldIndex(QStringLiteral("TID"));
    const int colF = DataSet->FieldIndex(QStringLiteral("Col"));
    const int cap = DataSet->FieldIndex(QStringLiteral("Cap"));
    const int use = DataSet->FieldIndex(QStringLiteral("IsUse"));
    // All four definition fields must exist, or nothing changes.
    if (tid < 0 || colF < 0 || cap < 0 || use < 0)
        return;
    for (int n = 1; n <= 10; ++n) {
        const QString name = QStringLiteral("FLD%1").arg(n);
        int row = -1;
        // The first row that matches both TID and the column name is used, and the search stops
        // there; both comparisons are exact and case-sensitive, unlike FindViewColumn.
        for (int r = 0; r < DataSet->rowCount() && row < 0; ++r)
            if (DataSet->displayText(r, tid) == TID && DataSet->displayText(r, colF) == name)
                row = r;
        TGridColumn *column = FindViewColumn(View, name);
        if (row < 0 || !column)
            continue;
        column->SetCaption(DataSet->displayText(row, cap));
        // Any IsUse text other than exactly "1", such as "Y" or " 1", hides the column.
        column->SetVisible(DataSet->displayText(row, use) == QLatin1String("1"));
    }
}

namespace {

wire::Result<SheetWritten> exportGrid(TGridView *Grid, const QString &Name, const QString &path)
{
    const GridSheet sheet(*Grid);
    // Only an "xlsx" suffix, in any case, chooses WriteXlsx: "a.XLSX" does, while "a.xls" and
    // "a.csv" go to WriteXls.
    const bool xlsx = QFileInfo(path).suffix().compare(QLatin1String("xlsx"),
                                                       Qt::CaseInsensitive) == 0;
    return xlsx ? WriteXlsx(path, Name, sheet) : WriteXls(path, Name, sheet);
}

} // namespace

bool ExportGridToFile(TGridView *Grid, const QString &Name, const QString &path, QString *error)
{
    const auto res = exportGrid(Grid, Name, path);
    // error is optional and is written only on failure.
    if (!res.ok() && error)
        *error = QString::fromStdString(res.error().message);
    return res.ok();
}

void ExportGridXls(const QString &Name, TGridView *Grid)
{
    if (!Grid)
        return;
    TClientDataSet *ds = Grid->DataSet();
    if (!ds || !ds->Active())
        return;
    const QString suggested = GetSpecialDir(CSIDL_PERSONAL) + u'(' +
                              DateToStr(QDate::currentDate()) + u')' + Name +
                              QStringLiteral(".xls");
    QString path = Prompts().saveFile(
        QStringLiteral("导出"),
        QStringLiteral("Excel 97-2003 工作簿 (*.xls);;Excel 工作簿 (*.xlsx)"), suggested);
    if (path.isEmpty())
        return;
    // A name without a suffix gets ".xls", so "report" becomes "report.xls" and is written as
    // Excel 97-2003.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xls");
    // The result sits in an optional declared outside the block, so the guard's destructor
    // restores the view settings before any message is shown.
    std::optional<wire::Result<SheetWritten>> res;
    {
        ViewSettingsGuard guard(*Grid);
        res.emplace(exportGrid(Grid, Name, path));
    }
    // cutCells counts the cells whose text went past kMaxCellChars.
    if (!res->ok())
        ShowMsg(QStringLiteral("导出失败: ") + QString::fromStdString(res->error().message));
    else if (const int cut = (*res)->cutCells; cut > 0)
        ShowMsg(QStringLiteral("已导出。%1 个单元格的文字超过 %2 个字符,超出的部分没有导出")
                    .arg(cut)
                    .arg(kMaxCellChars));
}
