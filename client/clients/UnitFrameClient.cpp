// TFrameClient: controls, set-up, rights, layouts, export and templates. The loads, the
// current client, sharing and the batch change are in UnitFrameClientData.cpp.

#include "UnitFrameClient.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "ClientRules.h"
#include "DetailRules.h"
#include "DetailViews.h"
#include "UnitFrmClientEdit.h"
#include "UnitFrmClientLinkEdit.h"
#include "UnitFrmClientRecEdit.h"
#include "UnitFrmClientSaleEdit.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "import/ClientImport.h"
#include "widgets/DBEditors.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"
#include "widgets/FrameControls.h"
#include "widgets/FrameLayout.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/SplitterPane.h"
#include "widgets/WaitGuard.h"


TFrameClient::TFrameClient(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameClient"));
    setFrameShape(QFrame::NoFrame);

    // All eight datasets are children of the frame and are deleted with it; CDSTMP and CDSSHARE
    // are helper lists with no grid of their own.
    CDS = new TClientDataSet(QStringLiteral("CDS"), this);
    CDS2 = new TClientDataSet(QStringLiteral("CDS2"), this);
    CDS3 = new TClientDataSet(QStringLiteral("CDS3"), this);
    CDS4 = new TClientDataSet(QStringLiteral("CDS4"), this);
    CDSTMP = new TClientDataSet(QStringLiteral("CDSTMP"), this);
    CDS5 = new TClientDataSet(QStringLiteral("CDS5"), this);
    CDSSHARE = new TClientDataSet(QStringLiteral("CDSSHARE"), this);
    CDS6 = new TClientDataSet(QStringLiteral("CDS6"), this);
    // The current client's list is the client list, so ClientName reads whichever row of CDS is
    // current.
    m_client.List = CDS;

    // Order matters: these create View1 and PanelB, which the splitter below takes, and
    // PopupMenu2, which initImportMenu fills at the end.
    buildToolbar();
    buildViews();
    buildDetailPages();

    cxSplitter1 = MakeListDetailSplitter("cxSplitter1", View1, PanelB, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(P1);
    layout->addWidget(cxSplitter1, 1);

    // Each rules object takes over the new-record, post and delete handlers of its dataset;
    // OnReload reloads that same list so a newly posted row gets its server key.
    m_clientRules = std::make_unique<TClientRules>(CDS);
    m_clientRules->OnReload = [this] { initCDS(); };
    m_contactRules = std::make_unique<TContactRules>(CDS2, m_client);
    m_contactRules->OnReload = [this] { initCDS2(); };
    // Adding or changing a contact refreshes the follow-ups' contact pick list; a deletion does
    // the same through AfterDelete, which the rules leave free.
    m_contactRules->OnContactsChanged = [this] { CDS3PEOPLE(); };
    CDS2->AfterDelete = [this](TClientDataSet *) { CDS3PEOPLE(); };
    m_recRules = std::make_unique<TFollowUpRules>(CDS3, m_client);
    m_recRules->OnReload = [this] { initCDS3(); };
    m_saleRules = std::make_unique<TSaleRules>(CDS4, m_client);
    m_saleRules->OnReload = [this] { initCDS4(); };
    // A tick in the sharing grid is posted and then written to ClientShare by CDS5AfterPost.
    CDS5->AfterPost = [this](TClientDataSet *) { CDS5AfterPost(); };

    // Column layouts of the four grids are stored under the key "Client", together with the size
    // of pane 1 of the splitter, read and set through m_panelB.
    m_layout = std::make_unique<TFrameLayout>(QStringLiteral("Client"));
    m_layout->AddView(View1, QStringLiteral("客户资料"));
    m_layout->AddView(View2, QStringLiteral("联系人"));
    m_layout->AddView(View3, QStringLiteral("跟进记录"));
    m_layout->AddView(View4, QStringLiteral("成单记录"));
    m_panelB = new TSplitterPane(cxSplitter1, 1, 369);
    m_layout->AddSize(
        QStringLiteral("PanelB.Height"), [this] { return m_panelB->Size(); },
        [this](int h) { m_panelB->SetSize(h); });
    initImportMenu();
}

TFrameClient::~TFrameClient()
{
    // The views read the datasets: they go first.
    for (TGridView *v : {View1, View2, View3, View4, View5, View6})
        v->SetDataSet(nullptr);
}

void TFrameClient::buildToolbar()
{
    P1 = new QWidget(this);
    P1->setObjectName(QStringLiteral("P1"));
    P1->setFixedHeight(41);
    auto *bar = new QHBoxLayout(P1);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(6);
    Btn1 = MakeButton("Btn1", QStringLiteral("保存布局"), P1);
    Btn2 = MakeButton("Btn2", QStringLiteral("恢复布局"), P1);
    EF = new QLineEdit(P1);
    EF->setObjectName(QStringLiteral("EF"));
    EF->setPlaceholderText(QStringLiteral("姓名/手机/ 拼音首字母"));
    EF->setToolTip(EF->placeholderText());
    EF->setMinimumWidth(180);
    Btn3 = MakeButton("Btn3", QStringLiteral("查询"), P1);
    BtnIn1 = MakeButton("BtnIn1", QStringLiteral("导入"), P1);
    BtnTpl1 = MakeButton("BtnTpl1", QStringLiteral("导入模板"), P1);
    BtnExport1 = MakeButton("BtnExport1", QStringLiteral("导出"), P1);
    ComboBox1 = new QComboBox(P1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(110);
    Edit1 = new QLineEdit(P1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(140);
    Button1 = MakeButton("Button1", QStringLiteral("批量改"), P1);
    // Controls sit in this order from the left; the stretch after them keeps them packed against
    // the left edge.
    for (QWidget *w : std::initializer_list<QWidget *>{Btn1, Btn2, EF, Btn3, BtnIn1, BtnTpl1,
                                                       BtnExport1, ComboBox1, Edit1, Button1})
        bar->addWidget(w);
    bar->addStretch(1);
    EF->setObjectName(QStringLiteral("EF"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("客户资料"));
    N2 = PopupMenu1->addAction(QStringLiteral("联系人"));
    N3 = PopupMenu1->addAction(QStringLiteral("跟进记录"));
    N4 = PopupMenu1->addAction(QStringLiteral("成单记录"));
    for (auto [a, name] : {std::pair{N1, "N1"}, {N2, "N2"}, {N3, "N3"}, {N4, "N4"}})
        a->setObjectName(QString::fromLatin1(name));
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));

    // Each handler runs through Slot; Btn2 passes true so the restore reports success, unlike the
    // silent restore in initControls.
    connect(Btn1, &QPushButton::clicked, this, Slot([this] { Btn1Click(); }));
    connect(Btn2, &QPushButton::clicked, this, Slot([this] { Btn2Click(true); }));
    connect(Btn3, &QPushButton::clicked, this, Slot([this] { Btn3Click(); }));
    // Enter in the search box runs the same search as the query button.
    connect(EF, &QLineEdit::returnPressed, this, Slot([this] { Btn3Click(); }));
    connect(BtnTpl1, &QPushButton::clicked, this, Slot([this] { BtnTpl1Click(); }));
    connect(Button1, &QPushButton::clicked, this, Slot([this] { Button1Click(); }));
    // Both menus drop down from the lower left corner of their button.
    connect(BtnExport1, &QPushButton::clicked, this, [this] {
        PopupMenu1->popup(BtnExport1->mapToGlobal(BtnExport1->rect().bottomLeft()));
    });
    connect(BtnIn1, &QPushButton::clicked, this, [this] {
        PopupMenu2->popup(BtnIn1->mapToGlobal(BtnIn1->rect().bottomLeft()));
    });
    // The triggered action is handed on and matched against N1 to N4 to choose the grid to export.
    connect(PopupMenu1, &QMenu::triggered, this, Slot([this](QAction *a) { BtnExport1Click(a); }));
}

// Filled once from the constructor; applyRights shows the import button only when this menu has
// entries, so these four actions keep it visible for users with the import right.
void TFrameClient::initImportMenu()
{
    NN1 = PopupMenu2->addAction(QStringLiteral("客户"));
    NN2 = PopupMenu2->addAction(QStringLiteral("联系人"));
    NN3 = PopupMenu2->addAction(QStringLiteral("跟进记录"));
    NN4 = PopupMenu2->addAction(QStringLiteral("成单记录"));
    for (auto [a, name] : {std::pair{NN1, "NN1"}, {NN2, "NN2"}, {NN3, "NN3"}, {NN4, "NN4"}})
        a->setObjectName(QString::fromLatin1(name));
    connect(NN1, &QAction::triggered, this, Slot([this] { NN1Click(); }));
    connect(NN2, &QAction::triggered, this, Slot([this] { NN2Click(); }));
    connect(NN3, &QAction::triggered, this, Slot([this] { NN3Click(); }));
    connect(NN4, &QAction::triggered, this, Slot([this] { NN4Click(); }));
}

// Each import reloads the list it added to when rows were read.
void TFrameClient::NN1Click()
{
    if (RunClientImport(ImportKind::Clients, this))
        initCDS();
}

void TFrameClient::NN2Click()
{
    if (RunClientImport(ImportKind::Contacts, this))
        initCDS2();
}

void TFrameClient::NN3Click()
{
    if (RunClientImport(ImportKind::FollowUps, this))
        initCDS3();
}

void TFrameClient::NN4Click()
{
    if (RunClientImport(ImportKind::Sales, this))
        initCDS4();
}

void TFrameClient::buildViews()
{
    View1 = MakeGridView("View1", this);
    View1->SetDataSet(CDS);
    // Several clients can be selected at once, and the batch change updates every selected row.
    View1->SetMultiSelect(true);
    View1->SetFooterVisible(true);
    AddClientColumns(View1, QStringLiteral("合计 #"));

    connect(View1, &TGridView::DblClick, this, Slot([this] { View1DblClick(); }));
    // Selection and focus changes both arrive here; View1SelectionChanged skips them unless the
    // current client's key has changed.
    connect(View1, &TGridView::SelectionChanged, this, Slot([this] { View1SelectionChanged(); }));
    connect(View1, &TGridView::FocusedRecordChanged, this, Slot([this] { View1SelectionChanged(); }));
}

void TFrameClient::buildDetailPages()
{
    // MakeTabPanel also sets Page1, the tab widget the detail pages below are added to, in the
    // order they appear.
    PanelB = MakeTabPanel("PanelB", "Page1", this, Page1);

    View2 = MakeDetailView("View2", CDS2, this);
    View2->SetMultiSelect(true);
    AddContactColumns(View2);
    Tab2 = AddGridPage(Page1, "Tab2", QStringLiteral("联系人"), View2);

    View3 = MakeDetailView("View3", CDS3, this);
    AddFollowUpColumns(View3);
    Tab3 = AddGridPage(Page1, "Tab3", QStringLiteral("跟进记录"), View3);
    // The memo shows field sConent of the current follow-up through its own data source over CDS3;
    // it is created hidden.
    m_recSource = new TDataSource(this);
    m_recSource->SetDataSet(CDS3);
    V3sContent = new TDBMemo(Tab3);
    V3sContent->setObjectName(QStringLiteral("V3sContent"));
    V3sContent->SetDataSource(m_recSource);
    V3sContent->SetDataField(QStringLiteral("sConent"));
    V3sContent->hide();

    View4 = MakeDetailView("View4", CDS4, this);
    AddSaleColumns(View4);
    Tab4 = AddGridPage(Page1, "Tab4", QStringLiteral("成单记录"), View4);

    // Sharing: only the tick is edited, in place; nothing is inserted or deleted.
    View5 = MakeGridView("View5", this);
    View5->SetDataSet(CDS5);
    View5->SetEditing(true);
    View5->SetInserting(false);
    View5->SetDeleting(false);
    View5->SetGroupByBoxVisible(false);
    // The navigator's insert and delete buttons are hidden as well, matching a grid that refuses
    // both.
    for (TNavigateBtn b : {nbInsert, nbDelete})
        View5->Navigator()->SetButtonVisible(b, false);
    AddGridColumn(View5, "OrgName", QStringLiteral("部门"), 120)->SetReadOnly(true);
    AddGridColumn(View5, "UNAME", QStringLiteral("姓名"), 100)->SetReadOnly(true);
    // IsUse is the one editable column, shown as a checkbox; each tick posts the row, which runs
    // CDS5AfterPost.
    AddGridColumn(View5, "IsUse", QStringLiteral("启用"), 60)->SetEditor(TEditorKind::CheckBox);
    Tab5 = AddGridPage(Page1, "Tab5", QStringLiteral("客户共享"), View5);

    View6 = MakeGridView("View6", this);
    View6->SetDataSet(CDS6);
    AddTransferColumns(View6);
    Tab6 = AddGridPage(Page1, "Tab6", QStringLiteral("转移记录"), View6);

    connect(View2, &TGridView::DblClick, this, Slot([this] { View2DblClick(); }));
    connect(View3, &TGridView::DblClick, this, Slot([this] { View3DblClick(); }));
    connect(View4, &TGridView::DblClick, this, Slot([this] { View4DblClick(); }));
}

// ---- set-up -------------------------------------------------------------------------------

void TFrameClient::Init()
{
    // Set-up runs before the load; initCDS ends by loading the detail tabs of the first client.
    initControls();
    initCDS();
}

void TFrameClient::InitDetail(const QString &ID)
{
    initControls();
    initCDS_Detail(ID);
}

void TFrameClient::initControls()
{
    WaitGuard wait(this);
    // Every set-up starts on the first detail tab.
    Page1->setCurrentIndex(0);

    // ComboBox1 and FLD1 are cleared together and filled only through offer, so item i of the
    // combo names column FLD1[i], which Button1Click relies on. Example: for an admin item 0 is
    // UUID and item 1 Province; for other users item 0 is Province.
    ComboBox1->clear();
    FLD1.clear();
    auto offer = [this](const QString &column, const QString &caption) {
        FLD1 << column;
        ComboBox1->addItem(caption);
    };
    if (Global->IsAdmin == 1)
        offer(QStringLiteral("UUID"), QStringLiteral("所属人员"));
    for (auto [column, caption] : {std::pair{"Province", "省份"}, {"City", "城市"},
                                   {"sLevel", "客户等级"}, {"sType", "客户类型"},
                                   {"consultType", "咨询方式"}, {"Trade", "客户行业"}})
        offer(QString::fromLatin1(column), QString::fromUtf8(caption));
    // Custom columns come from DM->CDSCST: a row is offered when both its IsUse and TID display
    // "1"; if that list is closed or lacks one of the four columns, only the built-in items
    // remain.
    const TClientDataSet &cst = DM->CDSCST;
    const int tid = cst.FieldIndex(QStringLiteral("TID")), col = cst.FieldIndex(QStringLiteral("Col")),
              cap = cst.FieldIndex(QStringLiteral("Cap")), use = cst.FieldIndex(QStringLiteral("IsUse"));
    if (cst.Active() && tid >= 0 && col >= 0 && cap >= 0 && use >= 0)
        for (int r = 0; r < cst.rowCount(); ++r)
            if (cst.displayText(r, use) == QLatin1String("1") && cst.displayText(r, tid) == QLatin1String("1"))
                offer(cst.displayText(r, col), cst.displayText(r, cap));
    ComboBox1->setCurrentIndex(0);

    FillClientListItems(View1, View3, View4);

    // The same table gives the custom columns of the client grid (TID "1") and of the contact grid
    // (TID "2").
    ApplyCstFld(QStringLiteral("1"), &DM->CDSCST, View1);
    ApplyCstFld(QStringLiteral("2"), &DM->CDSCST, View2);
    // The stored layout is restored without the success message, as at each visit to the tab.
    Btn2Click(false);
    applyRights();
}

void TFrameClient::applyRights()
{
    // CheckAuth returns a level per function name; the level for client data goes to ApplyRights
    // on the client grid.
    ApplyRights(DM->CheckAuth(QStringLiteral("客户资料")), View1);
    const struct {
        const char *function;
        QWidget *tab;
        TGridView *view;
    } details[] = {{"客户联系人", Tab2, View2}, {"客户跟进", Tab3, View3}, {"客户成单", Tab4, View4},
                   {"客户共享", Tab5, nullptr}};
    // Example: a level of -1 for follow-ups hides Tab3 and leaves View3 untouched, while any other
    // level is applied to the grid. The sharing tab has no grid, so for it only hiding applies.
    for (const auto &d : details) {
        const int r = DM->CheckAuth(QString::fromUtf8(d.function));
        if (r == -1)
            Page1->setTabVisible(Page1->indexOf(d.tab), false);
        else if (d.view)
            ApplyRights(r, d.view);
    }
    // Any level of 0 or more counts as holding the import, export or batch-change right.
    const bool import = DM->CheckAuth(QStringLiteral("导入")) >= 0;
    BtnIn1->setVisible(import && !PopupMenu2->isEmpty());
    BtnTpl1->setVisible(import);
    BtnExport1->setVisible(DM->CheckAuth(QStringLiteral("导出")) >= 0);
    const bool batch = DM->CheckAuth(QStringLiteral("批量修改")) >= 0;
    // The combo, value box and button of the batch change are shown or hidden together.
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, Edit1, Button1})
        w->setVisible(batch);
}

