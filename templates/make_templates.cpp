// make_templates DIR: writes the import templates, one .xls per import with exactly the
// captions it reads, into DIR (the folder "模板" beside crmdesk). Run by the build.
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "data/ImportRows.h"
#include "data/XlsWriter.h"

namespace {

// A sheet of captions with zero rows, so each template holds only its heading row and cell() is
// never asked for.
class CaptionRow final : public SheetSource {
public:
    explicit CaptionRow(QStringList captions) : m_captions(std::move(captions)) {}
    int columnCount() const override { return int(m_captions.size()); }
    QString caption(int col) const override { return m_captions.at(col); }
    // Chinese characters take two widths of "0".
    int columnWidth(int col) const override { return std::max(10, int(m_captions.at(col).size()) * 2 + 4); }
    qsizetype rowCount() const override { return 0; }
    SheetCell cell(qsizetype, int) const override { return SheetCell::empty(); }

private:
    QStringList m_captions;
};

// A failure is reported to stderr with the path and the writer's message, and the call answers
// false so that main can fail.
bool write(const QDir &dir, const QString &name, const QStringList &captions)
{
    const QString path = dir.filePath(name);
    if (auto r = WriteXls(path, QStringLiteral("Sheet1"), CaptionRow(captions)); !r) {
        std::fprintf(stderr, "make_templates: %s: %s\n", qPrintable(path), r.error().message.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_templates DIR\n");
        return 1;
    }
    // fromLocal8Bit decodes the argument in the system's local encoding.
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parent folders, and it succeeds when the folder already exists.
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "make_templates: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (ImportKind kind : {ImportKind::Clients, ImportKind::Contacts, ImportKind::FollowUps,
                            ImportKind::Sales})
        ok = write(dir, ImportTemplateName(kind), ImportCaptions(kind)) && ok;
    ok = write(dir, kUserImportTemplate, UserImportCaptions()) && ok;
    // The exit status is 1 if any template failed.
    return ok ? 0 : 1;
}
