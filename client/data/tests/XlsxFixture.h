#pragma once
// Workbooks written the way other programs write them, part by part, for the reader tests:
// zip parts from literal XML, so a test shows exactly what the reader gets.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <zip.h>

// A zip archive of the given parts; false when it cannot be written.
inline bool WriteZip(const QString &path, const std::vector<std::pair<QString, QByteArray>> &parts)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto &[name, data] : parts) {
        // libzip reads the buffer at close time: give it a copy it frees itself.
        void *copy = std::malloc(std::size_t(data.size()) + 1);
        std::memcpy(copy, data.constData(), std::size_t(data.size()));
        zip_source_t *src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

// One workbook: the sheets in tab order (each the XML inside <sheetData>), the shared
// strings (the <si> elements) and the styles part (whole), each left out when empty.
struct XlsxFixture {
    std::vector<QByteArray> sheets;
    QByteArray sharedStrings;
    QByteArray styles;
    bool date1904 = false;

    bool write(const QString &path) const
    {
        const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
        const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        std::vector<std::pair<QString, QByteArray>> parts;
        parts.push_back({"[Content_Types].xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/></Types>"});
        // The workbook is not where most writers put it, and is addressed absolutely.
        parts.push_back({"_rels/.rels",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"/book/wb.xml\"/></Relationships>"});
        QByteArray sheetList, bookRels;
        // Tab order and sheetId and part names all disagree, so only the tab order gives
        // the first sheet: tab n is rId(10-n) -> s(n).xml with sheetId 9-n.
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const QByteArray n = QByteArray::number(qulonglong(i + 1));
            const QByteArray id = "rId" + QByteArray::number(qulonglong(10 - i - 1));
            sheetList += "<sheet name=\"表" + n + "\" sheetId=\"" + QByteArray::number(qulonglong(9 - i - 1))
                         + "\" r:id=\"" + id + "\"/>";
            bookRels += "<Relationship Id=\"" + id + "\" Type=\"" + rel + "worksheet\" Target=\"sheets/s" + n + ".xml\"/>";
            parts.push_back({"book/sheets/s" + QString::number(i + 1) + ".xml",
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + ns + "><sheetData>" + sheets[i]
                                 + "</sheetData></worksheet>"});
        }
        if (!sharedStrings.isEmpty()) {
            bookRels += "<Relationship Id=\"rId1\" Type=\"" + rel + "sharedStrings\" Target=\"strings.xml\"/>";
            parts.push_back({"book/strings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst " + ns + ">" + sharedStrings + "</sst>"});
        }
        if (!styles.isEmpty()) {
            bookRels += "<Relationship Id=\"rId2\" Type=\"" + rel + "styles\" Target=\"../book/styles.xml\"/>";
            parts.push_back({"book/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet " + ns + ">" + styles + "</styleSheet>"});
        }
        parts.push_back({"book/wb.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + ns + ">"
                                            + (date1904 ? QByteArray("<workbookPr date1904=\"1\"/>") : QByteArray())
                                            + "<sheets>" + sheetList + "</sheets></workbook>"});
        parts.push_back({"book/_rels/wb.xml.rels",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             + bookRels + "</Relationships>"});
        return WriteZip(path, parts);
    }
};
