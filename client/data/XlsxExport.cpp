// .xlsx export through libxlsxwriter. Constant-memory mode keeps one row in memory, so a
// 100,000-row grid costs a few megabytes instead of hundreds; it requires writing strictly
// in row order, which the export does anyway. The library does not check its writes to the
// temporary file that holds the sheet in that mode, so the written file is read back before
// it may replace the target: every part of the zip whole, the sheet part ending where the
// last row was written.

#include "data/XlsWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <xlsxwriter.h>
#include <zip.h>

#include "data/ExportFile.h"

namespace {

// libxlsxwriter frees the workbook in workbook_close() whatever happens, so the guard
// closes it exactly once on every path.
struct WorkbookCloser {
    void operator()(lxw_workbook *wb) const { workbook_close(wb); }
};

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};

lxw_datetime toLxw(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime tm = t.time().isValid() ? t.time() : QTime(0, 0);
    return lxw_datetime{d.year(), d.month(), d.day(), tm.hour(), tm.minute(),
                        tm.second() + tm.msec() / 1000.0};
}

wire::Error libraryError(lxw_error err)
{
    // File and zip failures leave the system's reason in errno; the others are the
    // library's own.
    if (errno != 0)
        return wire::fail(FileErrorText(errno).toStdString());
    return wire::fail((QStringLiteral("写入文件出错 (") + QString::fromUtf8(lxw_strerror(err)) + u')')
                          .toStdString());
}

constexpr const char *kSheetPart = "xl/worksheets/sheet1.xml";

// Reads the sheet part to its end: the row number of its last row (0 for none), and
// whether the part closes as a worksheet must.
struct SheetEnd {
    int lastRow = 0;
    bool closed = false;
};

class SheetScanner {
public:
    void feed(const char *data, std::size_t n)
    {
        m_window.append(data, qsizetype(n));
        static const QByteArray tag = QByteArrayLiteral("<row r=\"");
        qsizetype at = 0;
        qsizetype keepFrom = std::max<qsizetype>(0, m_window.size() - 24);
        for (;;) {
            const qsizetype i = m_window.indexOf(tag, at);
            if (i < 0)
                break;
            const qsizetype quote = m_window.indexOf('"', i + tag.size());
            if (quote < 0) {
                keepFrom = std::min(keepFrom, i); // the number goes on in the next piece
                break;
            }
            bool ok = false;
            const int row = m_window.mid(i + tag.size(), quote - i - tag.size()).toInt(&ok);
            if (ok)
                m_end.lastRow = row;
            at = quote;
        }
        m_window.remove(0, keepFrom);
    }
    SheetEnd end() const
    {
        SheetEnd e = m_end;
        e.closed = m_window.trimmed().endsWith("</worksheet>");
        return e;
    }

private:
    QByteArray m_window; // the unread tail of what came so far
    SheetEnd m_end;
};

// The .xlsx file is complete: its directory reads, every part decompresses whole (libzip
// checks each part's CRC at its end), the small XML parts parse, and the sheet part ends
// after row `lastRow`.
wire::Result<void> xlsxComplete(const QString &path, int lastRow)
{
    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> z(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!z)
        return IncompleteFileError(QStringLiteral("压缩包的目录不完整"));
    bool sawSheet = false;
    SheetScanner sheet;
    const zip_int64_t entries = zip_get_num_entries(z.get(), 0);
    std::vector<char> buf(1 << 16);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QByteArray name = zip_get_name(z.get(), zip_uint64_t(i), 0);
        zip_file_t *f = zip_fopen_index(z.get(), zip_uint64_t(i), 0);
        if (!f)
            return IncompleteFileError(QStringLiteral("无法读出 ") + QString::fromUtf8(name));
        const bool isSheet = name == kSheetPart;
        sawSheet |= isSheet;
        QByteArray part;
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buf.data(), buf.size())) > 0) {
            if (isSheet)
                sheet.feed(buf.data(), std::size_t(n));
            else
                part.append(buf.data(), qsizetype(n));
        }
        zip_fclose(f);
        if (n < 0)
            return IncompleteFileError(QString::fromUtf8(name) + QStringLiteral(" 已损坏"));
        if (!isSheet && (name.endsWith(".xml") || name.endsWith(".rels"))) {
            QXmlStreamReader xml(part);
            while (!xml.atEnd())
                xml.readNext();
            if (xml.hasError())
                return IncompleteFileError(QString::fromUtf8(name) + QStringLiteral(" 不完整"));
        }
    }
    if (!sawSheet)
        return IncompleteFileError(QStringLiteral("没有工作表"));
    const SheetEnd end = sheet.end();
    if (!end.closed || end.lastRow != lastRow)
        return IncompleteFileError(QStringLiteral("工作表写到第 %1 行,应到第 %2 行")
                                       .arg(end.lastRow)
                                       .arg(lastRow));
    return {};
}

} // namespace

