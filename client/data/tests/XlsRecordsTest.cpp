// The .xls writer's record stream checked against the format's grammar by a small reader of
// its own: the container's Workbook stream, the order of the records in both substreams,
// and the offsets that tie records together (BoundSheet to the sheet, ExtSST to the
// strings, Index to the DBCells, each DBCell to its Row records and its rows' first cells).
// Also that every stored string is whole UTF-16.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/XlsWriter.h"

namespace {

std::uint16_t u16(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return std::uint16_t(b.at(at) | b.at(at + 1) << 8);
}
std::uint32_t u32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    return std::uint32_t(u16(b, at)) | std::uint32_t(u16(b, at + 2)) << 16;
}

// The Workbook stream of a version-3 compound file: FAT from the header's DIFAT (and DIFAT
// sectors), the directory's "Workbook" entry, its sector chain.
std::vector<std::uint8_t> workbookStream(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    const std::vector<std::uint8_t> file(all.begin(), all.end());
    auto sector = [&](std::uint32_t s) { return std::size_t(s + 1) * 512; };
    std::vector<std::uint32_t> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < u32(file, 44); ++i)
        fatSectors.push_back(u32(file, 76 + 4 * std::size_t(i)));
    for (std::uint32_t d = u32(file, 68); fatSectors.size() < u32(file, 44) && d < 0xFFFFFFFA;) {
        for (int k = 0; k < 127 && fatSectors.size() < u32(file, 44); ++k)
            fatSectors.push_back(u32(file, sector(d) + 4 * std::size_t(k)));
        d = u32(file, sector(d) + 508);
    }
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s : fatSectors)
        for (int k = 0; k < 128; ++k)
            fat.push_back(u32(file, sector(s) + 4 * std::size_t(k)));
    const std::size_t dir = sector(u32(file, 48));
    for (int e = 0; e < 4; ++e) {
        const std::size_t at = dir + 128 * std::size_t(e);
        QString name;
        for (int c = 0; c < 31 && u16(file, at + 2 * std::size_t(c)); ++c)
            name += QChar(u16(file, at + 2 * std::size_t(c)));
        if (name != QLatin1String("Workbook"))
            continue;
        std::vector<std::uint8_t> out;
        const std::uint32_t size = u32(file, at + 120);
        for (std::uint32_t s = u32(file, at + 116); s < 0xFFFFFFFA && out.size() < size; s = fat.at(s))
            out.insert(out.end(), file.begin() + std::ptrdiff_t(sector(s)),
                       file.begin() + std::ptrdiff_t(sector(s) + 512));
        out.resize(size);
        return out;
    }
    return {};
}

struct Record {
    std::uint16_t id;
    std::size_t pos; // of the record header in the stream
    std::vector<std::uint8_t> data;
};

// The records of one substream, from its BOF through its EOF.
std::vector<Record> substream(const std::vector<std::uint8_t> &s, std::size_t at)
{
    std::vector<Record> out;
    while (at + 4 <= s.size()) {
        const std::uint16_t id = u16(s, at);
        const std::uint16_t len = u16(s, at + 2);
        out.push_back({id, at, std::vector<std::uint8_t>(s.begin() + std::ptrdiff_t(at + 4),
                                                        s.begin() + std::ptrdiff_t(at + 4 + len))});
        at += 4 + len;
        if (id == 0x000A)
            break;
    }
    return out;
}

// One element of a substream's grammar: a record id that occurs between min and max times.
struct Rule {
    std::uint16_t id;
    int min;
    int max;
};

// Matches the records against the rules in order; the mismatch, or an empty text.
std::string matchGrammar(const std::vector<Record> &recs, std::size_t &i,
                         const std::vector<Rule> &rules)
{
    for (const Rule &r : rules) {
        int n = 0;
        while (i < recs.size() && recs[i].id == r.id && n < r.max) {
            ++i;
            ++n;
        }
        if (n < r.min) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "record %zu is 0x%04X where 0x%04X belongs", i,
                          i < recs.size() ? recs[i].id : 0, r.id);
            return buf;
        }
    }
    return {};
}

const std::vector<Rule> kGlobals = {
    {0x0809, 1, 1},   // BOF
    {0x00E1, 1, 1},   // InterfaceHdr
    {0x00C1, 0, 1},   // Mms
    {0x00E2, 1, 1},   // InterfaceEnd
    {0x005C, 1, 1},   // WriteAccess
    {0x0042, 1, 1},   // CodePage
    {0x0161, 1, 1},   // DSF
    {0x013D, 1, 1},   // RRTabId
    {0x0019, 1, 1},   // WinProtect
    {0x0012, 1, 1},   // Protect
    {0x0013, 1, 1},   // Password
    {0x01AF, 1, 1},   // Prot4Rev
    {0x01BC, 1, 1},   // Prot4RevPass
    {0x003D, 1, 8},   // Window1
    {0x0040, 1, 1},   // Backup
    {0x008D, 1, 1},   // HideObj
    {0x0022, 1, 1},   // Date1904
    {0x000E, 1, 1},   // CalcPrecision
    {0x01B7, 1, 1},   // RefreshAll
    {0x00DA, 1, 1},   // BookBool
    {0x0031, 1, 510}, // Font
    {0x041E, 0, 218}, // Format
    {0x00E0, 16, 4050}, // XF
    {0x0293, 1, 100}, // Style
    {0x0160, 1, 1},   // UsesELFs
    {0x0085, 1, 1},   // BoundSheet8
    {0x008C, 1, 1},   // Country
    {0x00FC, 1, 1},   // SST
    {0x003C, 0, 100000}, // Continue
    {0x00FF, 1, 1},   // ExtSST
    {0x000A, 1, 1},   // EOF
};

