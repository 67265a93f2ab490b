// The page "自定义": the dictionary of pick-list values, and the captions of the ten custom
// fields of clients and of contacts, with whether each is in use.

#include "UnitFrameSET.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "RefList.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitTool.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

void TFrameSET::buildTabCst()
{
    // The dictionary is an editable list; the rows the user enters are written through BindRefList
    // below, not by the grid.
    ViewDICT = makeGrid(TabCst, "ViewDICT", CDSDict, GridKind::EditableList);
    TGridColumn *sn = ViewDICT->AddColumn(QStringLiteral("SN"), QStringLiteral("分类"), 100);
    sn->SetEditor(TEditorKind::FixedList);
    // The categories the other screens read their pick lists from.
    sn->Items = {QStringLiteral("客户等级"), QStringLiteral("客户类型"), QStringLiteral("客户行业"),
                 QStringLiteral("咨询方式"), QStringLiteral("跟进方式")};
    ViewDICT->AddColumn(QStringLiteral("SV"), QStringLiteral("数据字典"), 250);
    // An empty field is reported in InsertFields order, so a row with neither value shows "请输入分类"
    // first. The INSERT takes SN,SV while the UPDATE sets SV,SN. After a new row, initDict reloads
    // the list so the server's ID appears.
    BindRefList(CDSDict,
                {QStringLiteral("xDict"),
                 {QStringLiteral("SN"), QStringLiteral("SV")},
                 {QStringLiteral("SV"), QStringLiteral("SN")},
                 {QStringLiteral("请输入分类"), QStringLiteral("请输入值")},
                 QStringLiteral("操作失败,同一类别名称不能重复")},
                [this] { initDict(); });

    // TID picks which xCstFld rows each half loads, 1 for clients and 2 for contacts. CDS is set
    // here, before buildCstHalf, because makeGrid binds the grid to half.CDS.
    m_cst.TID = 1;
    m_cst.CDS = CDSCst;
    m_cst1.TID = 2;
    m_cst1.CDS = CDSCst1;
    // The suffix "" or "1" gives the names EUpdCst / EUpdCst1, CCstIsUse / CCst1IsUse and
    // BtnUpdCst / BtnUpdCst1, and chooses GridCst or GridCst1.
    QWidget *clients = buildCstHalf(m_cst, QStringLiteral("自定义客户"), "");
    QWidget *contacts = buildCstHalf(m_cst1, QStringLiteral("自定义联系人"), "1");
    connect(m_cst.Button, &QPushButton::clicked, this, Slot([this] { BtnCstClick(); }));
    connect(m_cst1.Button, &QPushButton::clicked, this, Slot([this] { BtnUpdCst1Click(); }));

    auto *page = new QHBoxLayout(TabCst);
    // The dictionary takes three parts of the width and each caption half takes two.
    page->addWidget(ViewDICT, 3);
    page->addWidget(clients, 2);
    page->addWidget(contacts, 2);
}

QWidget *TFrameSET::buildCstHalf(TCstHalf &half, const QString &title, const char *suffix)
{
    const QString n = QString::fromLatin1(suffix);
    auto *column = new QWidget(TabCst);
    auto *box = new QGroupBox(title, column);
    half.Edit = new QLineEdit(box);
    half.Edit->setObjectName(QStringLiteral("EUpdCst") + n);
    half.IsUse = new QCheckBox(QStringLiteral("启用"), box);
    half.IsUse->setObjectName(QStringLiteral("CCst") + n + QStringLiteral("IsUse"));
    half.Button = new QPushButton(QStringLiteral("修改"), box);
    half.Button->setObjectName(QStringLiteral("BtnUpdCst") + n);
    auto *row = new QHBoxLayout(box);
    row->addWidget(half.Edit, 1);
    row->addWidget(half.IsUse);
    row->addWidget(half.Button);

    // The name is set inside makeGrid before any column is added, since columns are named after
    // their view.
    half.Grid = makeGrid(column, n.isEmpty() ? "GridCst" : "GridCst1", half.CDS, GridKind::ReadOnly);
    half.Grid->AddColumn(QStringLiteral("Col"), QStringLiteral("字段"), 80);
    half.Grid->AddColumn(QStringLiteral("IsUse"), QStringLiteral("启用"), 60);
    half.Grid->AddColumn(QStringLiteral("Cap"), QStringLiteral("名称"), 120);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    layout->addWidget(half.Grid, 1);
    return column;
}

void TFrameSET::initDict()
{
    DoGetSql(QStringLiteral("SELECT * FROM xDict Order By SN,SV"), CDSDict);
}

void TFrameSET::initCDSCst(const QString &s)
{
    initCst(m_cst, s);
}

void TFrameSET::initCDSCst1(const QString &s)
{
    initCst(m_cst1, s);
}

void TFrameSET::initCst(TCstHalf &half, const QString &s)
{
    loadMaster(half.CDS,
               QStringLiteral("SELECT ID,Col,Cap,CASE IsUse WHEN 0 THEN '否' ELSE '是' END AS "
                              "IsUse FROM xCstFld WHERE TID=%1 Order By Col")
                   .arg(half.TID),
               QStringLiteral("Col"), s, [this, &half] { cstAfterScroll(half); });
    // loadMaster does not run the handler while loading, so the box and tick are filled here once,
    // for the row left current.
    cstAfterScroll(half);
}

void TFrameSET::cstAfterScroll(TCstHalf &half)
{
    // Cleared first, so an empty list leaves an empty box and an unticked check.
    half.Edit->clear();
    half.IsUse->setChecked(false);
    if (IsDataSetEmpty(half.CDS))
        return;
    half.Edit->setText(half.CDS->FieldByName(QStringLiteral("Cap"))->AsString());
    half.IsUse->setChecked(half.CDS->FieldByName(QStringLiteral("IsUse"))->AsString()
                           == QStringLiteral("是"));
}

void TFrameSET::cstUpdate(TCstHalf &half)
{
    if (IsDataSetEmpty(half.CDS))
        ShowMsg(QStringLiteral("请选择记录"), true);
    // The trimmed text is written back, so the box shows exactly what is saved, and blanks alone
    // count as no caption.
    half.Edit->setText(half.Edit->text().trimmed());
    // Col is read before the update because initCst uses it after the reload to make the edited
    // row current again.
    const QString col = half.CDS->FieldByName(QStringLiteral("Col"))->AsString();
    const QString caption = half.Edit->text();
    const bool inUse = half.IsUse->isChecked();
    // A field out of use may go without a caption; one in use is shown under it.
    if (inUse && caption.isEmpty())
        ShowMsg(QStringLiteral("请输入名称"), true);
    int result;
    {
        WaitGuard wait(this);
        result = DoExecSql(QStringLiteral("UPDATE  xCstFld SET Cap=") + SqlStr(caption)
                           + QStringLiteral(",IsUse=") + (inUse ? u'1' : u'0')
                           + QStringLiteral("  WHERE ID=")
                           + half.CDS->FieldByName(QStringLiteral("ID"))->AsString());
    }
    if (result < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    // The list is reloaded whatever the result, so the grid and the box show what the server
    // holds.
    initCst(half, col);
}
