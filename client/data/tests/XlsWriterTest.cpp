// Spreadsheet writers, proved by reading the files back: .xls with freexl (an
// independent BIFF8 reader), .xlsx by unzipping the sheet part.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <freexl.h>
#include <zip.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/XlsWriter.h"

namespace {

// A fresh, empty folder for one test, below one temporary folder of the run.
QString ScratchDir(const QString &name)
{
    static QTemporaryDir root;
    QDir dir(root.filePath(name));
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

class TableSheet : public SheetSource {
public:
    QStringList captions;
    std::vector<std::vector<SheetCell>> rows;
    int columnCount() const override { return int(captions.size()); }
    QString caption(int c) const override { return captions.value(c); }
    int columnWidth(int) const override { return 12; }
    qsizetype rowCount() const override { return qsizetype(rows.size()); }
    SheetCell cell(qsizetype r, int c) const override
    {
        const auto &row = rows[std::size_t(r)];
        return c < int(row.size()) ? row[std::size_t(c)] : SheetCell::empty();
    }
};

// A generated sheet that holds nothing in memory.
class GeneratedSheet : public SheetSource {
public:
    qsizetype n;
    explicit GeneratedSheet(qsizetype rows) : n(rows) {}
    int columnCount() const override { return 8; }
    QString caption(int c) const override { return QStringLiteral("列%1").arg(c); }
    qsizetype rowCount() const override { return n; }
    SheetCell cell(qsizetype r, int c) const override
    {
        if (c == 0)
            return SheetCell::str(QStringLiteral("客户%1").arg(r));
        return SheetCell::num(double(r) * c + 0.25);
    }
};

// The cells of the first sheet as text, as freexl reports them.
struct XlsContent {
    int error = 0;
    unsigned rows = 0;
    unsigned short cols = 0;
    std::vector<std::vector<QString>> cells;
    std::vector<std::vector<int>> types;
};

XlsContent readXls(const QString &path, bool withCells = true)
{
    XlsContent out;
    const void *h = nullptr;
    out.error = freexl_open(QFile::encodeName(path).constData(), &h);
    if (out.error != FREEXL_OK || !h) {
        if (out.error == FREEXL_OK)
            out.error = -1000;
        return out;
    }
    freexl_select_active_worksheet(h, 0);
    freexl_worksheet_dimensions(h, &out.rows, &out.cols);
    if (withCells) {
        for (unsigned r = 0; r < out.rows; ++r) {
            out.cells.emplace_back();
            out.types.emplace_back();
            for (unsigned short c = 0; c < out.cols; ++c) {
                FreeXL_CellValue v;
                freexl_get_cell_value(h, r, c, &v);
                QString t;
                switch (v.type) {
                case FREEXL_CELL_INT:
                    t = QString::number(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    t = QString::number(v.value.double_value, 'g', 15);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    t = QString::fromUtf8(v.value.text_value);
                    break;
                default:
                    break;
                }
                out.cells.back().push_back(t);
                out.types.back().push_back(v.type);
            }
        }
    }
    freexl_close(h);
    return out;
}

QByteArray unzipEntry(const QString &path, const char *entry)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t *f = zip_fopen(z, entry, 0)) {
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

TableSheet mixedSheet()
{
    TableSheet s;
    s.captions = {QStringLiteral("客户名称"), QStringLiteral("金额"), QStringLiteral("日期"),
                  QStringLiteral("时间")};
    s.rows = {
        {SheetCell::str(QStringLiteral("北京 Ä Ω 日本 😀")), SheetCell::num(1234.5),
         SheetCell::date(QDate(2024, 2, 29)),
         SheetCell::dateTime(QDateTime(QDate(2023, 3, 15), QTime(8, 5, 9)))},
        // An empty text writes no cell: one reader aborts on zero-length strings.
        {SheetCell::str(QString()), SheetCell::num(-7), SheetCell::date(QDate(1900, 2, 28)),
         SheetCell::empty()},
        {SheetCell::str(QStringLiteral("北京 Ä Ω 日本 😀")), SheetCell::num(0),
         SheetCell::date(QDate(1900, 3, 1)), SheetCell::date(QDate(1899, 12, 31))},
    };
    return s;
}

} // namespace

TEST(XlsWriter, MixedCellsReadBackWithFreexl)
{
    const QString path = ScratchDir("xls-mixed") + "/out.xls";
    const TableSheet sheet = mixedSheet();
    ASSERT_TRUE(WriteXls(path, QStringLiteral("客户资料"), sheet).ok());

    const XlsContent x = readXls(path);
    ASSERT_EQ(x.error, FREEXL_OK);
    ASSERT_EQ(x.rows, 4u);
    ASSERT_EQ(x.cols, 4);
    const std::vector<std::vector<QString>> expected = {
        {"客户名称", "金额", "日期", "时间"},
        {"北京 Ä Ω 日本 😀", "1234.5", "2024-02-29", "2023-03-15 08:05:09"},
        {"", "-7", "1900-02-28", ""},
        {"北京 Ä Ω 日本 😀", "0", "1900-03-01", "1899-12-31"}, // before 1900: kept as text
    };
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(x.cells[r][c], expected[r][c]) << "row " << r << " col " << c;
    EXPECT_EQ(x.types[2][0], FREEXL_CELL_NULL);
    EXPECT_EQ(x.types[1][2], FREEXL_CELL_DATE);
    EXPECT_EQ(x.types[1][3], FREEXL_CELL_DATETIME);
}

TEST(XlsWriter, LongAndManyStringsCrossRecordBoundaries)
{
    // Strings long enough to be split across SST continuation records, with
    // surrogate pairs placed so that a careless split would cut one in half.
    // (freexl 1.0.6 cannot read a string spread over three records, about
    // 8,200 characters and more; the writer splits such strings as the format
    // says, but they are not read back here.)
    TableSheet s;
    s.captions = {QStringLiteral("备注")};
    QStringList texts;
    for (int len : {1, 255, 256, 300, 4110, 4111, 4112, 8000}) {
        QString t;
        while (t.size() < len)
            t += (t.size() % 7 == 3 && t.size() + 2 <= len) ? QStringLiteral("😀")
                                                              : QString(QChar(char16_t(u'甲' + t.size() % 50)));
        texts << t.left(len);
    }
    for (int i = 0; i < 3000; ++i)
        texts << QStringLiteral("唯一文本%1").arg(i);
    for (const QString &t : texts)
        s.rows.push_back({SheetCell::str(t)});
    const QString path = ScratchDir("xls-long") + "/out.xls";
    ASSERT_TRUE(WriteXls(path, QStringLiteral("备注"), s).ok());

    const XlsContent x = readXls(path);
    ASSERT_EQ(x.error, FREEXL_OK);
    ASSERT_EQ(x.rows, unsigned(texts.size() + 1));
    for (qsizetype i = 0; i < texts.size(); ++i)
        ASSERT_EQ(x.cells[std::size_t(i + 1)][0], texts[i]) << "string " << i;
}

TEST(XlsWriter, RowLimit)
{
    struct Case {
        qsizetype rows;
        bool ok;
    };
    // The largest accepted sheet also needs DIFAT sectors (> 7 MB stream).
    for (const Case &c : {Case{0, true}, Case{kXlsMaxDataRows, true},
                          Case{kXlsMaxDataRows + 1, false}}) {
        const QString path = ScratchDir("xls-limit") + "/out.xls";
        const auto res = WriteXls(path, QStringLiteral("Sheet"), GeneratedSheet(c.rows));
        ASSERT_EQ(res.ok(), c.ok) << c.rows;
        if (!c.ok) {
            EXPECT_NE(res.error().message.find(".xlsx"), std::string::npos);
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        const XlsContent x = readXls(path, c.rows < 100);
        ASSERT_EQ(x.error, FREEXL_OK) << c.rows;
        EXPECT_EQ(x.rows, unsigned(c.rows + 1));
        if (c.rows == kXlsMaxDataRows) {
            EXPECT_GT(QFileInfo(path).size(), 7 * 1024 * 1024);
        }
    }
}

TEST(XlsWriter, SheetNamesAreMadeSafe)
{
    struct Case {
        QString in, out;
    };
    for (const Case &c : {Case{"客户转化率(部门)", "客户转化率(部门)"}, Case{"a/b:c", "a_b_c"},
                          Case{"", "Sheet1"}, Case{QString(40, u'x'), QString(31, u'x')},
                          Case{"'x'", "x"}})
        EXPECT_EQ(SafeSheetName(c.in), c.out);
}

TEST(XlsxWriter, CellsReadBackFromTheSheetPart)
{
    const QString path = ScratchDir("xlsx") + "/out.xlsx";
    ASSERT_TRUE(WriteXlsx(path, QStringLiteral("客户资料"), mixedSheet()).ok());
    EXPECT_FALSE(QFile::exists(path + ".part"));
    const QString xml = QString::fromUtf8(unzipEntry(path, "xl/worksheets/sheet1.xml"));
    ASSERT_FALSE(xml.isEmpty());
    const QString wb = QString::fromUtf8(unzipEntry(path, "xl/workbook.xml"));
    EXPECT_TRUE(wb.contains(QStringLiteral("name=\"客户资料\"")));
    struct Case {
        const char *needle;
    };
    for (const Case &c : {Case{"<t>客户名称</t>"}, Case{"<t>北京 Ä Ω 日本 😀</t>"},
                          Case{"<v>1234.5</v>"}, Case{"<v>-7</v>"},
                          // 2024-02-29 is 45351; 1900-02-28 is 59 and 03-01 61 (no 60)
                          Case{"<v>45351</v>"}, Case{"<v>59</v>"}, Case{"<v>61</v>"},
                          Case{"<t>1899-12-31</t>"}})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(c.needle))) << c.needle;
    EXPECT_FALSE(xml.contains(QStringLiteral("<v>60</v>")));
    // The empty text of row 3 writes no cell.
    EXPECT_FALSE(xml.contains(QStringLiteral("r=\"A3\"")));
}


TEST(ExcelSerial, DateSystem)
{
    struct Case {
        QDateTime when;
        double serial;
    };
    for (const Case &c : {Case{QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 1},
                          Case{QDateTime(QDate(1900, 2, 28), QTime(0, 0)), 59},
                          Case{QDateTime(QDate(1900, 3, 1), QTime(0, 0)), 61},
                          Case{QDateTime(QDate(2024, 2, 29), QTime(12, 0)), 45351.5},
                          Case{QDateTime(QDate(2100, 3, 1), QTime(0, 0)), 73110},
                          Case{QDateTime(QDate(1899, 12, 31), QTime(0, 0)), -1}})
        EXPECT_DOUBLE_EQ(ExcelSerial(c.when), c.serial) << c.when.toString().toStdString();
}

namespace {

// Rows of the same few values: the sheet's XML is large while its zip stays small, the way
// the .xlsx library's temporary sheet file gets cut while the zip itself fits.
class RepeatedSheet : public SheetSource {
public:
    int columnCount() const override { return 2; }
    QString caption(int c) const override { return c ? QStringLiteral("等级") : QStringLiteral("客户名称"); }
    qsizetype rowCount() const override { return kXlsMaxDataRows; }
    SheetCell cell(qsizetype r, int c) const override
    {
        return c ? SheetCell::num(double(r % 5)) : SheetCell::str(QStringLiteral("客户资料"));
    }
};

using Writer = wire::Result<SheetWritten> (*)(const QString &, const QString &, const SheetSource &);

struct Format {
    const char *ext;
    Writer write;
};
const Format kFormats[] = {{"xls", WriteXls}, {"xlsx", WriteXlsx}};

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Names in the folder other than the ones given: leftovers of a failed export.
QStringList leftovers(const QString &dir, const QStringList &expected)
{
    QStringList out = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &e : expected)
        out.removeAll(e);
    return out;
}

// Runs the writer in a child process whose files may not grow past `limit` bytes (as under
// a quota or a file size limit); the child's answer: the error text, or "" for success.
std::string writeUnderSizeLimit(Writer write, const QString &path, const SheetSource &sheet,
                                rlim_t limit)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Past the limit a write fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const auto res = write(path, QStringLiteral("客户资料"), sheet);
        const std::string answer = res.ok() ? std::string() : res.error().message;
        (void)!::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(res.ok() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        answer.append(buf, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status))
        return "the child did not end normally";
    return WEXITSTATUS(status) == 0 ? std::string() : answer.empty() ? "failed silently" : answer;
}

} // namespace

