// The .xls reader: FreeXL parses the whole workbook at open and hands out cells with their
// dates already in text. Its open can answer success with no handle, and it carries on over
// an encrypted workbook with only a flag set, so both are checked before any cell is read.

#include "data/SheetReader.h"
#include "data/SheetText.h"

#include <QFile>

#include <freexl.h>

namespace {

class Workbook {
public:
    explicit Workbook(const QString &path)
    {
        m_status = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    }
    ~Workbook()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    bool opened() const { return m_status == FREEXL_OK && m_handle; }
    const void *handle() const { return m_handle; }
    unsigned info(unsigned short what) const
    {
        unsigned v = 0;
        return freexl_get_info(m_handle, what, &v) == FREEXL_OK ? v : 0;
    }

private:
    const void *m_handle = nullptr;
    int m_status = FREEXL_OK;
};

QString cellText(const FreeXL_CellValue &v)
{
    switch (v.type) {
    case FREEXL_CELL_INT:
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return NumberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return QString::fromUtf8(v.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_TIME:
        return QString::fromLatin1(v.value.text_value);
    case FREEXL_CELL_DATETIME:
        return FreeXlDateTimeText(v.value.text_value);
    default:
        return {};
    }
}

} // namespace

std::optional<SheetError> ReadXlsRows(const QString &path, std::vector<QStringList> &rows)
{
    Workbook book(path);
    if (!book.opened() || book.info(FREEXL_BIFF_PASSWORD) == FREEXL_BIFF_OBFUSCATED)
        return SheetError::CannotOpen;
    if (book.info(FREEXL_BIFF_SHEET_COUNT) == 0)
        return SheetError::NoSheets;
    unsigned rowCount = 0;
    unsigned short colCount = 0;
    if (freexl_select_active_worksheet(book.handle(), 0) != FREEXL_OK
        || freexl_worksheet_dimensions(book.handle(), &rowCount, &colCount) != FREEXL_OK)
        return SheetError::CannotOpenSheet;
    rows.assign(rowCount, {});
    for (unsigned r = 0; r < rowCount; ++r) {
        QStringList &row = rows[r];
        row.reserve(colCount);
        for (unsigned short c = 0; c < colCount; ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(book.handle(), r, c, &v) != FREEXL_OK)
                return SheetError::CannotOpenSheet;
            row.append(cellText(v));
        }
    }
    return std::nullopt;
}
