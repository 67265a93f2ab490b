// TFrameClientQ: datasets and rules, set-up, rights, layouts, export, double clicks and
// "发送短信".

#include "UnitFrameClientQ.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ConversionChart.h"
#include "SmsRecipients.h"
#include "clients/ClientRules.h"
#include "clients/DetailRules.h"
#include "clients/DetailViews.h"
#include "clients/UnitFormClientDetail.h"
#include "clients/UnitFrmClientEdit.h"
#include "clients/UnitFrmClientLinkEdit.h"
#include "clients/UnitFrmClientRecEdit.h"
#include "clients/UnitFrmClientSaleEdit.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/DateEdit.h"
#include "widgets/FrameLayout.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/SplitterPane.h"
#include "widgets/WaitGuard.h"

// Creates the fourteen datasets under their member names, builds the seven tabs, and then connects
// handlers to the finished controls. It attaches the record rules to the client, contact,
// follow-up and sale lists, with m_client.List pointing at CDS1 so they follow the current client.
// Finally it registers the grids and pane sizes that each layout button pair saves and restores.
TFrameClientQ::TFrameClientQ(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameClientQ"));
    setFrameShape(QFrame::NoFrame);

    for (auto [ds, name] : {std::pair{&CDS1, "CDS1"}, {&CDS2, "CDS2"}, {&CDS3, "CDS3"}, {&CDS4, "CDS4"},
                            {&CDS5, "CDS5"}, {&CDS6, "CDS6"}, {&CDS7, "CDS7"}, {&CDS8, "CDS8"},
                            {&CDS12, "CDS12"}, {&CDS13, "CDS13"}, {&CDS14, "CDS14"}, {&CDS15, "CDS15"},
                            {&CDS16, "CDS16"}, {&CDSTMP, "CDSTMP"}})
        *ds = new TClientDataSet(QString::fromLatin1(name), this);
    m_client.List = CDS1;

    Page1 = new QTabWidget(this);
    Page1->setObjectName(QStringLiteral("Page1"));
    buildTab1();
    buildTab2();
    buildListTabs();
    buildConversionTab();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Page1);
    connectHandlers();

    // One contact per client: of the rows with the same client ID, the first in result order.
    CDS2->OnFilterRecord = [this](TClientDataSet *ds, bool &accept) {
        const QString id = ds->FieldByName(QStringLiteral("ID"))->AsString();
        accept = !CDS2_TS.contains(id);
        if (accept)
            CDS2_TS.insert(id);
    };

    m_clientRules = std::make_unique<TClientRules>(CDS1, TClientRuleOptions{.RequireFields = true});
    // A reload requested by the client rules reruns the group's client query.
    m_clientRules->OnReload = [this] { BtnS1Click(); };
    // No handler after a contact is deleted: the follow-ups' contact list follows the
    // contacts after a post and with the next client.
    m_contactRules = std::make_unique<TContactRules>(CDS12, m_client);
    m_contactRules->OnReload = [this] { initCDS12(); };
    m_contactRules->OnContactsChanged = [this] { CDS13PEOPLE(); };
    m_recRules = std::make_unique<TFollowUpRules>(CDS13, m_client, TFollowUpOptions{.RecorderColumn = QStringLiteral("GPEOPLE")});
    m_recRules->OnReload = [this] { initCDS13(); };
    m_saleRules = std::make_unique<TSaleRules>(CDS14, m_client);
    m_saleRules->OnReload = [this] { initCDS14(); };

    // Both pane sizes are stored with the list layout through the AddSize pairs below.
    m_panelB = new TSplitterPane(cxSplitter1, 1, 250);
    m_treeWidth = new TSplitterPane(Splitter1, 0, 190);
    m_layout1 = std::make_unique<TFrameLayout>(QStringLiteral("ClientQ"));
    m_layout1->AddView(View1, QStringLiteral("客户资料查询1"));
    // View12 to View16 are saved as "客户资料查询1_2" to "客户资料查询1_6", together with View1 under
    // Btn1/Btn2.
    int n = 2;
    for (TGridView *v : {View12, View13, View14, View15, View16})
        m_layout1->AddView(v, QStringLiteral("客户资料查询1_%1").arg(n++));
    m_layout1->AddSize(
        QStringLiteral("PanelB.Height"), [this] { return m_panelB->Size(); }, [this](int h) { m_panelB->SetSize(h); });
    m_layout1->AddSize(
        QStringLiteral("Tree1.Width"), [this] { return m_treeWidth->Size(); },
        [this](int w) { m_treeWidth->SetSize(w); });
    // Each pair's save button, restore button and grid share one layout. Btn1Click and Btn2Click
    // find the layout by the pressed button. Example: View2 is stored as "客户资料查询2".
    const std::tuple<QPushButton *, QPushButton *, TGridView *> pairs[] = {
        {Btn12, Btn22, View2}, {Btn13, Btn23, View3}, {Btn14, Btn24, View4}, {Btn15, Btn25, View5}, {Btn16, Btn26, View6}};
    n = 2;
    for (auto [save, restore, view] : pairs) {
        auto layout = std::make_unique<TFrameLayout>(QStringLiteral("ClientQ"));
        layout->AddView(view, QStringLiteral("客户资料查询%1").arg(n++));
        m_tabLayouts.push_back({save, restore, std::move(layout)});
    }
}

