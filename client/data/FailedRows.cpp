/*
 * Writes the rows an import could not store to an xlsx file. FailedRowsSheet presents them to
 * WriteXlsx as a table: the source captions as columns, one reason column after them, and one row
 * per failure taken from the source row that failure names. The sheet holds only references, so
 * the table and the failures must outlive the WriteXlsx call.
 */
#include "data/FailedRows.h"

#include <QDir>
#include <QFileInfo>

#include "data/ImportTable.h"
#include "data/XlsWriter.h"

namespace {

class FailedRowsSheet final : public SheetSource {
public:
    FailedRowsSheet(const TImportTable &table, const std::vector<TImportRun::Failure> &failures)
        : m_table(table), m_failures(failures)
    {
    }
    // The extra column holds the failure reason.
    int columnCount() const override { return int(m_table.Captions().size()) + 1; }
    QString caption(int col) const override
    {
        return col < m_table.Captions().size() ? m_table.Captions().at(col)
                                               : QStringLiteral("失败原因");
    }
    // Source columns get width 14 and the reason column gets 30.
    int columnWidth(int col) const override { return col < m_table.Captions().size() ? 14 : 30; }
    qsizetype rowCount() const override { return qsizetype(m_failures.size()); }
    // Every cell goes back as the text it was read as, so the file reads the same again.
    SheetCell cell(qsizetype row, int col) const override
    {
        // row indexes the failures, not the table; f.row names the source row.
        const TImportRun::Failure &f = m_failures[std::size_t(row)];
        if (col >= m_table.Captions().size())
            return SheetCell::str(f.reason);
        const QStringList &cells = m_table.Row(f.row);
        // A source row with fewer cells than captions yields empty cells for the rest.
        return col < cells.size() ? SheetCell::str(cells.at(col)) : SheetCell::empty();
    }

private:
    const TImportTable &m_table;
    const std::vector<TImportRun::Failure> &m_failures;
};

} // namespace

QString FailedRowsPath(const QString &sourcePath)
{
    const QFileInfo source(sourcePath);
    // completeBaseName drops only the last suffix: "/d/a.b.xls" becomes "/d/a.b-失败.xlsx".
    return source.dir().filePath(source.completeBaseName() + QStringLiteral("-失败.xlsx"));
}

wire::Result<void> WriteFailedRows(const QString &path, const TImportTable &table,
                                   const std::vector<TImportRun::Failure> &failures)
{
    auto written = WriteXlsx(path, QStringLiteral("失败"), FailedRowsSheet(table, failures));
    // A write error is passed on unchanged; success carries no value.
    if (!written)
        return written.error();
    return {};
}
