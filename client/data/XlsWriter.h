#pragma once
// Spreadsheet writers of the grid export. Both read the same SheetSource (one
// sheet: captions, then the rows) so the grid adapter is written once.
//
// WriteXls writes an Excel 97-2003 workbook (BIFF8 records in an OLE2
// compound file) by hand: no library on this platform writes that format.
// WriteXlsx writes Office Open XML through libxlsxwriter (constant memory).
//
// Both write through TExportFile: a target that is read-only or held open is
// refused, the written file is read back before it replaces the old one (which
// stays as it was on any failure), and the new file keeps the old one's
// permissions. Failures are Chinese texts with their cause.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "wire/result.h"

// One cell as the writers understand it. A null QVariant, or an empty text,
// writes no cell at all (some .xls readers refuse zero-length strings).
struct SheetCell {
    enum class Kind { Empty, Number, Text, Date, DateTime };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
    QDateTime when; // Date: the date part only is used

    static SheetCell empty() { return {}; }
    static SheetCell num(double v) { return {Kind::Number, v, {}, {}}; }
    static SheetCell str(QString s) { return {Kind::Text, 0, std::move(s), {}}; }
    static SheetCell date(QDate d) { return {Kind::Date, 0, {}, QDateTime(d, QTime(0, 0))}; }
    static SheetCell dateTime(QDateTime t) { return {Kind::DateTime, 0, {}, std::move(t)}; }
};

class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual int columnCount() const = 0;
    virtual QString caption(int col) const = 0;
    // Width in characters of the column; 0 leaves the default.
    virtual int columnWidth(int col) const { (void)col; return 0; }
    virtual qsizetype rowCount() const = 0;
    virtual SheetCell cell(qsizetype row, int col) const = 0;
};

// A BIFF8 sheet holds 65,536 rows: the caption row plus 65,535 data rows.
// Larger sources are refused with an error that names .xlsx as the way out;
// nothing is written then.
constexpr qsizetype kXlsMaxDataRows = 65535;

// What a successful write wants the user to know.
struct SheetWritten {
    // Text cells longer than a cell holds, written cut at kMaxCellChars.
    int cutCells = 0;
};

wire::Result<SheetWritten> WriteXls(const QString &path, const QString &sheetName,
                                    const SheetSource &source);
wire::Result<SheetWritten> WriteXlsx(const QString &path, const QString &sheetName,
                                     const SheetSource &source);

// A cell holds at most 32,767 UTF-16 units in both formats.
constexpr int kMaxCellChars = 32767;
// Cuts text to the cell limit, one unit shorter where the cut would split a surrogate
// pair; true when it cut.
bool CutToCellLimit(QString &text);

// Serial day number of the 1900 date system (with its fictitious 1900-02-29),
// or a negative value for dates it cannot hold (before 1900-01-01).
double ExcelSerial(const QDateTime &when);

// The sheet name both formats accept: at most 31 characters, none of
// : \ / ? * [ ], not empty.
QString SafeSheetName(const QString &name);
