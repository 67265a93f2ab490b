#pragma once
// The controls the frames are built from, made the same way everywhere: grid views named
// after their designer name with a navigator and no in-place editing, columns at least as
// wide as their caption, the ten custom-field columns, buttons that never act as the
// default button of the window around them, and captioned pick lists.

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QWidget;
class TGridColumn;
class TGridView;

// A read-only grid view with its navigator shown and the new-item row hidden.
TGridView *MakeGridView(const char *name, QWidget *parent);

// A column at least as wide as its caption (with room for the header's filter button).
TGridColumn *AddGridColumn(TGridView *view, const char *field, const QString &caption, int width = 80);

// A vertical splitter named `name`: the list above takes the room there is, the detail pane
// below keeps its height; neither can be collapsed.
QSplitter *MakeListDetailSplitter(const char *name, QWidget *list, QWidget *detail, QWidget *parent);

// A panel named `panelName` filled edge to edge by a tab widget named `tabsName`; answers the
// panel, the tab widget through `tabs`.
QWidget *MakeTabPanel(const char *panelName, const char *tabsName, QWidget *parent, QTabWidget *&tabs);

// A page of `tabs` named `name` that holds only `view`, edge to edge; answers the page.
QWidget *AddGridPage(QTabWidget *tabs, const char *name, const QString &caption, TGridView *view);

// FLD1 ... FLD10, captioned with their names until ApplyCstFld gives them theirs.
void AddCustomColumns(TGridView *view);

QPushButton *MakeButton(const char *name, const QString &caption, QWidget *parent);

// A drop-down list (no free text) named after its designer name.
QComboBox *MakeComboBox(const char *name, QWidget *parent, int minimumWidth = 110);

// A label whose text is its caption; named when a name is given.
QLabel *MakeLabel(const QString &caption, QWidget *parent, const char *name = nullptr);
