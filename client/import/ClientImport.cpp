#include "import/ClientImport.h"

#include <QApplication>
#include <QWidget>

#include "data/FailedRows.h"
#include "data/UnitDM.h"
#include "data/UnitTool.h"
#include "import/ImportProgressDialog.h"
#include "widgets/WaitGuard.h"

namespace {

// The import table is closed however the import ends.
struct CloseImportTable {
    ~CloseImportTable() { DM->ADO1.Close(); }
};

// The progress window belongs to the frame's window, unless the frame is a window itself:
// the frame is disabled while the import runs, and so would be a window it owns.
QWidget *progressOwner(QWidget *frame)
{
    if (!frame || frame->isWindow())
        return nullptr;
    return frame->window();
}

// Steps every row, the events handled between steps so the cancel button is heard.
bool runRows(TImportRun &run, ImportKind kind, QWidget *frame)
{
    WaitGuard wait(frame);
    ImportProgressDialog progress(ImportKindCaption(kind), run.Total(), progressOwner(frame));
    while (!run.AtEnd() && !progress.Cancelled()) {
        run.Step();
        progress.SetProgress(run.Done(), run.Succeeded(), run.FailedCount());
        // Until the modal window shows, input would reach the rest of the main window.
        QApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
    }
    return progress.Cancelled() && !run.AtEnd();
}

void offerFailedRows(const TImportRun &run, const QString &summary)
{
    const QString path = FailedRowsPath(DM->ADO1.FileName());
    const QString question =
        summary
        + QStringLiteral("\n\n有 %1 行没有导入。是否把这些行连同失败原因保存到\n%2\n改正后可再次导入？")
              .arg(run.FailedCount())
              .arg(path);
    if (ConfirmMsg(question) != 1)
        return;
    if (auto written = WriteFailedRows(path, DM->ADO1, run.Failures()); !written)
        ShowMsg(QStringLiteral("不能保存文件: ") + QString::fromStdString(written.error().message));
}

} // namespace

QString ImportKindCaption(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Clients:
        return QStringLiteral("客户");
    case ImportKind::Contacts:
        return QStringLiteral("联系人");
    case ImportKind::FollowUps:
        return QStringLiteral("跟进记录");
    case ImportKind::Sales:
        return QStringLiteral("成单记录");
    case ImportKind::Users:
        return QStringLiteral("用户");
    }
    return {};
}

bool RunClientImport(ImportKind kind, QWidget *frame)
{
    if (!DM->CheckImport())
        return false;
    CloseImportTable closeTable;
    TImportRun run(kind, DM->ADO1);
    if (const QString missing = run.MissingColumnMessage(); !missing.isEmpty()) {
        ShowMsg(missing);
        return false;
    }
    const bool cancelled = runRows(run, kind, frame);
    QString summary = run.Summary();
    if (cancelled)
        summary = QStringLiteral("导入已取消，已处理 %1 / %2 行。\n").arg(run.Done()).arg(run.Total())
                  + summary;
    if (run.FailedCount() == 0)
        ShowMsg(summary);
    else
        offerFailedRows(run, summary);
    return true;
}
