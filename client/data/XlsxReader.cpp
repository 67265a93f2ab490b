// The .xlsx reader: the package is unzipped part by part with libzip and each part streamed
// through QXmlStreamReader, so a sheet is never held as XML in memory. The workbook is found
// through the package relationships, its first worksheet in tab order (the order of
// <sheets>; sheetId is not the order) through the workbook's relationships, then the shared
// strings and the number formats that tell dates from numbers.

#include "data/FormatSettings.h"
#include "data/SheetReader.h"
#include "data/SheetText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <memory>

#include <zip.h>

namespace {

// Spreadsheet limits: cells beyond them cannot come from a real workbook.
constexpr int kMaxRows = 1048576;
// Rows and columns are 1-based. A reference past these bounds is still read, but
// SheetParser::parse drops its cell. columnOf caps its result at kMaxCols + 1, so a long run of
// letters cannot overflow.
constexpr int kMaxCols = 16384;

// One part of the package as a sequential device.
class ZipEntry final : public QIODevice {
public:
    // The device opens itself read-only on construction, so QXmlStreamReader can read from it at
    // once. It owns the libzip handle and closes it in the destructor.
    explicit ZipEntry(zip_file_t *file) : m_file(file) { open(QIODevice::ReadOnly); }
    ~ZipEntry() override { zip_fclose(m_file); }
    // Reported as sequential, so Qt readers read it forward only and do not rely on seeking or on
    // a size.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // zip_fread gives the bytes read, 0 at the end of the entry, or a negative value on error.
        // A negative value is passed on as the -1 QIODevice expects.
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        return n < 0 ? -1 : qint64(n);
    }
    // Writes always fail; the device is opened read-only.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    zip_file_t *m_file;
};