wire::Result<SheetWritten> WriteXlsx(const QString &path, const QString &sheetName,
                                     const SheetSource &source)
{
    const qsizetype rows = source.rowCount();
    if (rows + 1 > qsizetype(LXW_ROW_MAX))
        return wire::fail(QStringLiteral("共 %1 行,超过 .xlsx 文件的上限 %2 行")
                              .arg(rows)
                              .arg(LXW_ROW_MAX - 1)
                              .toStdString());
    auto out = TExportFile::Open(path);
    if (!out)
        return out.error();
    const QByteArray tmpName = QFile::encodeName(out->TempPath());
    const QByteArray tmpDir = QFile::encodeName(QFileInfo(path).absolutePath());
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;
    opt.tmpdir = const_cast<char *>(tmpDir.constData());
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(tmpName.constData(), &opt));
    if (!wb)
        return wire::fail(FileErrorText(ENOMEM).toStdString());

    const QByteArray name = SafeSheetName(sheetName).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb.get(), name.constData());
    if (!ws)
        return wire::fail("工作表名称无效");

    lxw_format *bold = workbook_add_format(wb.get());
    format_set_bold(bold);
    lxw_format *dateFmt = workbook_add_format(wb.get());
    format_set_num_format(dateFmt, "yyyy-mm-dd");
    lxw_format *dateTimeFmt = workbook_add_format(wb.get());
    format_set_num_format(dateTimeFmt, "yyyy-mm-dd hh:mm:ss");

    SheetWritten written;
    int lastRow = 0; // the sheet's number (1-based) of the last row that got a cell
    auto text = [&](lxw_row_t row, int col, QString s, lxw_format *fmt) {
        if (CutToCellLimit(s))
            ++written.cutCells;
        const QByteArray t = s.toUtf8();
        lastRow = int(row) + 1;
        return worksheet_write_string(ws, row, lxw_col_t(col), t.constData(), fmt);
    };

    const int cols = std::min(source.columnCount(), int(LXW_COL_MAX));
    for (int c = 0; c < cols; ++c)
        if (int w = source.columnWidth(c); w > 0)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), w, nullptr);
    for (int c = 0; c < cols; ++c) {
        const QString cap = source.caption(c);
        if (!cap.isEmpty())
            text(0, c, cap, bold);
    }
    for (qsizetype r = 0; r < rows; ++r) {
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < cols; ++c) {
            const SheetCell cell = source.cell(r, c);
            lxw_error err = LXW_NO_ERROR;
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
                if (!cell.text.isEmpty())
                    err = text(row, c, cell.text, nullptr);
                break;
            case SheetCell::Kind::Number:
                if (std::isfinite(cell.number)) {
                    err = worksheet_write_number(ws, row, lxw_col_t(c), cell.number, nullptr);
                    lastRow = int(row) + 1;
                }
                break;
            case SheetCell::Kind::Date:
            case SheetCell::Kind::DateTime: {
                const bool dateOnly = cell.kind == SheetCell::Kind::Date;
                if (cell.when.date().year() < 1900) {
                    err = text(row, c,
                               cell.when.toString(dateOnly ? "yyyy-MM-dd" : "yyyy-MM-dd hh:mm:ss"),
                               nullptr);
                } else {
                    lxw_datetime dt = toLxw(cell.when);
                    if (dateOnly)
                        dt.hour = dt.min = 0, dt.sec = 0;
                    err = worksheet_write_datetime(ws, row, lxw_col_t(c), &dt,
                                                   dateOnly ? dateFmt : dateTimeFmt);
                    lastRow = int(row) + 1;
                }
                break;
            }
            }
            if (err != LXW_NO_ERROR) {
                errno = 0;
                return libraryError(err);
            }
        }
    }
    errno = 0;
    const lxw_error closed = workbook_close(wb.release());
    if (closed != LXW_NO_ERROR)
        return libraryError(closed);
    auto done = out->Commit([lastRow](const QString &temp) { return xlsxComplete(temp, lastRow); });
    if (!done)
        return done.error();
    return written;
}
