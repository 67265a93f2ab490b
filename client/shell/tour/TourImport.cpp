/*
 * Builds the progress dialog of a client import with a total of 10000, sets its progress to 3250
 * (about a third), shows it and hands it to shoot as "import-progress".
 */
#include "shell/tour/TourImport.h"

#include "data/ImportRows.h"
#include "import/ClientImport.h"
#include "import/ImportProgressDialog.h"

void TourImportProgress(QWidget &mainWindow,
                        const std::function<bool(QWidget &, const QString &)> &shoot)
{
    ImportProgressDialog progress(ImportKindCaption(ImportKind::Clients), 10000, &mainWindow);
    progress.SetProgress(3250, 3241, 9);
    progress.show();
    shoot(progress, QStringLiteral("import-progress"));
}
