// BIFF8 workbook writer: a Workbook stream of records (globals substream, then
// one worksheet substream) wrapped in a version-3 compound file. The record
// set is the minimal one that Excel-compatible readers accept; text goes
// through the shared string table so repeated values (owners, levels, cities)
// are stored once.

#include "data/XlsWriter.h"

#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class Bytes {
public:
    void u8(std::uint8_t v) { m_b.push_back(v); }
    void u16(std::uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void f64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(std::uint32_t(bits));
        u32(std::uint32_t(bits >> 32));
    }
    void utf16(const QString &s)
    {
        for (QChar c : s)
            u16(c.unicode());
    }
    void zeros(std::size_t n) { m_b.insert(m_b.end(), n, 0); }
    void append(const Bytes &o) { m_b.insert(m_b.end(), o.m_b.begin(), o.m_b.end()); }
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_b[at + i] = std::uint8_t(v >> (8 * i));
    }
    std::size_t size() const { return m_b.size(); }
    const std::vector<std::uint8_t> &data() const { return m_b; }
    std::vector<std::uint8_t> &data() { return m_b; }

private:
    std::vector<std::uint8_t> m_b;
};

constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kSstRecordData = kMaxRecordData;
constexpr int kMaxCellChars = 32767;

enum Xf : std::uint16_t { XfCell = 15, XfDate = 16, XfDateTime = 17, XfCaption = 18 };

