#pragma once
// Reads the first sheet of a spreadsheet file as the imports see it, without any office
// software: ".xlsx" (the extension compared in lower case) through a zip and XML reader,
// anything else as an Excel 97-2003 workbook through FreeXL. The first row with a non-blank
// cell gives the captions (trimmed); every row below it, up to the last row the file holds,
// is a row of text cells:
//   numbers      whole ones without ".0", others with up to 15 significant digits;
//   dates        by the cell's number format: "yyyy-MM-dd" for a date format,
//                "yyyy-MM-dd hh:nn:ss" for a date and time (the time left out at midnight),
//                "hh:nn:ss" for a time format;
//   booleans     "True" / "False" (.xls files give 1 / 0: FreeXL does not tell them apart);
//   formulas     their cached result (.xls: empty, FreeXL does not read formula results);
//   errors       empty.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TImportTable;

// The ways a file can fail to give a sheet; each has its own message.
enum class SheetError {
    CannotOpen,      // missing, locked, damaged, encrypted, or not in the format of its name
    NoSheets,        // a workbook without a worksheet
    CannotOpenSheet, // the first worksheet cannot be read
};

// "不能打开文件，请确保文件没被其他程序打开", "没有数据", "不能打开文件".
QString SheetErrorMessage(SheetError e);

// Reads path and opens table on its first sheet; on failure the table is left closed.
std::optional<SheetError> ReadFirstSheet(const QString &path, TImportTable &table);

// The two readers, for the rows of the sheet from its first row on (blank rows included,
// cells by column from A). Used by ReadFirstSheet and the benchmark.
std::optional<SheetError> ReadXlsRows(const QString &path, std::vector<QStringList> &rows);
std::optional<SheetError> ReadXlsxRows(const QString &path, std::vector<QStringList> &rows);
