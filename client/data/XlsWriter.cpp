// BIFF8 workbook writer: a Workbook stream of records (globals substream, then one worksheet
// substream) wrapped in a version-3 compound file. The records are the set the format's
// grammar asks for and Excel writes: the interface and protection records, WriteAccess,
// Country and BookBool in the globals, the shared string table with its ExtSST index, and a
// worksheet whose cells sit in blocks of 32 rows, each block's Row records first and a
// DBCell after its cells, all found through the Index record at the sheet's start. Text goes
// through the shared string table, so repeated values (owners, levels, cities) are stored
// once.

#include "data/XlsWriter.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/ExportFile.h"
#include "data/XlsCompoundFile.h"

namespace {

using xls::Bytes;

constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kRecordHeader = 4;
constexpr int kRowsPerBlock = 32;

// Record ids, in the order the streams carry them.
enum Rec : std::uint16_t {
    RecBof = 0x0809,
    RecInterfaceHdr = 0x00E1,
    RecMms = 0x00C1,
    RecInterfaceEnd = 0x00E2,
    RecWriteAccess = 0x005C,
    RecCodePage = 0x0042,
    RecDsf = 0x0161,
    RecRRTabId = 0x013D,
    RecWinProtect = 0x0019,
    RecProtect = 0x0012,
    RecPassword = 0x0013,
    RecProt4Rev = 0x01AF,
    RecProt4RevPass = 0x01BC,
    RecWindow1 = 0x003D,
    RecBackup = 0x0040,
    RecHideObj = 0x008D,
    RecDate1904 = 0x0022,
    RecCalcPrecision = 0x000E,
    RecRefreshAll = 0x01B7,
    RecBookBool = 0x00DA,
    RecFont = 0x0031,
    RecFormat = 0x041E,
    RecXf = 0x00E0,
    RecStyle = 0x0293,
    RecUsesElfs = 0x0160,
    RecBoundSheet = 0x0085,
    RecCountry = 0x008C,
    RecSst = 0x00FC,
    RecContinue = 0x003C,
    RecExtSst = 0x00FF,
    RecEof = 0x000A,
    RecIndex = 0x020B,
    RecCalcMode = 0x000D,
    RecCalcCount = 0x000C,
    RecCalcRefMode = 0x000F,
    RecCalcIter = 0x0011,
    RecCalcDelta = 0x0010,
    RecCalcSaveRecalc = 0x005F,
    RecPrintRowCol = 0x002A,
    RecPrintGrid = 0x002B,
    RecGridSet = 0x0082,
    RecGuts = 0x0080,
    RecDefaultRowHeight = 0x0225,
    RecWsBool = 0x0081,
    RecHeader = 0x0014,
    RecFooter = 0x0015,
    RecHCenter = 0x0083,
    RecVCenter = 0x0084,
    RecSetup = 0x00A1,
    RecDefColWidth = 0x0055,
    RecColInfo = 0x007D,
    RecDimensions = 0x0200,
    RecRow = 0x0208,
    RecLabelSst = 0x00FD,
    RecNumber = 0x0203,
    RecDbCell = 0x00D7,
    RecWindow2 = 0x023E,
};

enum Xf : std::uint16_t { XfCell = 15, XfDate = 16, XfDateTime = 17, XfCaption = 18 };

void record(Bytes &out, std::uint16_t id, const Bytes &data)
{
    out.u16(id);
    out.u16(std::uint16_t(data.size()));
    out.append(data);
}

void record16(Bytes &out, std::uint16_t id, std::uint16_t value)
{
    Bytes b;
    b.u16(value);
    record(out, id, b);
}

// ShortXLUnicodeString / XLUnicodeString, always in UTF-16 form.
void shortString(Bytes &b, const QString &s)
{
    b.u8(std::uint8_t(s.size()));
    b.u8(1);
    b.utf16(s);
}
void longString(Bytes &b, const QString &s)
{
    b.u16(std::uint16_t(s.size()));
    b.u8(1);
    b.utf16(s);
}

Bytes bof(std::uint16_t type)
{
    Bytes b;
    b.u16(0x0600);
    b.u16(type);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(6);
    return b;
}

Bytes font(bool bold)
{
    Bytes b;
    b.u16(200);
    b.u16(0);
    b.u16(0x7FFF);
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    shortString(b, QStringLiteral("Arial"));
    return b;
}

Bytes xf(std::uint16_t fontIndex, std::uint16_t format, bool style, std::uint8_t usedAttr)
{
    Bytes b;
    b.u16(fontIndex);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);
    b.u8(0x20);
    b.u8(0);
    b.u8(0);
    b.u8(usedAttr);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);
    return b;
}

