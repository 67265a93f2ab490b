/*
 * Takes pictures of two combo boxes on the settings page "TabSETTING" with their lists open.
 * EnterSettings makes the settings tab current and yields the frame and its page control, and the
 * page is then made current. For each box, shootOpen opens the list, grabs the main window, paints
 * the list's own window over it at its on-screen position and hands a label holding the composite
 * to shoot. Afterwards the frame's first page and the main window's first tab are made current
 * again.
 */
#include "TourPickers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>

#include "admin/UnitFrameSET.h"
#include "shell/UnitFrmMain.h"
#include "shell/tour/TourSettings.h"

namespace {

// The window with the combo box's open list drawn where it shows: the list is a window of
// its own, which a picture of the main window leaves out.
bool shootOpen(TFrmMain &w, QComboBox &combo, const QString &name,
               const std::function<bool(QWidget &, const QString &)> &shoot)
{
    combo.showPopup();
    // Five rounds of event processing let the open list lay out and paint before it is grabbed.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QWidget *popup = combo.view()->window();
    QPixmap picture = w.grab();
    {
        QPainter painter(&picture);
        // The list's top-left corner is mapped from global into window coordinates, so its picture
        // lands where it appeared on screen.
        painter.drawPixmap(w.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    combo.hidePopup();
    // shoot takes a widget, so the composite is wrapped in a label sized to the picture.
    QLabel shown;
    shown.setPixmap(picture);
    shown.resize(picture.size());
    return shoot(shown, name);
}

} // namespace

void TourPickers(TFrmMain &w, const std::function<bool(QWidget &, const QString &)> &shoot)
{
    QTabWidget *pages = nullptr;
    TFrameSET *frame = EnterSettings(w, pages);
    // With the tab hidden, frame is null and nothing is shot; a frame without the page also ends
    // the tour here.
    auto *page = frame ? frame->findChild<QWidget *>(QStringLiteral("TabSETTING")) : nullptr;
    if (!page)
        return;
    pages->setCurrentWidget(page);
    if (auto *orgs = frame->findChild<QComboBox *>(QStringLiteral("EActOrg")))
        shootOpen(w, *orgs, QStringLiteral("pickers-departments"), shoot);
    if (auto *users = frame->findChild<QComboBox *>(QStringLiteral("EActUserID")))
        shootOpen(w, *users, QStringLiteral("pickers-users"), shoot);
    // Leaves the settings frame on its first page and the main window on its first tab for the
    // pictures that follow.
    pages->setCurrentIndex(0);
    if (auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("Page1"), Qt::FindDirectChildrenOnly))
        tabs->setCurrentIndex(0);
}
