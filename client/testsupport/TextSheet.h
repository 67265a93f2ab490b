#pragma once
// Spreadsheets for tests: a sheet of text cells from literal captions and rows, written with
// the project's own writers.

#include <QString>
#include <QStringList>

#include <vector>

#include "data/XlsWriter.h"

// The rows as text cells; a row shorter than the captions ends in empty cells.
class TextSheet final : public SheetSource {
public:
    TextSheet(const QStringList &captions, const std::vector<QStringList> &rows)
        : m_captions(captions), m_rows(rows)
    {
    }
    int columnCount() const override { return int(m_captions.size()); }
    QString caption(int col) const override { return m_captions.at(col); }
    qsizetype rowCount() const override { return qsizetype(m_rows.size()); }
    SheetCell cell(qsizetype row, int col) const override
    {
        const QStringList &r = m_rows[std::size_t(row)];
        return col < r.size() ? SheetCell::str(r.at(col)) : SheetCell::empty();
    }

private:
    const QStringList &m_captions;
    const std::vector<QStringList> &m_rows;
};

// Writes the sheet as .xlsx or, for any other name, .xls; the error text otherwise.
inline QString WriteTextSheet(const QString &path, const QStringList &captions,
                              const std::vector<QStringList> &rows)
{
    const TextSheet source(captions, rows);
    const auto written = path.endsWith(QLatin1String(".xlsx")) ? WriteXlsx(path, "Sheet1", source)
                                                               : WriteXls(path, "Sheet1", source);
    return written ? QString() : QString::fromStdString(written.error().message);
}