// WriteAccess: the name of the user who saved the file, padded with blanks to 112 bytes.
Bytes writeAccess()
{
    QString user = qEnvironmentVariable("USER").left(54);
    if (user.isEmpty())
        user = QStringLiteral("crmdesk");
    Bytes b;
    longString(b, user);
    b.fill(112 - b.size(), 0x20);
    return b;
}

// The shared string table, split into SST + CONTINUE records, and its ExtSST index. A
// string's count and flags never straddle records; when its characters do, the continuation
// starts with a flags byte, and a surrogate pair stays whole.
class SstBuilder {
public:
    std::uint32_t add(const QString &s)
    {
        ++m_refs;
        auto it = m_index.constFind(s);
        if (it != m_index.constEnd())
            return *it;
        const auto id = std::uint32_t(m_strings.size());
        m_index.insert(s, id);
        m_strings.push_back(s);
        return id;
    }

    // Appends SST, its CONTINUE records and ExtSST to `out`, whose first byte is at stream
    // position `base`.
    void write(Bytes &out, std::size_t base) const
    {
        struct Where {
            std::size_t rec;
            std::size_t offset; // within the record's data
        };
        std::vector<Where> starts;
        starts.reserve(m_strings.size());
        std::vector<Bytes> recs(1);
        recs.back().u32(m_refs);
        recs.back().u32(std::uint32_t(m_strings.size()));
        auto room = [&] { return kMaxRecordData - recs.back().size(); };
        for (const QString &s : m_strings) {
            // A string that fits a record of its own is not split: freexl (the reader of
            // our spreadsheet import) reads a string split over two records, never over
            // three, so splits stay rare.
            const std::size_t need = 3 + 2 * std::size_t(s.size());
            if (room() < 5 || (need > room() && need <= kMaxRecordData))
                recs.emplace_back();
            starts.push_back({recs.size() - 1, recs.back().size()});
            recs.back().u16(std::uint16_t(s.size()));
            recs.back().u8(1);
            qsizetype i = 0;
            while (i < s.size()) {
                qsizetype fit = qsizetype(room() / 2);
                if (fit == 0) {
                    recs.emplace_back();
                    recs.back().u8(1);
                    continue;
                }
                qsizetype end = std::min(s.size(), i + fit);
                if (end < s.size() && end > i + 1 && s.at(end - 1).isHighSurrogate())
                    --end;
                for (; i < end; ++i)
                    recs.back().u16(s.at(i).unicode());
            }
        }
        std::vector<std::size_t> recPos; // stream position of each record's header
        std::size_t pos = base;
        for (const Bytes &r : recs) {
            recPos.push_back(pos);
            pos += kRecordHeader + r.size();
        }
        record(out, RecSst, recs.front());
        for (std::size_t r = 1; r < recs.size(); ++r)
            record(out, RecContinue, recs[r]);

        // ExtSST: every dsst-th string's stream position and its offset in its record, so a
        // reader can seek into a large table. At most 128 buckets.
        const std::size_t n = m_strings.size();
        const auto dsst = std::uint16_t(std::max<std::size_t>(8, (n + 127) / 128));
        Bytes ext;
        ext.u16(dsst);
        for (std::size_t k = 0; k < n; k += dsst) {
            const Where &w = starts[k];
            const std::size_t inRecord = kRecordHeader + w.offset;
            ext.u32(std::uint32_t(recPos[w.rec] + inRecord));
            ext.u16(std::uint16_t(inRecord));
            ext.u16(0);
        }
        record(out, RecExtSst, ext);
    }

private:
    QHash<QString, std::uint32_t> m_index;
    std::vector<QString> m_strings;
    std::uint32_t m_refs = 0;
};

// The worksheet's cell table, filled row by row in order. Rows are laid out in blocks of 32:
// the Row records of the block's rows that hold cells, then their cells, then a DBCell that
// points back at the first Row record and at each row's first cell.
class CellTable {
public:
    void cell(int row, int col, std::uint16_t id, const Bytes &data)
    {
        if (m_rows.empty() || m_rows.back().index != row) {
            if (!m_rows.empty() && m_rows.back().index / kRowsPerBlock != row / kRowsPerBlock)
                flush();
            m_rows.push_back({row, col, col, {}});
            if (m_firstRow < 0)
                m_firstRow = row;
            m_lastRow = row;
        }
        PendingRow &r = m_rows.back();
        r.lastCol = col;
        record(r.cells, id, data);
    }
    void finish() { flush(); }

