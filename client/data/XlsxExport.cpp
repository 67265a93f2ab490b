// .xlsx export through libxlsxwriter. Constant-memory mode keeps one row in
// memory, so a 100,000-row grid costs a few megabytes instead of hundreds;
// it requires writing strictly in row order, which the export does anyway.

#include "data/XlsWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

#include <xlsxwriter.h>

namespace {

// libxlsxwriter frees the workbook in workbook_close() whatever happens, so
// the guard closes it exactly once on every path.
struct WorkbookCloser {
    void operator()(lxw_workbook *wb) const { workbook_close(wb); }
};

lxw_datetime toLxw(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime tm = t.time().isValid() ? t.time() : QTime(0, 0);
    return lxw_datetime{d.year(), d.month(), d.day(), tm.hour(), tm.minute(),
                        tm.second() + tm.msec() / 1000.0};
}

// Removes the temporary file on every path that does not rename it; declared
// before the workbook guard so it runs after the workbook has been closed.
struct TempFile {
    QString path;
    ~TempFile() { QFile::remove(path); }
};

} // namespace

wire::Result<void> WriteXlsx(const QString &path, const QString &sheetName,
                             const SheetSource &source)
{
    // Written beside the target and renamed at the end, so a failed export
    // never leaves a half-written file under the user's chosen name.
    const QString tmp = path + QStringLiteral(".part");
    const TempFile cleanup{tmp};
    const QByteArray tmpName = QFile::encodeName(tmp);
    const QByteArray tmpDir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;
    opt.tmpdir = const_cast<char *>(tmpDir.constData());
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(tmpName.constData(), &opt));
    if (!wb)
        return wire::fail("cannot create workbook");

    const QByteArray name = SafeSheetName(sheetName).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb.get(), name.constData());
    if (!ws)
        return wire::fail("invalid sheet name");

    lxw_format *bold = workbook_add_format(wb.get());
    format_set_bold(bold);
    lxw_format *dateFmt = workbook_add_format(wb.get());
    format_set_num_format(dateFmt, "yyyy-mm-dd");
    lxw_format *dateTimeFmt = workbook_add_format(wb.get());
    format_set_num_format(dateTimeFmt, "yyyy-mm-dd hh:mm:ss");

    const int cols = std::min(source.columnCount(), int(LXW_COL_MAX));
    for (int c = 0; c < cols; ++c)
        if (int w = source.columnWidth(c); w > 0)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), w, nullptr);
    for (int c = 0; c < cols; ++c) {
        const QByteArray cap = source.caption(c).toUtf8();
        if (!cap.isEmpty())
            worksheet_write_string(ws, 0, lxw_col_t(c), cap.constData(), bold);
    }
    const qsizetype rows = source.rowCount();
    if (rows + 1 > qsizetype(LXW_ROW_MAX))
        return wire::fail("too many rows for .xlsx");
    for (qsizetype r = 0; r < rows; ++r) {
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < cols; ++c) {
            const SheetCell cell = source.cell(r, c);
            lxw_error err = LXW_NO_ERROR;
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
                if (!cell.text.isEmpty()) {
                    const QByteArray t = cell.text.left(32767).toUtf8();
                    err = worksheet_write_string(ws, row, lxw_col_t(c), t.constData(), nullptr);
                }
                break;
            case SheetCell::Kind::Number:
                if (std::isfinite(cell.number))
                    err = worksheet_write_number(ws, row, lxw_col_t(c), cell.number, nullptr);
                break;
            case SheetCell::Kind::Date:
            case SheetCell::Kind::DateTime: {
                const bool dateOnly = cell.kind == SheetCell::Kind::Date;
                if (cell.when.date().year() < 1900) {
                    const QByteArray t = cell.when.toString(dateOnly ? "yyyy-MM-dd"
                                                                     : "yyyy-MM-dd hh:mm:ss")
                                             .toUtf8();
                    err = worksheet_write_string(ws, row, lxw_col_t(c), t.constData(), nullptr);
                } else {
                    lxw_datetime dt = toLxw(cell.when);
                    if (dateOnly)
                        dt.hour = dt.min = 0, dt.sec = 0;
                    err = worksheet_write_datetime(ws, row, lxw_col_t(c), &dt,
                                                   dateOnly ? dateFmt : dateTimeFmt);
                }
                break;
            }
            }
            if (err != LXW_NO_ERROR)
                return wire::fail(lxw_strerror(err));
        }
    }
    const lxw_error closed = workbook_close(wb.release());
    if (closed != LXW_NO_ERROR)
        return wire::fail(lxw_strerror(closed));
    QFile::remove(path);
    if (!QFile::rename(tmp, path))
        return wire::fail("cannot replace " + path.toStdString());
    return {};
}
