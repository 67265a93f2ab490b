/*
 * Opens an import table on the first sheet of a spreadsheet. It picks the reader by the file's
 * extension, then splits the rows that reader gives into one caption row and the data rows below
 * it. Leading blank rows are skipped, while blank rows after the captions stay in the data.
 */
#include "data/SheetReader.h"

#include <QFileInfo>

#include "data/ImportTable.h"

namespace {

bool blank(const QStringList &row)
{
    for (const QString &cell : row)
        if (!cell.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

QString SheetErrorMessage(SheetError e)
{
    switch (e) {
    case SheetError::CannotOpen:
        return QStringLiteral("不能打开文件，请确保文件没被其他程序打开");
    case SheetError::NoSheets:
        return QStringLiteral("没有数据");
    case SheetError::CannotOpenSheet:
        break;
    }
    return QStringLiteral("不能打开文件");
}

std::optional<SheetError> ReadFirstSheet(const QString &path, TImportTable &table)
{
    // Closing first means every failure return leaves the table closed.
    table.Close();
    std::vector<QStringList> rows;
    const bool xlsx = QFileInfo(path).suffix().toLower() == QLatin1String("xlsx");
    if (auto failed = xlsx ? ReadXlsxRows(path, rows) : ReadXlsRows(path, rows))
        return failed;

    // The table starts at the first row that holds anything; its cells are the captions.
    std::size_t first = 0;
    while (first < rows.size() && blank(rows[first]))
        ++first;
    QStringList captions;
    if (first < rows.size())
        for (const QString &cell : rows[first])
            captions.append(cell.trimmed());
    std::vector<QStringList> data;
    // Example: rows blank, [A,B], [1,2] give first 1, captions A and B, and one data row. A sheet
    // of only blank rows opens with no captions and no data.
    if (first + 1 < rows.size())
        data.assign(std::make_move_iterator(rows.begin() + qsizetype(first) + 1),
                    std::make_move_iterator(rows.end()));
    table.Open(path, std::move(captions), std::move(data));
    return std::nullopt;
}
