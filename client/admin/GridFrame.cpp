/*
 * Builds the base frame that several screens share: a panel holding one horizontal row of controls
 * above a grid view bound to a client dataset. A subclass calls the add functions in order, and
 * each control goes to the right end of the row. The layout buttons store and restore the grid's
 * layout in an INI file named after the frame's title, and the export button exports the grid
 * under that title. The frame owns the dataset, panel and grid as Qt children.
 */
#include "GridFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

TGridFrame::TGridFrame(QWidget *parent, const char *name, QString title)
    : QFrame(parent), m_title(std::move(title))
{
    setObjectName(QString::fromLatin1(name));
    setFrameShape(QFrame::NoFrame);

    CDS = new TClientDataSet(QStringLiteral("CDS"), this);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_tools = new QHBoxLayout(m_panel);
    m_tools->setContentsMargins(6, 6, 6, 6);
    m_tools->setSpacing(6);

    View1 = new TGridView(this);
    // Before the columns: they are named after the view.
    View1->setObjectName(QStringLiteral("View1"));
    View1->SetGroupByBoxVisible(false);
    View1->SetFooterVisible(true);
    // The grid is bound before the frame is shown, so subclasses can open CDS right away.
    View1->SetDataSet(CDS);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_panel);
    // Stretch factor 1 gives the grid all spare height, while the panel keeps its natural height.
    layout->addWidget(View1, 1);
}

// Qt deletes children in creation order, so CDS goes before View1. Detaching first keeps View1
// from holding a deleted dataset.
TGridFrame::~TGridFrame()
{
    // The grid holds the dataset; it lets go first.
    View1->SetDataSet(nullptr);
}

QPushButton *TGridFrame::addButton(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, m_panel);
    b->setObjectName(QString::fromLatin1(name));
    m_tools->addWidget(b);
    return b;
}

QLabel *TGridFrame::addLabel(const QString &text)
{
    auto *l = new QLabel(text, m_panel);
    m_tools->addWidget(l);
    return l;
}

QComboBox *TGridFrame::addList(const char *name)
{
    auto *list = new QComboBox(m_panel);
    list->setObjectName(QString::fromLatin1(name));
    list->setMinimumWidth(160);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_tools->addWidget(list);
    return list;
}

QLineEdit *TGridFrame::addEdit(const char *name, const QString &hint)
{
    auto *edit = new QLineEdit(m_panel);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(hint);
    edit->setFixedWidth(160);
    m_tools->addWidget(edit);
    return edit;
}

// Reparents the widget to the panel, so the frame owns it like the controls it creates itself.
void TGridFrame::addTool(QWidget *w)
{
    w->setParent(m_panel);
    m_tools->addWidget(w);
}

void TGridFrame::addStretch()
{
    m_tools->addStretch(1);
}

void TGridFrame::addLayoutButtons()
{
    Button1 = addButton("Button1", QStringLiteral("保存布局"));
    Button2 = addButton("Button2", QStringLiteral("恢复布局"));
    // With this as context, the connections end when the frame is destroyed.
    connect(Button1, &QPushButton::clicked, this, Slot([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Slot([this] { Button2Click(); }));
}

void TGridFrame::addExportButton()
{
    BtnExport = addButton("BtnExport", QStringLiteral("导出"));
    connect(BtnExport, &QPushButton::clicked, this, Slot([this] { BtnExportClick(); }));
}

QString TGridFrame::LayoutFile() const
{
    // AppPath is joined without adding a separator.
    return Global->AppPath + m_title + QStringLiteral(".INI");
}

void TGridFrame::RestoreLayout()
{
    View1->RestoreFromIniFile(LayoutFile());
}

void TGridFrame::Button1Click()
{
    // A layout that could not be written (a read-only program folder) is not a success.
    ShowMsg(View1->StoreToIniFile(LayoutFile()) ? QStringLiteral("操作成功")
                                                : QStringLiteral("操作失败"));
}

// Reports the same message in every case, because RestoreLayout returns nothing to check.
void TGridFrame::Button2Click()
{
    RestoreLayout();
    ShowMsg(QStringLiteral("操作成功"));
}

void TGridFrame::BtnExportClick()
{
    ExportGridXls(m_title, View1);
}
