/*
 * Finds the main window's settings frame and walks through its pages, taking one picture of the
 * main window per page. EnterSettings returns null unless the settings tab exists and is visible,
 * and it fills pages with the frame's own page control; TourPickers uses it too. TourSettings
 * makes each page current in turn and, on TabSETTING, first picks a salesman and selects two grid
 * rows.
 */
#include "TourSettings.h"

#include <QComboBox>
#include <QTabWidget>

#include "admin/UnitFrameSET.h"
#include "shell/UnitFrmMain.h"
#include "widgets/GridView.h"

TFrameSET *EnterSettings(TFrmMain &w, QTabWidget *&pages)
{
    pages = nullptr;
    // Only direct children are searched, because the settings frame holds its own tab control with
    // the same name "Page1".
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("Page1"), Qt::FindDirectChildrenOnly);
    auto *tabSET = w.findChild<QWidget *>(QStringLiteral("TabSET"));
    if (!tabs || !tabSET || !tabs->isTabVisible(tabs->indexOf(tabSET)))
        return nullptr;
    tabs->setCurrentWidget(tabSET); // runs the frame's Init
    auto *frame = tabSET->findChild<TFrameSET *>();
    pages = frame ? frame->findChild<QTabWidget *>(QStringLiteral("Page1")) : nullptr;
    // A frame without its page control counts as no frame, so callers may use pages whenever the
    // result is non-null.
    return pages ? frame : nullptr;
}

void TourSettings(TFrmMain &w, const std::function<bool(QWidget &, const QString &)> &shoot)
{
    QTabWidget *pages = nullptr;
    TFrameSET *frame = EnterSettings(w, pages);
    if (!frame)
        return;
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("Page1"), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QWidget *page = pages->widget(i);
        if (page->objectName() == QLatin1String("TabSETTING")) {
            // The clients of the first salesman listed, as an administrator picks some of
            // them to move.
            auto *users = frame->findChild<QComboBox *>(QStringLiteral("EActUserID2"));
            // Starts at entry 1, skipping the first, and takes the first entry containing "销售".
            // activated is emitted by hand because setCurrentIndex does not emit the signal a
            // user's pick sends.
            for (int u = 1; users && u < users->count(); ++u) {
                if (!users->itemText(u).contains(QStringLiteral("销售")))
                    continue;
                users->setCurrentIndex(u);
                emit users->activated(u);
                break;
            }
            if (auto *grid = frame->findChild<TGridView *>(QStringLiteral("cxGridDBTableView1"))) {
                // Rows 1 and 3, the second and fourth, are added to the selection.
                grid->SelectRow(1, true);
                grid->SelectRow(3, true);
            }
        }
        // Each page's picture is named after its object name, for example "settings-TabSETTING".
        shoot(w, QStringLiteral("settings-") + page->objectName());
    }
    tabs->setCurrentIndex(0);
}