    const Bytes &bytes() const { return m_table; }
    // Positions of the DBCell records within bytes().
    const std::vector<std::size_t> &dbCells() const { return m_dbCells; }
    int firstRow() const { return m_firstRow; } // -1 when there are no cells
    int lastRow() const { return m_lastRow; }

private:
    struct PendingRow {
        int index;
        int firstCol;
        int lastCol;
        Bytes cells;
    };

    void flush()
    {
        if (m_rows.empty())
            return;
        const std::size_t start = m_table.size();
        for (const PendingRow &r : m_rows) {
            Bytes b;
            b.u16(std::uint16_t(r.index));
            b.u16(std::uint16_t(r.firstCol));
            b.u16(std::uint16_t(r.lastCol + 1));
            b.u16(0x00FF);     // 12.75 pt, the height of the default font
            b.u16(0);
            b.u16(0);
            b.u32(0x000F0100); // cell XF 15; bit 8 is always set
            record(m_table, RecRow, b);
        }
        std::vector<std::size_t> firstCells;
        for (const PendingRow &r : m_rows) {
            firstCells.push_back(m_table.size());
            m_table.append(r.cells);
        }
        const std::size_t dbCell = m_table.size();
        Bytes b;
        b.u32(std::uint32_t(dbCell - start));
        // The first offset counts from the second Row record; the others from the previous
        // row's first cell.
        std::size_t from = start + kRecordHeader + 16;
        for (std::size_t fc : firstCells) {
            b.u16(std::uint16_t(fc - from));
            from = fc;
        }
        record(m_table, RecDbCell, b);
        m_dbCells.push_back(dbCell);
        m_rows.clear();
    }

    Bytes m_table;
    std::vector<std::size_t> m_dbCells;
    std::vector<PendingRow> m_rows; // of the block being filled
    int m_firstRow = -1;
    int m_lastRow = -1;
};

struct Workbook {
    Bytes stream;
    int cutCells = 0;
};

