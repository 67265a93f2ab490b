#pragma once
// Grid helpers of the screens: rights on a grid, column lookup, captions of
// the custom fields, export of what a grid shows to a spreadsheet file.

#include <QString>
#include <QStringList>

class TClientDataSet;
class TGridColumn;
class TGridView;

// Restricts the view after the right bits (1 add, 2 change, 4 delete):
// without add no new-item row, no inserting, no Insert button; without
// change no editing, no Edit and Post buttons; without delete no deleting,
// no Delete button. Nothing is switched back on. A negative value (the role
// lacks the function) grants nothing.
void ApplyRights(int Rights, TGridView *View);

// The first column whose field name equals FieldName ignoring case, or null.
TGridColumn *FindViewColumn(TGridView *View, const QString &FieldName);

// The values of a field (as text) in the rows selected in the view, in the order the user
// selected them. The view's own row filter is cleared first, so the rows it hid show again
// and the list is what the grid shows afterwards.
QStringList SelectedValues(TGridView *View, const QString &FieldName);

// Captions and visibility of the columns FLD1 ... FLD10 from the custom field
// definitions (rows with TID, Col, Cap, IsUse): a column is shown exactly when
// its row's IsUse is "1". A field without a definition row, or a definition
// without a column, leaves things as they are.
void ApplyCstFld(const QString &TID, const TClientDataSet *DataSet, TGridView *View);

// Exports the rows the grid shows (captions, visible columns in their order,
// all rows, groups expanded) to a file the user chooses, suggested as
// "(yyyy-MM-dd)Name.xls" in the documents folder. ".xlsx" names are written
// as Office Open XML, all others as Excel 97-2003. The view's footer,
// indicator, new-item row and group-by box are switched off meanwhile and
// restored however the export ends. A failure shows "导出失败: " and its
// cause, and the file the user chose stays as it was; text cut at the cell
// limit is told once, with the number of cells.
void ExportGridXls(const QString &Name, TGridView *Grid);

// The export without the dialog: true on success; the error text otherwise.
bool ExportGridToFile(TGridView *Grid, const QString &Name, const QString &path,
                      QString *error = nullptr);
