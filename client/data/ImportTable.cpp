/*
 * Holds the rows of an opened import sheet behind a cursor and reads cells of its current row.
 * ImportFieldStr finds a column by caption and trims its text, and ImportTableRows copies every
 * row.
 */
#include "data/ImportTable.h"

void TImportTable::Open(QString fileName, QStringList captions, std::vector<QStringList> rows)
{
    m_fileName = std::move(fileName);
    m_captions = std::move(captions);
    m_rows = std::move(rows);
    m_row = 0;
    m_active = true;
}

void TImportTable::Close()
{
    m_active = false;
    m_captions.clear();
    m_rows.clear();
    m_row = 0;
}

QString TImportTable::Cell(int col) const
{
    if (Eof() || col < 0)
        return {};
    const QStringList &row = m_rows[std::size_t(m_row)];
    // A row shorter than the column asked for reads as empty rather than out of range.
    return col < row.size() ? row.at(col) : QString();
}

QString ImportFieldStr(const TImportTable &Table, const QString &FieldName,
                       const QString &Default)
{
    const int col = Table.FindField(FieldName);
    if (col < 0)
        return Default;
    return Table.Cell(col).trimmed();
}

std::vector<QStringList> ImportTableRows(TImportTable &Table)
{
    std::vector<QStringList> rows;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        QStringList row;
        // One cell per caption, so short rows are padded with empty texts and cells past the last
        // caption are dropped; the cursor is left at the end.
        for (int c = 0; c < Table.Captions().size(); ++c)
            row << Table.Cell(c);
        rows.push_back(row);
    }
    return rows;
}