// Owns the libzip archive for the whole read. Copying is deleted so the archive is discarded
// exactly once.
class Package {
public:
    explicit Package(const QString &path)
    {
        int error = 0;
        // The libzip error code is not kept. A failed open leaves m_zip null, which opened()
        // reports and ReadXlsxRows turns into CannotOpen.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    }
    ~Package()
    {
        // zip_discard closes the archive without writing anything back.
        if (m_zip)
            zip_discard(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool opened() const { return m_zip != nullptr; }
    // The part, or null when the package has none of that name (part names ignore case).
    std::unique_ptr<QIODevice> open(const QString &part) const
    {
        // Names go to libzip as UTF-8. A missing entry and a failed open both give null, so
        // callers cannot tell them apart.
        const QByteArray name = part.toUtf8();
        const zip_int64_t index = zip_name_locate(m_zip, name.constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return nullptr;
        zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            return nullptr;
        return std::make_unique<ZipEntry>(file);
    }

private:
    zip_t *m_zip = nullptr;
};

// One target of a relationships part: its type URI and the package part it points to.
struct Relationship {
    QString type;
    QString part; // resolved against the source part's folder
};

// Gives the folder of a part with its trailing slash: "xl/workbook.xml" gives "xl/". A name
// without a slash, such as the empty name of the package root, gives an empty folder.
QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Targets are relative to the source part's folder unless they start with '/'. The path is built
// with a leading slash so QDir::cleanPath can fold ".." and "."; that slash is then dropped
// because package entry names have none. Source "xl/workbook.xml" with target
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; from the package root,
// "xl/workbook.xml" stays as is.
QString resolvePart(const QString &sourcePart, const QString &target)
{
    const QString joined = target.startsWith(u'/') ? target : u'/' + folderOf(sourcePart) + target;
    return QDir::cleanPath(joined).mid(1);
}

// The relationships of a part sit in a _rels folder beside it: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels". The empty source (slash -1) gives the package's "_rels/.rels".
QString relsPartOf(const QString &sourcePart)
{
    const qsizetype slash = sourcePart.lastIndexOf(u'/');
    return sourcePart.left(slash + 1) + QStringLiteral("_rels/") + sourcePart.mid(slash + 1)
           + QStringLiteral(".rels");
}

// Matches the last segment of a relationship type URI. "worksheet" matches its type under any
// namespace prefix but does not match ".../chartsheet".
bool typeIs(const QString &type, QStringView kind)
{
    return type.endsWith(u'/' + kind.toString());
}

// The relationships of a part by id, in the order written; false when the XML is broken.
bool readRelationships(const Package &pkg, const QString &sourcePart,
                       std::vector<std::pair<QString, Relationship>> &out)
{
    // A missing relationships part counts as failure, the same as broken XML.
    auto dev = pkg.open(relsPartOf(sourcePart));
    if (!dev)
        return false;
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const auto a = xml.attributes();
        // External targets are not package parts, so they are skipped and never resolved into part
        // names.
        if (a.value(QLatin1String("TargetMode")) != u"External")
            out.emplace_back(a.value(QLatin1String("Id")).toString(),
                             Relationship{a.value(QLatin1String("Type")).toString(),
                                          resolvePart(sourcePart, a.value(QLatin1String("Target")).toString())});
    }
    return !xml.hasError();
}

// Text written as _xHHHH_ stands for the character HHHH; "_x005F_" is the escape of "_".
QString decodeEscapes(const QString &s)
{
    // Text with no "_x" needs no copy.
    if (!s.contains(QStringLiteral("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape needs seven characters from i: '_', 'x', four hex digits and '_'. The test i +
        // 6 < size keeps the closing '_' in range.
        if (s.at(i) == u'_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            // On success the whole escape is consumed, with i moved onto its closing '_'. On bad
            // hex, the '_' is copied as plain text and scanning resumes at the next character.
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// The text of an <si> or <is>, the reader on its start: plain <t>, or the <t> of each rich
// text run; phonetic runs and run properties are left out.
QString readRichText(QXmlStreamReader &xml)
{
    QString text;
    // Depth starts at 1 for the <si> or <is> the reader is on, and the loop ends when that
    // element's end tag brings it to 0. readElementText and skipCurrentElement consume their own
    // end tags, so only other elements, such as <r>, change depth.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"t")
                text += xml.readElementText();
            else if (xml.name() == u"rPh" || xml.name() == u"rPr")
                xml.skipCurrentElement();
            else
                ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Escapes are decoded once, over the joined text of all runs.
    return decodeEscapes(text);
}

bool readSharedStrings(const Package &pkg, const QString &part, QStringList &out)
{
    auto dev = pkg.open(part);
    if (!dev)
        return false;
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        // Each <si> becomes one entry, so its position is the index that a t="s" cell's value
        // refers to.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
            out.append(readRichText(xml));
    }
    return !xml.hasError();
}

// Per cell format (the s attribute of a cell), what its number format shows.
bool readStyles(const Package &pkg, const QString &part, std::vector<DateKind> &out)
{
    auto dev = pkg.open(part);
    if (!dev)
        return false;
    // Maps numFmtId to the format codes the part defines. An id it does not define gives an empty
    // code through QHash::value.
    QHash<int, QString> codes;
    std::vector<int> xfFormats;
    // Only <xf> elements inside <cellXfs> count, because a cell's s attribute indexes that list.
    // The <xf> elements of <cellStyleXfs> must not shift the positions.
    bool inCellXfs = false;
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto a = xml.attributes();
            if (xml.name() == u"numFmt")
                codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (xml.name() == u"xf" && inCellXfs)
                xfFormats.push_back(a.value(QLatin1String("numFmtId")).toInt());
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    // Kinds are worked out after the whole part is read, since <xf> entries refer to formats by
    // id. out gets one entry per cellXfs <xf>, in order.
    for (int id : xfFormats)
        out.push_back(NumberFormatKind(id, codes.value(id)));
    return !xml.hasError();
}

// What ReadXlsxRows needs from the workbook. The caller sets part before readWorkbook fills in the
// rest.
struct Workbook {
    QString part;
    // Taken from <workbookPr> and passed to SerialText for every numeric cell.
    bool date1904 = false;
    QStringList sheetIds; // relationship ids in tab order
};

bool readWorkbook(const Package &pkg, Workbook &wb)
{
    auto dev = pkg.open(wb.part);
    if (!dev)
        return false;
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"workbookPr") {
            const QXmlStreamAttributes a = xml.attributes();
            const QStringView v = a.value(QLatin1String("date1904"));
            // Both "1" and "true" count. Any other value, or no attribute, leaves date1904 false.
            wb.date1904 = v == u"1" || v == u"true";
        } else if (xml.name() == u"sheet") {
            // r:id, whichever relationships namespace (transitional or strict) it is in.
            for (const auto &a : xml.attributes())
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    wb.sheetIds.append(a.value().toString());
        }
    }
    return !xml.hasError();
}

// 1-based column of a reference such as "AB12"; 0 when it has no letters.
int columnOf(QStringView ref)
{
    // Letters are read as base 26 with A=1: "AB12" gives 1*26 + 2 = 28. Reading stops at the first
    // non-letter, where the row digits begin.
    int col = 0;
    for (QChar c : ref) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        col = col * 26 + (u - u'A' + 1);
        // Checked at each letter so a long run cannot overflow int; the caller drops any value
        // above kMaxCols.
        if (col > kMaxCols)
            return kMaxCols + 1;
    }
    return col;
}

// Holds references to the shared strings and styles, so both must outlive the parser. ReadXlsxRows
// creates and uses it within one expression.
class SheetParser {
public:
    SheetParser(const QStringList &strings, const std::vector<DateKind> &styles, bool date1904)
        : m_strings(strings), m_styles(styles), m_date1904(date1904)
    {
    }

    bool parse(QIODevice &dev, std::vector<QStringList> &rows)
    {
        QXmlStreamReader xml(&dev);
        // row and col keep the last position, so a <row> or <c> without an r attribute takes the
        // one after the previous.
        int row = 0, col = 0, lastRow = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"row") {
                const QXmlStreamAttributes a = xml.attributes();
                const QStringView r = a.value(QLatin1String("r"));
                row = r.isEmpty() ? row + 1 : r.toInt();
                col = 0;
            } else if (xml.name() == u"c") {
                const auto a = xml.attributes();
                const auto ref = a.value(QLatin1String("r"));
                col = ref.isEmpty() ? col + 1 : columnOf(ref);
                // readCell runs before the range check so the reader moves past the cell's
                // children even when the cell is dropped.
                const QString text = readCell(xml, a.value(QLatin1String("t")).toString(), a.value(QLatin1String("s")).toInt());
                // Drops rows and columns beyond the spreadsheet limits, and references that parse
                // to 0 or less.
                if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
                    continue;
                lastRow = std::max(lastRow, row);
                // Rows grow on demand, so rows without cells before a written row stay empty
                // lists. Cells are padded the same way up to col.
                if (rows.size() < std::size_t(row))
                    rows.resize(std::size_t(row));
                QStringList &cells = rows[std::size_t(row - 1)];
                while (cells.size() < col)
                    cells.append(QString());
                cells[col - 1] = text;
            }
        }
        // Trims the vector to the last row that received a cell, dropping anything past it.
        rows.resize(std::size_t(lastRow));
        return !xml.hasError();
    }

private:
    QString readCell(QXmlStreamReader &xml, const QString &type, int style)
    {
        QString value, inlineText;
        // Reads the cell's children up to </c>, leaving the reader on the cell's end tag for parse
        // to continue from.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"v")
                value = xml.readElementText();
            else if (xml.name() == u"is")
                inlineText = readRichText(xml);
            else
                xml.skipCurrentElement();
        }
        if (type == u"s") {
            bool ok = false;
            const int i = value.toInt(&ok);
            // An index that is not a number, or falls outside the shared strings, gives empty
            // text.
            return ok && i >= 0 && i < m_strings.size() ? m_strings.at(i) : QString();
        }
        if (type == u"inlineStr")
            return inlineText;
        if (type == u"str")
            return decodeEscapes(value);
        // "True" only for a trimmed value of 1; any other value, including empty, is "False".
        if (type == u"b")
            return value.trimmed() == u"1" ? QStringLiteral("True") : QStringLiteral("False");
        if (type == u"e")
            return {};
        if (type == u"d")
            return isoDateText(value);
        // Cells with no type, or any other type, fall through to here. An empty value is an empty
        // cell, and a value that is not a number is returned as written.
        if (value.isEmpty())
            return {};
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            return value;
        // The style index picks the date kind. A missing s attribute reads as 0, and an index past
        // the styles list counts as no date.
        const DateKind kind = style >= 0 && std::size_t(style) < m_styles.size()
                                  ? m_styles[std::size_t(style)]
                                  : DateKind::None;
        return SerialText(v, m_date1904, kind);
    }

    // t="d": an ISO 8601 date, or date and time.
    static QString isoDateText(const QString &value)
    {
        const QDateTime t = QDateTime::fromString(value, Qt::ISODate);
        if (!t.isValid())
            return value;
        // Text of ten characters or fewer, the length of a date with no time, is shown as a date;
        // longer text keeps the time.
        return value.size() <= 10 ? DateToStr(t.date()) : DateTimeToStr(t);
    }

    const QStringList &m_strings;
    const std::vector<DateKind> &m_styles;
    bool m_date1904;
};

// Returns the first relationship of the kind, in written order, or empty when there is none.
// Callers treat empty as absent.
QString partOfType(const std::vector<std::pair<QString, Relationship>> &rels, QStringView kind)
{
    for (const auto &[id, rel] : rels)
        if (typeIs(rel.type, kind))
            return rel.part;
    return {};
}

} // namespace