const std::vector<Rule> kSheetHead = {
    {0x0809, 1, 1}, // BOF
    {0x020B, 1, 1}, // Index
    {0x000D, 1, 1}, {0x000C, 1, 1}, {0x000F, 1, 1}, {0x0011, 1, 1}, {0x0010, 1, 1},
    {0x005F, 1, 1}, // the calculation settings
    {0x002A, 1, 1}, {0x002B, 1, 1}, {0x0082, 1, 1}, {0x0080, 1, 1}, {0x0225, 1, 1},
    {0x0081, 1, 1}, // PrintRowCol ... WsBool
    {0x0014, 1, 1}, {0x0015, 1, 1}, {0x0083, 1, 1}, {0x0084, 1, 1}, {0x00A1, 1, 1}, // page
    {0x0055, 1, 1},   // DefColWidth
    {0x007D, 0, 255}, // ColInfo
    {0x0200, 1, 1},   // Dimensions
};

const std::vector<Rule> kSheetTail = {{0x023E, 1, 1}, {0x000A, 1, 1}}; // Window2, EOF

// The SST's strings, read across its CONTINUE records, as raw UTF-16 units; and the stream
// position where each string starts.
struct Sst {
    std::vector<std::u16string> strings;
    std::vector<std::size_t> starts;
};

Sst readSst(const std::vector<Record> &globals)
{
    Sst out;
    std::size_t r = 0;
    while (globals[r].id != 0x00FC)
        ++r;
    std::size_t at = 8;
    const std::uint32_t count = u32(globals[r].data, 4);
    auto next = [&] {
        ++r;
        at = 0;
    };
    for (std::uint32_t k = 0; k < count; ++k) {
        if (at >= globals[r].data.size())
            next();
        out.starts.push_back(globals[r].pos + 4 + at);
        const std::uint16_t cch = u16(globals[r].data, at);
        at += 3; // count and the flags byte (always UTF-16 here)
        std::u16string s;
        while (s.size() < cch) {
            if (at >= globals[r].data.size()) {
                next();
                at = 1; // a continued string's record opens with its flags byte
            }
            s += char16_t(u16(globals[r].data, at));
            at += 2;
        }
        out.strings.push_back(s);
    }
    return out;
}

bool wholeUtf16(const std::u16string &s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool high = s[i] >= 0xD800 && s[i] < 0xDC00;
        const bool low = s[i] >= 0xDC00 && s[i] < 0xE000;
        if (low)
            return false;
        if (high && (i + 1 == s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000))
            return false;
        if (high)
            ++i;
    }
    return true;
}

class Sheet : public SheetSource {
public:
    explicit Sheet(qsizetype rows) : m_rows(rows) {}
    int columnCount() const override { return 3; }
    QString caption(int c) const override { return QStringLiteral("列%1").arg(c); }
    qsizetype rowCount() const override { return m_rows; }
    SheetCell cell(qsizetype r, int c) const override
    {
        if (r % 7 == 3)
            return SheetCell::empty(); // rows without any cell have no Row record
        if (c == 0)
            return SheetCell::str(QStringLiteral("客户%1").arg(r % 500));
        if (c == 1 && r == 40)
            return SheetCell::str(m_long);
        return SheetCell::num(double(r));
    }
    QString m_long;

private:
    qsizetype m_rows;
};

} // namespace