// A write cut short (here by a file size limit, as a full quota would) is a failure, and the
// user's old file stays byte for byte. The .xlsx library does not notice its own temporary
// file being cut; the read-back does.
TEST(Export, ShortWriteFailsAndKeepsTheOldFile)
{
    const RepeatedSheet sheet;
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString dir = ScratchDir(QStringLiteral("short-") + f.ext);
        const QString path = dir + "/客户 资料." + f.ext;
        const QByteArray old = "the user's old file";
        writeFile(path, old);
        const std::string error = writeUnderSizeLimit(f.write, path, sheet, 1 << 20);
        EXPECT_NE(error, "");
        EXPECT_TRUE(QString::fromStdString(error).contains(QStringLiteral("文件"))) << error;
        EXPECT_EQ(fileBytes(path), old);
        EXPECT_EQ(leftovers(dir, {QFileInfo(path).fileName()}), QStringList());
        // Without the limit the same export goes through.
        EXPECT_EQ(writeUnderSizeLimit(f.write, path, sheet, RLIM_INFINITY), "");
        EXPECT_NE(fileBytes(path), old);
    }
}

// Read-only targets are refused by both formats; a replaced file keeps its permissions and
// a new one gets the user's usual mode; a file held open and a missing folder say so.
TEST(Export, PermissionsOfTheTarget)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString dir = ScratchDir(QStringLiteral("modes-") + f.ext);
        const QString path = dir + "/out." + f.ext;
        const QByteArray old = "keep me";
        writeFile(path, old);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        auto res = f.write(path, QStringLiteral("x"), mixedSheet());
        ASSERT_FALSE(res.ok());
        EXPECT_TRUE(QString::fromStdString(res.error().message).startsWith(QStringLiteral("没有写入权限 (")))
            << res.error().message;
        EXPECT_EQ(fileBytes(path), old);

        struct stat st {};
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_TRUE(f.write(path, QStringLiteral("x"), mixedSheet()).ok());
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);

        const QString fresh = dir + "/new." + f.ext;
        ASSERT_TRUE(f.write(fresh, QStringLiteral("x"), mixedSheet()).ok());
        ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);

        // A link stays a link; the file it points to takes the export.
        const QString link = dir + "/link." + f.ext;
        ASSERT_TRUE(QFile::link(path, link));
        const QByteArray before = fileBytes(path);
        ASSERT_TRUE(f.write(link, QStringLiteral("y"), mixedSheet()).ok());
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_NE(fileBytes(path), before);

        // A file open in LibreOffice (its lock file beside it) is held.
        writeFile(dir + "/.~lock.out." + f.ext + "#", "lock");
        res = f.write(path, QStringLiteral("x"), mixedSheet());
        ASSERT_FALSE(res.ok());
        EXPECT_TRUE(QString::fromStdString(res.error().message).startsWith(QStringLiteral("文件被占用 (")))
            << res.error().message;
        QFile::remove(dir + "/.~lock.out." + f.ext + "#");

        res = f.write(dir + "/missing/folder/out." + f.ext, QStringLiteral("x"), mixedSheet());
        ASSERT_FALSE(res.ok());
        EXPECT_TRUE(QString::fromStdString(res.error().message).startsWith(QStringLiteral("文件夹不存在 (")))
            << res.error().message;
        const QString ext = QString::fromLatin1(f.ext);
        EXPECT_EQ(leftovers(dir, {"out." + ext, "new." + ext, "link." + ext}), QStringList());
    }
}