Workbook workbookStream(const QString &sheetName, const SheetSource &src)
{
    const int cols = std::min(src.columnCount(), 256);
    const qsizetype rows = src.rowCount();
    Workbook wb;

    // Cells first: the SST must know every string before the globals are written.
    SstBuilder sst;
    CellTable table;
    auto text = [&](int r, int c, QString s, std::uint16_t xfIndex) {
        if (s.isEmpty())
            return;
        if (CutToCellLimit(s))
            ++wb.cutCells;
        Bytes b;
        b.u16(std::uint16_t(r));
        b.u16(std::uint16_t(c));
        b.u16(xfIndex);
        b.u32(sst.add(s));
        table.cell(r, c, RecLabelSst, b);
    };
    auto number = [&](int r, int c, double v, std::uint16_t xfIndex) {
        Bytes b;
        b.u16(std::uint16_t(r));
        b.u16(std::uint16_t(c));
        b.u16(xfIndex);
        b.f64(v);
        table.cell(r, c, RecNumber, b);
    };
    for (int c = 0; c < cols; ++c)
        text(0, c, src.caption(c), XfCaption);
    for (qsizetype r = 0; r < rows; ++r) {
        const int row = int(r) + 1;
        for (int c = 0; c < cols; ++c) {
            const SheetCell cell = src.cell(r, c);
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
                text(row, c, cell.text, XfCell);
                break;
            case SheetCell::Kind::Number:
                if (std::isfinite(cell.number))
                    number(row, c, cell.number, XfCell);
                break;
            case SheetCell::Kind::Date:
            case SheetCell::Kind::DateTime: {
                const bool dateOnly = cell.kind == SheetCell::Kind::Date;
                const double serial = ExcelSerial(cell.when);
                if (serial < 0) // outside the 1900 system: keep it readable as text
                    text(row, c,
                         cell.when.toString(dateOnly ? "yyyy-MM-dd" : "yyyy-MM-dd hh:mm:ss"),
                         XfCell);
                else
                    number(row, c, dateOnly ? std::floor(serial) : serial,
                           dateOnly ? XfDate : XfDateTime);
                break;
            }
            }
        }
    }
    table.finish();

    // ---- globals ----
    Bytes &g = wb.stream;
    record(g, RecBof, bof(0x0005));
    record16(g, RecInterfaceHdr, 0x04B0);
    record16(g, RecMms, 0);
    record(g, RecInterfaceEnd, {});
    record(g, RecWriteAccess, writeAccess());
    record16(g, RecCodePage, 0x04B0);
    record16(g, RecDsf, 0);
    record16(g, RecRRTabId, 1); // the one sheet's id
    for (std::uint16_t id : {RecWinProtect, RecProtect, RecPassword, RecProt4Rev, RecProt4RevPass})
        record16(g, id, 0);
    {
        Bytes b;
        b.u16(0);
        b.u16(0);
        b.u16(0x4000);
        b.u16(0x2000);
        b.u16(0x0038);
        b.u16(0);
        b.u16(0);
        b.u16(1);
        b.u16(600);
        record(g, RecWindow1, b);
    }
    record16(g, RecBackup, 0);
    record16(g, RecHideObj, 0);
    record16(g, RecDate1904, 0);
    record16(g, RecCalcPrecision, 1);
    record16(g, RecRefreshAll, 0);
    record16(g, RecBookBool, 0);
    // Font index 4 does not exist in BIFF: four plain fonts, then the bold caption font,
    // which therefore has index 5.
    for (int i = 0; i < 4; ++i)
        record(g, RecFont, font(false));
    record(g, RecFont, font(true));
    {
        Bytes b;
        b.u16(164);
        longString(b, QStringLiteral("yyyy-mm-dd"));
        record(g, RecFormat, b);
    }
    {
        Bytes b;
        b.u16(165);
        longString(b, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        record(g, RecFormat, b);
    }
    record(g, RecXf, xf(0, 0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        record(g, RecXf, xf(0, 0, true, 0xF4));
    record(g, RecXf, xf(0, 0, false, 0x00));
    record(g, RecXf, xf(0, 164, false, 0x04));
    record(g, RecXf, xf(0, 165, false, 0x04));
    record(g, RecXf, xf(5, 0, false, 0x08));
    {
        Bytes b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(g, RecStyle, b);
    }
    record16(g, RecUsesElfs, 0);
    std::size_t sheetOffsetAt = 0;
    {
        Bytes b;
        b.u32(0);
        b.u8(0);
        b.u8(0);
        shortString(b, sheetName);
        sheetOffsetAt = g.size() + kRecordHeader;
        record(g, RecBoundSheet, b);
    }
    {
        Bytes b;
        b.u16(86); // the user interface's country: China
        b.u16(86); // the system's
        record(g, RecCountry, b);
    }
    sst.write(g, g.size());
    record(g, RecEof, {});

    // ---- worksheet ----
    const std::size_t sheetStart = g.size();
    g.put32(sheetOffsetAt, std::uint32_t(sheetStart));
    Bytes s;
    record(s, RecBof, bof(0x0010));
    const std::size_t indexAt = s.size() + kRecordHeader;
    {
        Bytes b;
        b.zeros(16 + 4 * table.dbCells().size()); // filled in below
        record(s, RecIndex, b);
    }
    record16(s, RecCalcMode, 1);
    record16(s, RecCalcCount, 100);
    record16(s, RecCalcRefMode, 1);
    record16(s, RecCalcIter, 0);
    {
        Bytes b;
        b.f64(0.001);
        record(s, RecCalcDelta, b);
    }
    record16(s, RecCalcSaveRecalc, 1);
    record16(s, RecPrintRowCol, 0);
    record16(s, RecPrintGrid, 0);
    record16(s, RecGridSet, 1);
    {
        Bytes b;
        b.zeros(8);
        record(s, RecGuts, b);
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(0x00FF);
        record(s, RecDefaultRowHeight, b);
    }
    record16(s, RecWsBool, 0x04C1);
    record(s, RecHeader, {});
    record(s, RecFooter, {});
    record16(s, RecHCenter, 0);
    record16(s, RecVCenter, 0);
    {
        Bytes b;
        b.u16(9);      // A4
        b.u16(100);    // scale
        b.u16(1);      // first page number
        b.u16(1);      // fit to one page wide
        b.u16(1);      // and high
        b.u16(0x0006); // portrait; no printer settings stored
        b.u16(600);
        b.u16(600);
        b.f64(0.5); // header margin, inches
        b.f64(0.5); // footer margin
        b.u16(1);   // copies
        record(s, RecSetup, b);
    }
    const std::size_t defColWidthAt = s.size();
    record16(s, RecDefColWidth, 8);
    for (int c = 0; c < cols; ++c) {
        const int w = src.columnWidth(c);
        if (w <= 0)
            continue;
        Bytes b;
        b.u16(std::uint16_t(c));
        b.u16(std::uint16_t(c));
        b.u16(std::uint16_t(std::min(255, w) * 256));
        b.u16(XfCell);
        b.u16(0);
        b.u16(0);
        record(s, RecColInfo, b);
    }
    {
        Bytes b;
        b.u32(0);
        b.u32(cols > 0 ? std::uint32_t(rows + 1) : 0);
        b.u16(0);
        b.u16(std::uint16_t(cols));
        b.u16(0);
        record(s, RecDimensions, b);
    }
    const std::size_t tableAt = s.size();
    s.append(table.bytes());
    {
        Bytes b;
        b.u16(0x06B6);
        b.u16(0);
        b.u16(0);
        b.u16(0x40);
        b.u16(0);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        record(s, RecWindow2, b);
    }
    record(s, RecEof, {});

    // Index: the rows that hold cells, where DefColWidth is, and every DBCell.
    const bool any = table.firstRow() >= 0;
    s.put32(indexAt + 4, any ? std::uint32_t(table.firstRow()) : 0);
    s.put32(indexAt + 8, any ? std::uint32_t(table.lastRow() + 1) : 0);
    s.put32(indexAt + 12, std::uint32_t(sheetStart + defColWidthAt));
    for (std::size_t k = 0; k < table.dbCells().size(); ++k)
        s.put32(indexAt + 16 + 4 * k, std::uint32_t(sheetStart + tableAt + table.dbCells()[k]));
    g.append(s);

    // Streams under 4096 bytes would belong in the mini stream; padding lets the container
    // keep a single sector chain.
    std::size_t padded = std::max<std::size_t>(4096, (g.size() + 511) / 512 * 512);
    g.zeros(padded - g.size());
    return wb;
}

// The file on disk holds exactly the bytes written: same size, and read back the same (the
// container's header and directory, and the worksheet's end, included).
wire::Result<void> sameOnDisk(const QString &path, const std::vector<std::uint8_t> &expected)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return IncompleteFileError(f.errorString());
    if (f.size() != qint64(expected.size()))
        return IncompleteFileError(QStringLiteral("应为 %1 字节,实为 %2 字节")
                                       .arg(expected.size())
                                       .arg(f.size()));
    std::vector<char> buf(1 << 20);
    std::size_t at = 0;
    while (at < expected.size()) {
        const qint64 n = f.read(buf.data(), qint64(buf.size()));
        if (n <= 0 || std::memcmp(buf.data(), expected.data() + at, std::size_t(n)) != 0)
            return IncompleteFileError(QStringLiteral("第 %1 字节起与写入的内容不同").arg(at));
        at += std::size_t(n);
    }
    return {};
}

} // namespace