TFrameClientQ::~TFrameClientQ()
{
    // The views read the datasets: they go first.
    for (TGridView *v : {View1, View2, View3, View4, View5, View6, View12, View13, View14, View15, View16,
                         cxGridDBTableView1, cxGridDBTableView2})
        v->SetDataSet(nullptr);
    // The filter captures this frame, so it is dropped with it.
    CDS2->OnFilterRecord = nullptr;
}

// ---- set-up -------------------------------------------------------------------------------

void TFrameClientQ::Init()
{
    // No group counts as already run, so Tree1Click below runs the query again.
    PREID = -1;
    BtnDEL->setVisible(Global->IsAdmin == 1);
    // Export buttons are shown at any right level of 0 or above.
    const bool exports = DM->CheckAuth(QStringLiteral("导出")) >= 0;
    for (QPushButton *b : {BtnExport1, BtnExport2, BtnExport3, BtnExport4, BtnExport5, BtnExport6})
        b->setVisible(exports);
    PageControl1->setCurrentIndex(0);
    // Emptied so the next "one contact per client" filtering starts fresh.
    CDS2_TS.clear();

    WaitGuard wait(this);
    ApplyCstFld(QStringLiteral("1"), &DM->CDSCST, View1);
    for (TGridView *v : {View2, View12, View6})
        ApplyCstFld(QStringLiteral("2"), &DM->CDSCST, v);

    for (const TabLayout &t : m_tabLayouts)
        t.layout->Restore();
    // Only View1 is restored here; the detail views and pane sizes of m_layout1 keep their state.
    View1->RestoreFromIniFile(TFrameLayout::FilePath(QStringLiteral("客户资料查询1")));

    Tree1->setUpdatesEnabled(false);
    // The items go before m_nodes, whose records they refer to, is released.
    Tree1->clear();
    m_nodes.clear();
    CreateTree();
    // Selects the first top-level group, if there is one, for the Tree1Click that follows.
    if (Tree1->topLevelItemCount() > 0)
        Tree1->setCurrentItem(Tree1->topLevelItem(0));
    Tree1->setUpdatesEnabled(true);
    Tree1Click();

    const QDate today = QDate::currentDate();
    for (TDateEdit *d : {DATE3_1, DATE3_2, Date4_1, Date4_2, DATE7_2})
        d->SetDate(today);
    // The conversion range starts at a fixed date and ends today.
    DATE7_1->setText(QStringLiteral("2000-01-01"));

    const QString info = QStringLiteral("最多显示[") + Global->MAXREC + QStringLiteral("]条记录");
    LINFO1->setText(info);
    LINFO2->setText(info);
    Page1->setCurrentIndex(0);

    FillClientListItems(View1, View13, View14);
    ApplyCstFld(QStringLiteral("1"), &DM->CDSCST, View1);
    ApplyCstFld(QStringLiteral("2"), &DM->CDSCST, View2);
    applyGridRights();
}

