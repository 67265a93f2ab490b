/*
 * Builds the standard controls of the list screens, giving each widget an object name: grids that
 * show a navigator with editing off, grid columns, buttons, combo boxes, labels, tab pages,
 * splitters and tab panels. Callers combine them, for example MakeGridView, then AddGridColumn,
 * then AddGridPage or MakeListDetailSplitter to place the grid.
 */
#include "FrameControls.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "GridView.h"

TGridView *MakeGridView(const char *name, QWidget *parent)
{
    auto *v = new TGridView(parent);
    v->setObjectName(QString::fromLatin1(name));
    v->SetNavigatorVisible(true);
    v->SetNewItemRowVisible(false);
    v->SetEditing(false);
    return v;
}

TGridColumn *AddGridColumn(TGridView *view, const char *field, const QString &caption, int width)
{
    // A column is never narrower than its caption plus 36 pixels. A caption 70 pixels wide with
    // width 80 gets 106.
    const int need = view->fontMetrics().horizontalAdvance(caption) + 36;
    return view->AddColumn(QString::fromLatin1(field), caption, std::max(width, need));
}

void AddCustomColumns(TGridView *view)
{
    // Adds ten columns bound to the fields FLD1 to FLD10. Each is captioned with its field name
    // and is at least 100 pixels wide.
    for (int n = 1; n <= 10; ++n)
        AddGridColumn(view, QStringLiteral("FLD%1").arg(n).toLatin1().constData(), QStringLiteral("FLD%1").arg(n),
                      100);
}

QPushButton *MakeButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so the button does not become the dialog's default button when it gets
    // focus.
    b->setAutoDefault(false);
    return b;
}

QComboBox *MakeComboBox(const char *name, QWidget *parent, int minimumWidth)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumWidth(minimumWidth);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QLabel *MakeLabel(const QString &caption, QWidget *parent, const char *name)
{
    auto *l = new QLabel(caption, parent);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QWidget *AddGridPage(QTabWidget *tabs, const char *name, const QString &caption, TGridView *view)
{
    auto *tab = new QWidget(tabs);
    tab->setObjectName(QString::fromLatin1(name));
    auto *l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(view);
    tabs->addTab(tab, caption);
    return tab;
}

QSplitter *MakeListDetailSplitter(const char *name, QWidget *list, QWidget *detail, QWidget *parent)
{
    auto *splitter = new QSplitter(Qt::Vertical, parent);
    splitter->setObjectName(QString::fromLatin1(name));
    // Neither pane can be dragged down to nothing. Extra height goes to the list, while the detail
    // keeps its size.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(list);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    return splitter;
}

QWidget *MakeTabPanel(const char *panelName, const char *tabsName, QWidget *parent, QTabWidget *&tabs)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(panelName));
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    // The new tab widget is handed back through tabs, and the panel is the return value.
    tabs = new QTabWidget(panel);
    tabs->setObjectName(QString::fromLatin1(tabsName));
    l->addWidget(tabs);
    return panel;
}
