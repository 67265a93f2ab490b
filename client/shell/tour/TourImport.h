#pragma once
// The import pictures of the screenshot tour.

#include <functional>

#include <QString>

class QWidget;

// import-progress: the progress window of a client import a third of the way through.
void TourImportProgress(QWidget &mainWindow,
                        const std::function<bool(QWidget &, const QString &)> &shoot);