// ---- layouts, export, templates -----------------------------------------------------------

void TFrameClient::Btn1Click()
{
    // Stores the grid layouts and the splitter size registered in the constructor.
    m_layout->Store();
    ShowMsg(QStringLiteral("操作成功"));
}

void TFrameClient::Btn2Click(bool fromButton)
{
    m_layout->Restore();
    // Whatever the stored layout holds, the group-by boxes of the three detail grids end up
    // hidden.
    for (TGridView *v : {View2, View3, View4})
        v->SetGroupByBoxVisible(false);
    if (fromButton)
        ShowMsg(QStringLiteral("操作成功"));
}

void TFrameClient::BtnExport1Click(QAction *item)
{
    // An action other than N1 to N4 exports nothing.
    if (item == N1)
        ExportGridXls(QStringLiteral("客户资料"), View1);
    else if (item == N2)
        ExportGridXls(QStringLiteral("联系人"), View2);
    else if (item == N3)
        ExportGridXls(QStringLiteral("跟进记录"), View3);
    else if (item == N4)
        ExportGridXls(QStringLiteral("成单记录"), View4);
}

void TFrameClient::BtnTpl1Click()
{
    // The template folder is 模板 under the application path; a missing folder is reported through
    // ShowMsg with its second argument set, and a folder that cannot be opened gives its own
    // message.
    const QString folder = Global->AppPath + QStringLiteral("模板");
    if (!QDir(folder).exists())
        ShowMsg(QStringLiteral("找不到导入模板文件夹: ") + QDir::toNativeSeparators(folder), true);
    if (!Prompts().openUrl(QUrl::fromLocalFile(folder)))
        ShowMsg(QStringLiteral("无法打开文件夹: ") + QDir::toNativeSeparators(folder));
}

// ---- dialogs ------------------------------------------------------------------------------

void TFrameClient::View1DblClick()
{
    // The edit dialog works on CDS, the dataset TClientRules is attached to.
    TFrmClientEdit::Execute(this, CDS);
}

void TFrameClient::View2DblClick()
{
    TFrmClientLinkEdit::Execute(this, CDS2);
}

void TFrameClient::View3DblClick()
{
    // The follow-up dialog also gets the current contact names for its contact pick list, built
    // the same way CDS3PEOPLE builds them.
    TFrmClientRecEdit::Execute(this, CDS3, ContactNames(*CDS2, *CDSTMP));
}

void TFrameClient::View4DblClick()
{
    TFrmClientSaleEdit::Execute(this, CDS4);
}