TEST(XlsRecords, FollowTheGrammarAndPointWhereTheySay)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        qsizetype rows;
    };
    for (const Case &c : {Case{"no rows", 0}, Case{"one block", 20}, Case{"many blocks", 3000}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".xls");
        Sheet sheet(c.rows);
        // A string over several CONTINUE records, with a surrogate pair at the cell limit.
        sheet.m_long = QString(kMaxCellChars - 1, u'长') + QStringLiteral("😀") + QString(7000, u'x');
        ASSERT_TRUE(WriteXls(path, QStringLiteral("客户资料"), sheet).ok());
        const std::vector<std::uint8_t> s = workbookStream(path);
        ASSERT_FALSE(s.empty());

        const std::vector<Record> globals = substream(s, 0);
        std::size_t i = 0;
        EXPECT_EQ(matchGrammar(globals, i, kGlobals), "");
        EXPECT_EQ(i, globals.size());

        const Record &bound = *std::find_if(globals.begin(), globals.end(),
                                            [](const Record &r) { return r.id == 0x0085; });
        const std::size_t sheetAt = u32(bound.data, 0);
        ASSERT_EQ(sheetAt, globals.back().pos + 4) << "BoundSheet8 points at the sheet's BOF";
        const std::vector<Record> recs = substream(s, sheetAt);
        i = 0;
        ASSERT_EQ(matchGrammar(recs, i, kSheetHead), "");

        // The cell table: blocks of Row records, their cells, one DBCell each.
        std::map<std::size_t, const Record *> at;
        for (const Record &r : recs)
            at[r.pos] = &r;
        std::vector<std::size_t> dbCells;
        int lastRow = -1;
        while (i < recs.size() && recs[i].id == 0x0208) {
            std::vector<const Record *> rows;
            while (recs[i].id == 0x0208)
                rows.push_back(&recs[i++]);
            ASSERT_LE(rows.size(), 32u);
            const int block = u16(rows.front()->data, 0) / 32;
            std::set<int> rowsWithCells;
            while (recs[i].id == 0x00FD || recs[i].id == 0x0203) {
                const int row = u16(recs[i].data, 0);
                EXPECT_GT(row, lastRow - 1) << "cells in row order";
                EXPECT_EQ(row / 32, block);
                rowsWithCells.insert(row);
                lastRow = row;
                ++i;
            }
            ASSERT_EQ(recs[i].id, 0x00D7) << "a DBCell ends the block";
            const Record &db = recs[i++];
            dbCells.push_back(db.pos);
            EXPECT_EQ(db.pos - u32(db.data, 0), rows.front()->pos)
                << "DBCell points back at the block's first Row record";
            ASSERT_EQ(db.data.size(), 4 + 2 * rows.size());
            std::size_t cell = rows.front()->pos + 20;
            for (std::size_t k = 0; k < rows.size(); ++k) {
                cell += u16(db.data, 4 + 2 * k);
                ASSERT_TRUE(at.count(cell)) << "row " << k << " of the block";
                EXPECT_EQ(u16(at[cell]->data, 0), u16(rows[k]->data, 0))
                    << "the offset leads to the first cell of the Row record's row";
            }
            EXPECT_EQ(rowsWithCells.size(), rows.size()) << "a Row record for each row with cells";
        }
        EXPECT_EQ(matchGrammar(recs, i, kSheetTail), "");
        EXPECT_EQ(i, recs.size());

        // Index: the rows with cells, DefColWidth, every DBCell.
        const Record &index = recs[1];
        const Record &defCol = *std::find_if(recs.begin(), recs.end(),
                                             [](const Record &r) { return r.id == 0x0055; });
        EXPECT_EQ(u32(index.data, 12), defCol.pos);
        ASSERT_EQ(index.data.size(), 16 + 4 * dbCells.size());
        for (std::size_t k = 0; k < dbCells.size(); ++k)
            EXPECT_EQ(u32(index.data, 16 + 4 * k), dbCells[k]);
        EXPECT_EQ(u32(index.data, 4), 0u) << "the captions' row";
        EXPECT_EQ(u32(index.data, 8), std::uint32_t(lastRow + 1)) << "past the last row";

        // ExtSST: each bucket's first string, where it says.
        const Sst sst = readSst(globals);
        const Record &ext = *std::find_if(globals.begin(), globals.end(),
                                          [](const Record &r) { return r.id == 0x00FF; });
        const std::uint16_t perBucket = u16(ext.data, 0);
        EXPECT_GE(perBucket, 8);
        const std::size_t buckets = (sst.strings.size() + perBucket - 1) / perBucket;
        ASSERT_EQ(ext.data.size(), 2 + 8 * buckets);
        EXPECT_LE(buckets, 128u);
        for (std::size_t k = 0; k < buckets; ++k) {
            const std::size_t ib = u32(ext.data, 2 + 8 * k);
            const std::uint16_t inRecord = u16(ext.data, 6 + 8 * k);
            EXPECT_EQ(ib, sst.starts[k * perBucket]) << "bucket " << k;
            EXPECT_TRUE(std::any_of(globals.begin(), globals.end(),
                                    [&](const Record &r) { return r.pos == ib - inRecord; }))
                << "the offset counts from the start of the string's record";
        }

        for (const std::u16string &str : sst.strings)
            EXPECT_TRUE(wholeUtf16(str));
        if (c.rows > 40) {
            const auto longest = std::max_element(
                sst.strings.begin(), sst.strings.end(),
                [](const auto &a, const auto &b) { return a.size() < b.size(); });
            EXPECT_EQ(longest->size(), std::size_t(kMaxCellChars - 1))
                << "cut before the surrogate pair, not through it";
        }
    }
}