void TFrameClientQ::applyGridRights()
{
    ApplyRights(DM->CheckAuth(QStringLiteral("客户资料")), View1);
    ApplyRights(DM->CheckAuth(QStringLiteral("客户联系人")), View12);
    ApplyRights(DM->CheckAuth(QStringLiteral("客户跟进")), View13);
    ApplyRights(DM->CheckAuth(QStringLiteral("客户成单")), View14);
    // The conversion tab needs a right level above 0, unlike the exports.
    Page1->setTabVisible(Page1->indexOf(ClientZHL), DM->CheckAuth(QStringLiteral("客户转化率")) > 0);
}

void TFrameClientQ::NINITClick()
{
    {
        // The guard closes before Init, which opens its own.
        WaitGuard wait(this);
        DM->InitData();
    }
    Init();
}

// ---- layouts and export -------------------------------------------------------------------

void TFrameClientQ::Btn1Click(QObject *Sender)
{
    if (Sender == Btn1)
        m_layout1->Store();
    // The message is shown even when Sender matches no button.
    for (const TabLayout &t : m_tabLayouts)
        if (Sender == t.save)
            t.layout->Store();
    ShowMsg(QStringLiteral("操作成功"));
}

void TFrameClientQ::Btn2Click(QObject *Sender, bool fromButton)
{
    if (Sender == Btn2) {
        m_layout1->Restore();
        // A restored layout may turn the group-by boxes on again, so they are hidden after the
        // restore.
        for (TGridView *v : {View12, View13, View14, View15, View16})
            v->SetGroupByBoxVisible(false);
    }
    for (const TabLayout &t : m_tabLayouts)
        if (Sender == t.restore)
            t.layout->Restore();
    if (fromButton)
        ShowMsg(QStringLiteral("操作成功"));
}

void TFrameClientQ::BtnExport1Click(QObject *Sender)
{
    const std::tuple<QPushButton *, const char *, TGridView *> exports[] = {
        {BtnExport1, "客户资料", View1}, {BtnExport2, "客户资料", View2}, {BtnExport3, "跟进信息", View3},
        {BtnExport4, "成单记录", View4}, {BtnExport5, "共享信息", View5}, {BtnExport6, "收藏客户", View6}};
    for (auto [button, name, grid] : exports)
        if (Sender == button)
            ExportGridXls(QString::fromUtf8(name), grid);
    // Gives two exports, one for the department grid and one for the user grid.
    if (Sender == BtnExport7) {
        ExportGridXls(QStringLiteral("客户转化率(部门)"), cxGridDBTableView1);
        ExportGridXls(QStringLiteral("客户转化率(用户)"), cxGridDBTableView2);
    }
}

// ---- dialogs ------------------------------------------------------------------------------

void TFrameClientQ::View1DblClick()
{
    TFrmClientEdit::Execute(this, CDS1);
}

void TFrameClientQ::DBLVIEW(TClientDataSet *CC)
{
    // An empty list opens nothing.
    if (IsDataSetEmpty(CC))
        return;
    TFormClientDetail::Execute(this, CC->FieldByName(QStringLiteral("ID"))->AsString());
}

void TFrameClientQ::View12DblClick()
{
    TFrmClientLinkEdit::Execute(this, CDS12);
}

void TFrameClientQ::View13DblClick()
{
    TFrmClientRecEdit::Execute(this, CDS13, ContactNames(*CDS12, *CDSTMP));
}

void TFrameClientQ::View14DblClick()
{
    TFrmClientSaleEdit::Execute(this, CDS14);
}

void TFrameClientQ::BtnSendSMSClick(QObject *Sender)
{
    // Any sender other than BtnSendSMS, such as BtnSendSMS6, sends to the favourites list.
    SendSmsFromView(Sender == BtnSendSMS ? View2 : View6, this);
}
