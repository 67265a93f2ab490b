// The spreadsheet reader of the imports: our own writers' files read back, workbooks laid
// out as other programs write them, and the four ways a file fails.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "XlsxFixture.h"
#include "data/ImportTable.h"
#include "data/SheetReader.h"
#include "data/SheetText.h"
#include "data/XlsWriter.h"

namespace {

// An in-memory SheetSource for the writers. A row shorter than the caption list reads as empty
// cells past its end. The row index must be below rowCount, because cell() indexes the vector
// directly.
class Grid final : public SheetSource {
public:
    Grid(QStringList captions, std::vector<std::vector<SheetCell>> rows)
        : m_captions(std::move(captions)), m_rows(std::move(rows))
    {
    }
    int columnCount() const override { return int(m_captions.size()); }
    QString caption(int col) const override { return m_captions.at(col); }
    qsizetype rowCount() const override { return qsizetype(m_rows.size()); }
    SheetCell cell(qsizetype row, int col) const override
    {
        const auto &r = m_rows[std::size_t(row)];
        return col < int(r.size()) ? r[std::size_t(col)] : SheetCell::empty();
    }

private:
    QStringList m_captions;
    std::vector<std::vector<SheetCell>> m_rows;
};

// Text, numbers, dates and times, and empty cells, as the exports write them.
const Grid &mixedGrid()
{
    // Covers 29 February in a leap year, and 1900-01-01 and 1900-03-01 on either side of the 1900
    // leap-day quirk. Also covers a midnight time that must read as a bare date, an eleven-digit
    // number that must stay out of exponent form, padded text, 300 characters of text, and a row
    // with empty date cells.
    static const Grid grid(
        {"客户名称", "数量", "日期", "时间", "备注"},
        {
            {SheetCell::str("甲公司"), SheetCell::num(42), SheetCell::date({2024, 2, 29}),
             SheetCell::dateTime({{2024, 3, 5}, {8, 5, 9}}), SheetCell::str("  留空格  ")},
            {SheetCell::str("乙"), SheetCell::num(100.5), SheetCell::date({1900, 1, 1}),
             SheetCell::dateTime({{2024, 3, 5}, {0, 0}}), SheetCell::empty()},
            {SheetCell::str("丙"), SheetCell::num(13800138000.0), SheetCell::date({1900, 3, 1}),
             SheetCell::dateTime({{1999, 12, 31}, {23, 59, 59}}), SheetCell::str(QString(300, u'长'))},
            {SheetCell::str("丁"), SheetCell::num(-0.25), SheetCell::empty(), SheetCell::empty(),
             SheetCell::str("x")},
        });
    return grid;
}

// How mixedGrid reads, whoever wrote the file.
const std::vector<QStringList> kMixedRows{
    {"甲公司", "42", "2024-02-29", "2024-03-05 08:05:09", "  留空格  "},
    {"乙", "100.5", "1900-01-01", "2024-03-05", ""},
    {"丙", "13800138000", "1900-03-01", "1999-12-31 23:59:59", QString(300, u'长')},
    {"丁", "-0.25", "", "", "x"},
};

class SheetReader : public ::testing::Test {
protected:
    // Every test gets its own temporary directory, which is removed together with the fixture.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SheetReader, OurWritersReadBackAsText)
{
    const Grid &grid = mixedGrid();
    const std::vector<QStringList> &expected = kMixedRows;
    // The same grid goes through both writers, chosen by extension, and must read back as the same
    // text.
    for (const QString name : {"book.xls", "book.xlsx"}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = path(name);
        const auto written = name.endsWith("x") ? WriteXlsx(file, "导出", grid) : WriteXls(file, "导出", grid);
        ASSERT_TRUE(written) << written.error().message;
        TImportTable t;
        // ReadFirstSheet returns an optional error, so ASSERT_FALSE means the read succeeded.
        ASSERT_FALSE(ReadFirstSheet(file, t));
        EXPECT_TRUE(t.Active());
        EXPECT_EQ(t.Captions(), QStringList({"客户名称", "数量", "日期", "时间", "备注"}));
        EXPECT_EQ(ImportTableRows(t), expected);
        t.First();
        // The table keeps the cell's spaces, but ImportFieldStr trims them. An unknown column
        // yields the given default.
        EXPECT_EQ(ImportFieldStr(t, "备注", "d"), "留空格");
        EXPECT_EQ(ImportFieldStr(t, "没有的列", "d"), "d");
    }
}

TEST_F(SheetReader, WorkbookAsOtherProgramsWriteIt)
{
    XlsxFixture f;
    // First sheet in tab order; no row 1, so the captions are in row 2. Rich text runs with
    // a phonetic run, an escaped control character, inline strings, a formula's cached
    // result, booleans, an error, cells without references, dates as numbers under built-in,
    // custom and time formats, and blank styled rows at the end.
    f.sheets.push_back(
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c>"
        "<c r=\"C2\" t=\"inlineStr\"><is><t>时间</t></is></c><c r=\"D2\" t=\"s\"><v>2</v></c>"
        "<c r=\"E2\" t=\"s\"><v>3</v></c><c t=\"inlineStr\"><is><t>开票</t></is></c>"
        "<c t=\"inlineStr\"><is><t>错误</t></is></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>4</v></c><c r=\"B3\" s=\"1\"><v>45352</v></c>"
        "<c r=\"C3\" s=\"2\"><v>45352.75</v></c><c r=\"D3\" s=\"3\"><v>0.5208333333</v></c>"
        "<c r=\"E3\"><f>SUM(1,2)</f><v>3</v></c><c r=\"F3\" t=\"b\"><v>1</v></c>"
        "<c r=\"G3\" t=\"e\"><v>#N/A</v></c></row>"
        "<row><c t=\"inlineStr\"><is><r><t>行</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> 二</t></r></is></c>"
        "<c s=\"2\"><v>45352.999999</v></c><c t=\"str\"><f>A1</f><v>公式</v></c>"
        "<c r=\"E4\" s=\"4\"><v>1234.5</v></c><c r=\"F4\" t=\"b\"><v>0</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" s=\"1\"/></row>");
    // A second sheet whose text must never appear in the result.
    f.sheets.push_back("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>不该读</t></is></c></row>");
    // Index 0 joins two runs and drops the phonetic run, giving 客户名称. In index 4, _x000D_ becomes
    // a carriage return, while _x005F_ escapes the underscore, so _x0041_ stays literal.
    f.sharedStrings =
        "<si><r><t>客户</t></r><r><rPr><i/></rPr><t>名称</t></r><rPh sb=\"0\" eb=\"2\"><t>きゃく</t></rPh></si>"
        "<si><t>日期</t></si><si><t>短时间</t></si><si><t>金额</t></si>"
        "<si><t>甲_x000D_乙_x005F_x0041_</t></si>";
    // Style 1 maps to built-in 14 (a date), style 2 to custom 164 (a date with time), style 3 to
    // built-in 20 (a time), and style 4 to 165 (a number with quoted text). Unstyled cells such as
    // E3 read as plain numbers despite the date format in cellStyleXfs.
    f.styles =
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy/m/d\\ h:mm;@\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00&quot;元&quot;\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"20\"/><xf numFmtId=\"165\"/></cellXfs>";
    ASSERT_TRUE(f.write(path("other.xlsx")));

    TImportTable t;
    ASSERT_FALSE(ReadFirstSheet(path("other.xlsx"), t));
    // Row 2 supplies the captions because row 1 is absent. Cells without a reference take the next
    // column, so 开票 and 错误 land in F and G.
    EXPECT_EQ(t.Captions(), QStringList({"客户名称", "日期", "时间", "短时间", "金额", "开票", "错误"}));
    // 45352 reads as 2024-03-01. 45352.999999 rounds to midnight and shows only the date. The #N/A
    // error reads empty, booleans read True and False, and a string formula gives its cached text.
    // Empty rows run up to the styled row 6.
    const std::vector<QStringList> expected{
        {"甲\r乙_x0041_", "2024-03-01", "2024-03-01 18:00:00", "12:30:00", "3", "True", ""},
        {"行 二", "2024-03-02", "公式", "", "1234.5", "False", ""},
        {"", "", "", "", "", "", ""},
        {"", "", "", "", "", "", ""},
    };
    EXPECT_EQ(ImportTableRows(t), expected);
}

TEST_F(SheetReader, DateSystemsAndSerials)
{
    struct Case {
        double serial;
        bool date1904;
        DateKind kind;
        const char *text;
    };
    // Serial 60 is the 29 February that the 1900 system invents. In the 1904 system, serial 0 is
    // 1904-01-01. A negative serial, or kind None, falls back to the number's own text. 0.75 as
    // DateTime has no date part, so only the time shows.
    const Case cases[] = {
        {1, false, DateKind::Date, "1900-01-01"},
        {59, false, DateKind::Date, "1900-02-28"},
        {60, false, DateKind::Date, "1900-02-29"}, // the day the 1900 system invents
        {61, false, DateKind::Date, "1900-03-01"},
        {73110, false, DateKind::Date, "2100-03-01"},
        {45000.99999999, false, DateKind::DateTime, "2023-03-16"}, // rounds into the next day
        {45000.5, false, DateKind::Time, "12:00:00"},
        {0.75, false, DateKind::DateTime, "18:00:00"},
        {0, true, DateKind::Date, "1904-01-01"},
        {1462, true, DateKind::Date, "1908-01-02"},
        {-1, false, DateKind::Date, "-1"},
        {12.5, false, DateKind::None, "12.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SerialText(c.serial, c.date1904, c.kind), c.text) << c.serial;

    XlsxFixture f;
    // The workbook's 1904 flag must reach the conversion, so 1462 reads as 1908-01-02 rather than
    // as its 1900-system date.
    f.date1904 = true;
    f.sheets.push_back("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c></row>"
                       "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>1462</v></c></row>");
    f.styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    ASSERT_TRUE(f.write(path("1904.xlsx")));
    TImportTable t;
    ASSERT_FALSE(ReadFirstSheet(path("1904.xlsx"), t));
    EXPECT_EQ(ImportTableRows(t), std::vector<QStringList>{{"1908-01-02"}});
}

TEST_F(SheetReader, NumberFormatsThatShowDates)
{
    struct Case {
        int id;
        const char *code;
        DateKind kind;
    };
    // Built-in ids decide without a code. For custom ids the code decides: letters in quotes and a
    // [Red] colour tag give no date letter, and neither does E in an exponent or General. [h] and
    // a [$-409] locale prefix before h:mm still give a time.
    const Case cases[] = {
        {14, "", DateKind::Date},          {22, "", DateKind::DateTime},
        {20, "", DateKind::Time},          {31, "", DateKind::Date},
        {0, "", DateKind::None},           {2, "", DateKind::None},
        {164, "yyyy\"年\"m\"月\"d\"日\"", DateKind::Date},
        {165, "[$-409]h:mm AM/PM", DateKind::Time},
        {166, "[h]:mm", DateKind::Time},
        {167, "#,##0 \"dm\"", DateKind::None},  // letters in quotes are text
        {168, "[Red]0.00", DateKind::None},
        {169, "0.00E+00", DateKind::None},
        {170, "mmm-yy", DateKind::Date},
        {171, "General", DateKind::None},
        {172, "yyyy-mm-dd hh:mm:ss", DateKind::DateTime},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumberFormatKind(c.id, QString::fromUtf8(c.code)), c.kind) << c.id << " " << c.code;
}

// Missing files, each format under the other's extension, junk and a flagged .xls all give
// CannotOpen. No worksheets gives NoSheets, and a malformed sheet gives CannotOpenSheet. An
// upper-case extension still reads.
TEST_F(SheetReader, FailuresGiveTheirMessages)
{
    const Grid one({"客户名称"}, {{SheetCell::str("甲")}});
    ASSERT_TRUE(WriteXlsx(path("real.xlsx"), "a", one));
    ASSERT_TRUE(WriteXls(path("real.xls"), "a", one));
    QFile::copy(path("real.xlsx"), path("newer.xls"));
    QFile::copy(path("real.xls"), path("older.xlsx"));
    QFile::copy(path("real.xlsx"), path("CAPITALS.XLSX"));
    {
        QFile junk(path("junk.xlsx"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a workbook");
    }
    // A fixture with no sheets pushed writes a workbook that has no worksheet.
    XlsxFixture chartsOnly;
    ASSERT_TRUE(chartsOnly.write(path("nosheets.xlsx")));
    XlsxFixture broken;
    broken.sheets.push_back("<row><c><v>1</v></row>"); // mismatched tags
    ASSERT_TRUE(broken.write(path("broken.xlsx")));

    // The Workbook stream's WINDOW1 record turned into FILEPASS: FreeXL goes on reading and
    // only raises its password flag.
    QFile xls(path("real.xls"));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    QByteArray bytes = xls.readAll();
    const qsizetype window1 = bytes.indexOf(QByteArray("\x3D\x00\x12\x00", 4));
    ASSERT_GT(window1, 0);
    // Only the record's type byte changes, at its first occurrence past offset 0, so the rest of
    // the file stays readable.
    bytes[window1] = '\x2F';
    {
        QFile enc(path("encrypted.xls"));
        ASSERT_TRUE(enc.open(QIODevice::WriteOnly));
        enc.write(bytes);
    }

    struct Case {
        const char *file;
        std::optional<SheetError> error;
    };
    const Case cases[] = {
        {"missing.xlsx", SheetError::CannotOpen},
        {"missing.xls", SheetError::CannotOpen},
        {"newer.xls", SheetError::CannotOpen}, // a newer workbook under the older name
        {"older.xlsx", SheetError::CannotOpen},
        {"junk.xlsx", SheetError::CannotOpen},
        {"encrypted.xls", SheetError::CannotOpen},
        {"nosheets.xlsx", SheetError::NoSheets},
        {"broken.xlsx", SheetError::CannotOpenSheet},
        {"CAPITALS.XLSX", std::nullopt},
    };
    for (const Case &c : cases) {
        TImportTable t;
        // Each table starts open with unrelated content. A failed read must leave it inactive, and
        // a success must leave it active.
        t.Open("before", {"x"}, {});
        EXPECT_EQ(ReadFirstSheet(path(c.file), t), c.error) << c.file;
        EXPECT_EQ(t.Active(), !c.error) << c.file;
    }
    EXPECT_EQ(SheetErrorMessage(SheetError::CannotOpen), "不能打开文件，请确保文件没被其他程序打开");
    EXPECT_EQ(SheetErrorMessage(SheetError::NoSheets), "没有数据");
    EXPECT_EQ(SheetErrorMessage(SheetError::CannotOpenSheet), "不能打开文件");
}

// The same sheet saved again by LibreOffice, as .xlsx and as .xls: other records, shared
// strings, its own number format codes. It must read as ours does.
TEST_F(SheetReader, LibreOfficeFilesReadAsOurs)
{
    // Skipped when soffice is not on PATH. The -env:UserInstallation profile in the temporary
    // directory keeps the conversion away from the user's own profile.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_TRUE(WriteXls(path("ours.xls"), "客户", mixedGrid()));
    QDir().mkpath(path("lo"));
    const QString profile = "-env:UserInstallation=file://" + path("profile");
    for (const QString filter : {"xlsx:Calc MS Excel 2007 XML", "xls:MS Excel 97"}) {
        QProcess p;
        p.start(soffice, {profile, "--headless", "--convert-to", filter, "--outdir", path("lo"),
                          path("ours.xls")});
        // Waits up to three minutes for the conversion. A timeout fails the test.
        ASSERT_TRUE(p.waitForFinished(180000));
        // The output keeps the input's base name and takes its extension from before the filter's
        // colon, for example lo/ours.xlsx.
        const QString file = path("lo/ours.") + filter.section(':', 0, 0);
        ASSERT_TRUE(QFile::exists(file)) << p.readAllStandardError().toStdString();
        TImportTable t;
        ASSERT_FALSE(ReadFirstSheet(file, t)) << file.toStdString();
        EXPECT_EQ(t.Captions(), QStringList({"客户名称", "数量", "日期", "时间", "备注"}));
        EXPECT_EQ(ImportTableRows(t), kMixedRows) << file.toStdString();
    }
}
