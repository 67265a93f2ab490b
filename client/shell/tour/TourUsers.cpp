/*
 * Visits three tabs of the main window when the user sees them, runs each tab's search through its
 * own button and takes a picture of the main window, named with tag as prefix. enter makes a tab
 * current only when it is visible, and child looks up a named widget of the tab. A missing widget
 * therefore just skips its step, and the picture is still taken.
 */
#include "TourUsers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "shell/UnitFrmMain.h"
#include "widgets/DateEdit.h"

namespace {

// Makes the tab current (which runs its frame's Init); null when the user does not see it.
QWidget *enter(TFrmMain &w, const char *tabName)
{
    auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("Page1"), Qt::FindDirectChildrenOnly);
    auto *tab = w.findChild<QWidget *>(QString::fromLatin1(tabName));
    // A widget of that name that is not a page of the top-level Page1 gives index -1, which
    // isTabVisible treats as hidden.
    if (!tabs || !tab || !tabs->isTabVisible(tabs->indexOf(tab)))
        return nullptr;
    tabs->setCurrentWidget(tab);
    return tab;
}

template <class T> T *child(QWidget *tab, const char *name)
{
    return tab->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

void TourUsers(TFrmMain &w, const QString &tag,
               const std::function<bool(QWidget &, const QString &)> &shoot)
{
    if (QWidget *tab = enter(w, "TabUser")) {
        if (auto *edit = child<QLineEdit>(tab, "Edit1"))
            edit->setText(QStringLiteral("zh"));
        if (auto *search = child<QPushButton>(tab, "BtnSearch"))
            search->click();
        shoot(w, tag + QStringLiteral("-TabUser-search"));
    }
    if (QWidget *tab = enter(w, "TabSmsLog")) {
        for (const char *name : {"Date1", "Date2"})
            if (auto *date = child<TDateEdit>(tab, name))
                date->clear();
        if (auto *search = child<QPushButton>(tab, "Button4"))
            search->click();
        shoot(w, tag + QStringLiteral("-TabSmsLog-all"));
    }
    if (QWidget *tab = enter(w, "TabLog")) {
        if (auto *search = child<QPushButton>(tab, "BtnS"))
            search->click();
        shoot(w, tag + QStringLiteral("-TabLog-all"));
    }
    // Ends on the main window's first tab.
    if (auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("Page1"), Qt::FindDirectChildrenOnly))
        tabs->setCurrentIndex(0);
}