// A 40,000-character text with a surrogate pair where the cut falls: the cut goes before
// the pair (the stored string itself is checked in XlsRecordsTest, and LibreOffice reads
// it back below), and the writer says how many cells were cut. freexl cannot be the reader
// here: it reads a shared string only when it spans at most two records (about 8,200
// characters).
QString longText()
{
    return QString(kMaxCellChars - 1, u'长') + QStringLiteral("😀")
           + QString(40000 - kMaxCellChars - 1, u'x');
}

TEST(Export, LongTextIsCutWholeAndCounted)
{
    const QString kept = QString(kMaxCellChars - 1, u'长');
    TableSheet s;
    s.captions = {QStringLiteral("备注"), QStringLiteral("短")};
    s.rows = {{SheetCell::str(longText()), SheetCell::str(QStringLiteral("短文本"))},
              {SheetCell::str(QString(kMaxCellChars, u'满')), SheetCell::num(1)}};
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString path = ScratchDir(QStringLiteral("cut-") + f.ext) + "/out." + f.ext;
        const auto res = f.write(path, QStringLiteral("备注"), s);
        ASSERT_TRUE(res.ok()) << res.error().message;
        EXPECT_EQ(res->cutCells, 1) << "a cell of exactly the limit is not cut";
        if (QLatin1String(f.ext) == QLatin1String("xlsx")) {
            const QString xml = QString::fromUtf8(unzipEntry(path, "xl/worksheets/sheet1.xml"));
            EXPECT_TRUE(xml.contains(QStringLiteral("<t>") + kept + QStringLiteral("</t>")));
            EXPECT_FALSE(xml.contains(QStringLiteral("😀")));
            EXPECT_FALSE(xml.contains(QChar(0xFFFD)));
        }
    }
}

// LibreOffice opens both formats as its own and reads the Chinese text back. The CSV filter
// is told to write UTF-8 (76); by default it writes the locale's character set, which turns
// Chinese into "??" under a C locale.
TEST(Export, OpensInLibreOfficeWhenInstalled)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString profile = ScratchDir("soffice-profile");
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.ext);
        const QString dir = ScratchDir(QStringLiteral("soffice-") + f.ext);
        const QString path = dir + "/out." + f.ext;
        TableSheet sheet = mixedSheet();
        sheet.rows.push_back({SheetCell::str(longText()), SheetCell::num(2)});
        ASSERT_TRUE(f.write(path, QStringLiteral("客户资料"), sheet).ok());
        QProcess p;
        p.start(soffice, {"-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                          "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", dir, path});
        ASSERT_TRUE(p.waitForFinished(180000));
        QFile csv(dir + "/out.csv");
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[0].trimmed(), QStringLiteral("客户名称,金额,日期,时间"));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("北京 Ä Ω 日本 😀,1234.5,"))) << lines[1].toStdString();
        EXPECT_EQ(lines[4].trimmed(), QString(kMaxCellChars - 1, u'长') + QStringLiteral(",2,,"));
    }
}
