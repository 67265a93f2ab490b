#pragma once
// The first sheet of an import file as the imports read it: the captions of its first row
// and, below, every row as text cells, with a cursor that steps from the first row to the
// end. The data module keeps one open as DM->ADO1 between CheckImport and the end of an
// import.

#include <QString>
#include <QStringList>

#include <vector>

class TImportTable {
public:
    // Opens on the first row. Captions are matched exactly (they are trimmed when read).
    void Open(QString fileName, QStringList captions, std::vector<QStringList> rows);
    // Drops the rows; the table is closed until the next Open.
    void Close();
    bool Active() const { return m_active; }
    QString FileName() const { return m_fileName; }

    const QStringList &Captions() const { return m_captions; }
    // Index of the first column with this caption, or -1.
    int FindField(const QString &caption) const { return int(m_captions.indexOf(caption)); }

    qsizetype RecordCount() const { return qsizetype(m_rows.size()); }
    void First() { m_row = 0; }
    void Next() { if (m_row < RecordCount()) ++m_row; }
    bool Eof() const { return m_row >= RecordCount(); }
    // 0-based index of the current row.
    qsizetype RecNo() const { return m_row; }

    // The text of a column in the current row (empty past the row's last cell or at the end).
    QString Cell(int col) const;
    // A whole row as read, for reporting rows that failed.
    const QStringList &Row(qsizetype row) const { return m_rows[std::size_t(row)]; }

private:
    bool m_active = false;
    QString m_fileName;
    QStringList m_captions;
    std::vector<QStringList> m_rows;
    qsizetype m_row = 0;
};

// Every row of an open table as texts, one per caption (the cursor ends past the last row).
std::vector<QStringList> ImportTableRows(TImportTable &Table);

// Default when the table has no column FieldName, else the trimmed text of that column in
// the current row.
QString ImportFieldStr(const TImportTable &Table, const QString &FieldName,
                       const QString &Default);