void record(Bytes &out, std::uint16_t id, const Bytes &data)
{
    out.u16(id);
    out.u16(std::uint16_t(data.size()));
    out.append(data);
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

// The shared string table, split into SST + CONTINUE records. A string's
// count and flags never straddle records; when its characters do, the
// continuation starts with a flags byte, and a surrogate pair stays whole.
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

    void write(Bytes &out) const
    {
        std::vector<Bytes> recs(1);
        recs.back().u32(m_refs);
        recs.back().u32(std::uint32_t(m_strings.size()));
        auto room = [&] { return kSstRecordData - recs.back().size(); };
        for (const QString &s : m_strings) {
            // A string that fits a record of its own is not split: freexl
            // (the reader of our spreadsheet import) misreads strings that
            // run over more than two records, so splits stay rare.
            const std::size_t need = 3 + 2 * std::size_t(s.size());
            if (room() < 5 || (need > room() && need <= kSstRecordData))
                recs.emplace_back();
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
        record(out, 0x00FC, recs.front());
        for (std::size_t r = 1; r < recs.size(); ++r)
            record(out, 0x003C, recs[r]);
    }

private:
    QHash<QString, std::uint32_t> m_index;
    std::vector<QString> m_strings;
    std::uint32_t m_refs = 0;
};

Bytes workbookStream(const QString &sheetName, const SheetSource &src)
{
    const int cols = std::min(src.columnCount(), 256);
    const qsizetype rows = src.rowCount();

    // Worksheet cells first: the SST must know every string before the
    // globals are written.
    SstBuilder sst;
    Bytes cells;
    auto text = [&](int r, int c, QString s, std::uint16_t xfIndex) {
        if (s.isEmpty())
            return;
        if (s.size() > kMaxCellChars)
            s.truncate(kMaxCellChars);
        Bytes b;
        b.u16(std::uint16_t(r));
        b.u16(std::uint16_t(c));
        b.u16(xfIndex);
        b.u32(sst.add(s));
        record(cells, 0x00FD, b);
    };
    auto number = [&](int r, int c, double v, std::uint16_t xfIndex) {
        Bytes b;
        b.u16(std::uint16_t(r));
        b.u16(std::uint16_t(c));
        b.u16(xfIndex);
        b.f64(v);
        record(cells, 0x0203, b);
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

    Bytes sheet;
    record(sheet, 0x0809, bof(0x0010));
    {
        Bytes b;
        b.u32(0);
        b.u32(cols > 0 ? std::uint32_t(rows + 1) : 0);
        b.u16(0);
        b.u16(std::uint16_t(cols));
        b.u16(0);
        record(sheet, 0x0200, b);
    }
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
        record(sheet, 0x007D, b);
    }
    sheet.append(cells);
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
        record(sheet, 0x023E, b);
    }
    record(sheet, 0x000A, {});

    Bytes g;
    record(g, 0x0809, bof(0x0005));
    {
        Bytes b;
        b.u16(0x04B0);
        record(g, 0x0042, b);
    }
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
        record(g, 0x003D, b);
    }
    {
        Bytes b;
        b.u16(0);
        record(g, 0x0022, b);
    }
    // Font index 4 does not exist in BIFF: four plain fonts, then the bold
    // caption font, which therefore has index 5.
    for (int i = 0; i < 4; ++i)
        record(g, 0x0031, font(false));
    record(g, 0x0031, font(true));
    {
        Bytes b;
        b.u16(164);
        longString(b, QStringLiteral("yyyy-mm-dd"));
        record(g, 0x041E, b);
    }
    {
        Bytes b;
        b.u16(165);
        longString(b, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        record(g, 0x041E, b);
    }
    record(g, 0x00E0, xf(0, 0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        record(g, 0x00E0, xf(0, 0, true, 0xF4));
    record(g, 0x00E0, xf(0, 0, false, 0x00));
    record(g, 0x00E0, xf(0, 164, false, 0x04));
    record(g, 0x00E0, xf(0, 165, false, 0x04));
    record(g, 0x00E0, xf(5, 0, false, 0x08));
    {
        Bytes b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(g, 0x0293, b);
    }
    std::size_t sheetOffsetAt = 0;
    {
        Bytes b;
        b.u32(0);
        b.u8(0);
        b.u8(0);
        shortString(b, sheetName);
        sheetOffsetAt = g.size() + 4;
        record(g, 0x0085, b);
    }
    sst.write(g);
    record(g, 0x000A, {});
    g.put32(sheetOffsetAt, std::uint32_t(g.size()));
    g.append(sheet);

    // Streams under 4096 bytes would belong in the mini stream; padding lets
    // the container keep a single sector chain.
    std::size_t padded = std::max<std::size_t>(4096, (g.size() + 511) / 512 * 512);
    g.zeros(padded - g.size());
    return g;
}

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;

void dirEntry(Bytes &d, const QString &name, std::uint8_t type, std::uint32_t child,
              std::uint32_t start, std::uint32_t size)
{
    const std::size_t at = d.size();
    if (!name.isEmpty()) {
        d.utf16(name);
        d.u16(0);
    }
    d.zeros(64 - (d.size() - at));
    d.u16(name.isEmpty() ? 0 : std::uint16_t((name.size() + 1) * 2));
    d.u8(type);
    d.u8(name.isEmpty() ? 0 : 1);
    d.u32(kFree);
    d.u32(kFree);
    d.u32(child);
    d.zeros(16 + 4 + 8 + 8);
    d.u32(start);
    d.u32(size);
    d.u32(0);
}

// The compound file: stream sectors, one directory sector, FAT sectors, then
// DIFAT sectors when more than 109 FAT sectors are needed (streams past
// roughly 7 MB).
Bytes compoundFile(const Bytes &stream)
{
    const std::uint32_t streamSectors = std::uint32_t(stream.size() / 512);
    std::uint32_t fat = 1, difat = 0;
    for (;;) {
        const std::uint32_t total = streamSectors + 1 + fat + difat;
        const std::uint32_t needFat = (total + 127) / 128;
        const std::uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    const std::uint32_t dirSector = streamSectors;
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fat;

    Bytes out;
    const std::uint8_t sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (auto c : sig)
        out.u8(c);
    out.zeros(16);
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9);
    out.u16(6);
    out.zeros(6);
    out.u32(0);
    out.u32(fat);
    out.u32(dirSector);
    out.u32(0);
    out.u32(4096);
    out.u32(kEnd);
    out.u32(0);
    out.u32(difat ? firstDifat : kEnd);
    out.u32(difat);
    for (std::uint32_t i = 0; i < 109; ++i)
        out.u32(i < fat ? firstFat + i : kFree);

    out.append(stream);

    Bytes dir;
    dirEntry(dir, QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    dirEntry(dir, QStringLiteral("Workbook"), 2, kFree, 0, std::uint32_t(stream.size()));
    dirEntry(dir, {}, 0, kFree, 0, 0);
    dirEntry(dir, {}, 0, kFree, 0, 0);
    out.append(dir);

    Bytes fatBytes;
    for (std::uint32_t s = 0; s < streamSectors; ++s)
        fatBytes.u32(s + 1 < streamSectors ? s + 1 : kEnd);
    fatBytes.u32(kEnd); // directory
    for (std::uint32_t i = 0; i < fat; ++i)
        fatBytes.u32(kFatSect);
    for (std::uint32_t i = 0; i < difat; ++i)
        fatBytes.u32(kDifSect);
    while (fatBytes.size() < std::size_t(fat) * 512)
        fatBytes.u32(kFree);
    out.append(fatBytes);

    for (std::uint32_t d = 0; d < difat; ++d) {
        for (std::uint32_t k = 0; k < 127; ++k) {
            const std::uint32_t idx = 109 + d * 127 + k;
            out.u32(idx < fat ? firstFat + idx : kFree);
        }
        out.u32(d + 1 < difat ? firstDifat + d + 1 : kEnd);
    }
    return out;
}

} // namespace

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

wire::Result<void> WriteXls(const QString &path, const QString &sheetName,
                            const SheetSource &source)
{
    if (source.rowCount() > kXlsMaxDataRows)
        return wire::fail(QStringLiteral("共 %1 行,超过 .xls 文件的上限 %2 行,请保存为 .xlsx 文件")
                              .arg(source.rowCount())
                              .arg(kXlsMaxDataRows)
                              .toStdString());
    const Bytes file = compoundFile(workbookStream(SafeSheetName(sheetName), source));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return wire::fail(f.errorString().toStdString());
    const auto &d = file.data();
    if (f.write(reinterpret_cast<const char *>(d.data()), qint64(d.size())) != qint64(d.size()))
        return wire::fail(f.errorString().toStdString());
    if (!f.commit())
        return wire::fail(f.errorString().toStdString());
    return {};
}