std::optional<SheetError> ReadXlsxRows(const QString &path, std::vector<QStringList> &rows)
{
    Package pkg(path);
    if (!pkg.opened())
        return SheetError::CannotOpen;
    std::vector<std::pair<QString, Relationship>> packageRels;
    // The empty source part names the package-level relationships.
    if (!readRelationships(pkg, QString(), packageRels))
        return SheetError::CannotOpen;
    Workbook wb;
    wb.part = partOfType(packageRels, u"officeDocument");
    // Three failures all count as CannotOpen: no officeDocument relationship, a missing workbook
    // part, or broken workbook XML.
    if (wb.part.isEmpty() || !readWorkbook(pkg, wb))
        return SheetError::CannotOpen;
    std::vector<std::pair<QString, Relationship>> bookRels;
    if (!readRelationships(pkg, wb.part, bookRels))
        return SheetError::CannotOpen;

    // The first worksheet in tab order; chart sheets are listed too but hold no cells.
    QString sheetPart;
    // Ids are tried in tab order. An id whose relationship is not a worksheet, as for a chart
    // sheet, leaves sheetPart empty, and the next id is tried.
    for (const QString &id : wb.sheetIds) {
        for (const auto &[relId, rel] : bookRels)
            if (relId == id && typeIs(rel.type, u"worksheet"))
                sheetPart = rel.part;
        if (!sheetPart.isEmpty())
            break;
    }
    if (sheetPart.isEmpty())
        return SheetError::NoSheets;

    QStringList strings;
    std::vector<DateKind> styles;
    const QString stringsPart = partOfType(bookRels, u"sharedStrings");
    const QString stylesPart = partOfType(bookRels, u"styles");
    // Shared strings and styles are optional parts, but a named part that fails to read fails the
    // whole sheet.
    if ((!stringsPart.isEmpty() && !readSharedStrings(pkg, stringsPart, strings))
        || (!stylesPart.isEmpty() && !readStyles(pkg, stylesPart, styles)))
        return SheetError::CannotOpenSheet;
    auto sheet = pkg.open(sheetPart);
    if (!sheet)
        return SheetError::CannotOpenSheet;
    // rows is cleared only after every earlier step has succeeded, so earlier failures leave the
    // caller's rows untouched. A parse error leaves the rows read up to it.
    rows.clear();
    if (!SheetParser(strings, styles, wb.date1904).parse(*sheet, rows))
        return SheetError::CannotOpenSheet;
    return std::nullopt;
}