bool CutToCellLimit(QString &text)
{
    if (text.size() <= kMaxCellChars)
        return false;
    qsizetype end = kMaxCellChars;
    if (text.at(end - 1).isHighSurrogate())
        --end; // never half a character
    text.truncate(end);
    return true;
}

double ExcelSerial(const QDateTime &when)
{
    const QDate d = when.date();
    if (!d.isValid() || d.year() < 1900)
        return -1;
    // Lotus' 1900-02-29 shifts every later serial by one day.
    const QDate base = d >= QDate(1900, 3, 1) ? QDate(1899, 12, 30) : QDate(1899, 12, 31);
    const QTime t = when.time().isValid() ? when.time() : QTime(0, 0);
    return double(base.daysTo(d)) + t.msecsSinceStartOfDay() / 86400000.0;
}

QString SafeSheetName(const QString &name)
{
    QString s = name;
    for (QChar bad : {u':', u'\\', u'/', u'?', u'*', u'[', u']'})
        s.replace(bad, u'_');
    s = s.left(31);
    // An apostrophe may not open or close a sheet name either.
    while (s.startsWith(u'\''))
        s.remove(0, 1);
    while (s.endsWith(u'\''))
        s.chop(1);
    return s.isEmpty() ? QStringLiteral("Sheet1") : s;
}

wire::Result<SheetWritten> WriteXls(const QString &path, const QString &sheetName,
                                    const SheetSource &source)
{
    if (source.rowCount() > kXlsMaxDataRows)
        return wire::fail(QStringLiteral("共 %1 行,超过 .xls 文件的上限 %2 行,请保存为 .xlsx 文件")
                              .arg(source.rowCount())
                              .arg(kXlsMaxDataRows)
                              .toStdString());
    auto out = TExportFile::Open(path);
    if (!out)
        return out.error();
    const Workbook wb = workbookStream(SafeSheetName(sheetName), source);
    const Bytes file = xls::compoundFile(wb.stream);
    if (auto w = out->Write(file.data()); !w)
        return w.error();
    auto done = out->Commit([&](const QString &temp) { return sameOnDisk(temp, file.data()); });
    if (!done)
        return done.error();
    return SheetWritten{wb.cutCells};
}
