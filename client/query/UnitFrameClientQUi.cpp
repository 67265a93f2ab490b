// TFrameClientQ: the controls of the seven tabs and the wiring of their handlers.

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ConversionChart.h"
#include "UnitFrameClientQ.h"
#include "clients/DetailViews.h"
#include "data/ClientDataSet.h"
#include "widgets/DBNavigator.h"
#include "widgets/DateEdit.h"
#include "widgets/FrameControls.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

namespace {

// A row of controls above a grid; items are widgets, or nullptr for the stretch.
QWidget *toolbar(QWidget *parent, std::initializer_list<QWidget *> items)
{
    // Builds the row left to right in the order given. Each null entry adds a stretch of factor 1,
    // which pushes every widget after it to the right. For example, {A, nullptr, B} keeps A at the
    // left edge and B at the right edge. A list that ends with nullptr keeps all its widgets
    // packed to the left.
    auto *bar = new QWidget(parent);
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(6, 4, 6, 4);
    l->setSpacing(6);
    for (QWidget *w : items) {
        if (w) {
            // Each widget is moved under bar, so widgets that callers created with another parent
            // end up owned, shown and destroyed with the toolbar.
            w->setParent(bar);
            l->addWidget(w);
        } else {
            l->addStretch(1);
        }
    }
    return bar;
}

// The object name is taken as Latin-1, so only plain ASCII names are expected here. Edits are at
// least 130 pixels wide unless the caller passes another width.
QLineEdit *makeEdit(const char *name, QWidget *parent, int minimumWidth = 130)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(minimumWidth);
    return e;
}

// Gives a date editor an object name; like makeEdit, the name is read as Latin-1.
TDateEdit *makeDate(const char *name, QWidget *parent)
{
    auto *d = new TDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

// The box "转到" of a transfer: the target user and the button.
QGroupBox *transferBox(const char *name, QComboBox *&target, const char *targetName, QPushButton *&button,
                       const char *buttonName, QWidget *parent)
{
    // The combo box and the button are handed back through the reference parameters, so one call
    // both builds the box and fills the caller's two member pointers. Both controls are created
    // inside the box, so they are owned by it.
    auto *box = new QGroupBox(QStringLiteral("转到"), parent);
    box->setObjectName(QString::fromLatin1(name));
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(6, 2, 6, 4);
    target = MakeComboBox(targetName, box, 150);
    button = MakeButton(buttonName, QStringLiteral("转移所选（可多选)"), box);
    l->addWidget(target);
    l->addWidget(button);
    return box;
}

// The columns of a contact row of vClientLink / vClientFav: the client, the contact, the
// client's classifications and custom fields, and a hidden client ID.
void addContactRowColumns(TGridView *v)
{
    // The column order here is the order the grid shows. The client's own fields come first, then
    // the contact's fields, then its classifications. The custom columns follow, and the hidden ID
    // comes last. vClientLink and vClientFav rows are expected to carry every field named here.
    AddGridColumn(v, "OrgName", QStringLiteral("所属部门"), 90);
    AddGridColumn(v, "UNAME", QStringLiteral("所属用户"), 80);
    AddGridColumn(v, "ClientName", QStringLiteral("客户名称"), 200);
    // The contact column carries the footer count, so the footer shows how many contact rows the
    // grid holds, with the number put in place of #.
    AddGridColumn(v, "SNAME", QStringLiteral("联系人"), 80)->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    AddGridColumn(v, "SEX", QStringLiteral("性别"), 50);
    AddGridColumn(v, "Phone", QStringLiteral("手机"), 110);
    AddGridColumn(v, "Tel", QStringLiteral("办公电话"), 110);
    AddGridColumn(v, "Fax", QStringLiteral("传真"), 100);
    AddGridColumn(v, "HomeTel", QStringLiteral("家庭电话"), 100);
    AddGridColumn(v, "QQ", QStringLiteral("QQ"), 90);
    AddGridColumn(v, "Duty", QStringLiteral("职务"), 80);
    AddGridColumn(v, "Born", QStringLiteral("生日"), 90);
    AddGridColumn(v, "Addr", QStringLiteral("地址"), 180);
    AddGridColumn(v, "Nick", QStringLiteral("昵称"), 70);
    AddGridColumn(v, "sMemo", QStringLiteral("备注"), 150);
    AddGridColumn(v, "Province", QStringLiteral("省份"), 70);
    AddGridColumn(v, "City", QStringLiteral("城市"), 70);
    // The captions are plain UTF-8 char literals, so they go through QString::fromUtf8 at run
    // time. QStringLiteral only accepts a literal written in place. All four classification
    // columns are 90 pixels wide.
    for (auto [field, caption] : {std::pair{"sLevel", "客户等级"}, {"sType", "客户类型"},
                                  {"consultType", "咨询方式"}, {"Trade", "所属行业"}})
        AddGridColumn(v, field, QString::fromUtf8(caption), 90);
    AddGridColumn(v, "INDATE", QStringLiteral("登记日期"), 140);
    AddGridColumn(v, "LDATE", QStringLiteral("最后联系日期"), 140);
    AddGridColumn(v, "NextDate", QStringLiteral("下次联系日期"), 100);
    AddGridColumn(v, "NoGetMoney", QStringLiteral("待收款"), 90);
    // The custom fields sit between the fixed columns and the ID, so their position does not
    // depend on how many custom fields there are.
    AddCustomColumns(v);
    // The ID column stays in the grid but is hidden, so the handlers can still read a row's client
    // ID after the user rearranges the visible columns.
    AddGridColumn(v, "ID", QStringLiteral("ID"), 60)->SetVisible(false);
}

// A result grid: read-only, several rows may be selected, totals in the footer.
TGridView *resultView(const char *name, TClientDataSet *ds, QWidget *parent)
{
    // Shared by the result tabs and the favourites tab. Several rows may be selected, which the
    // transfer, favourite and SMS buttons act on. Inserting and deleting are turned off in the
    // view. The navigator's insert, delete, edit, post and cancel buttons are hidden, so none of
    // the editing buttons appear.
    TGridView *v = MakeGridView(name, parent);
    v->SetDataSet(ds);
    v->SetMultiSelect(true);
    v->SetFooterVisible(true);
    v->SetInserting(false);
    v->SetDeleting(false);
    for (TNavigateBtn b : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel})
        v->Navigator()->SetButtonVisible(b, false);
    return v;
}

} // namespace

// Puts bar above body in a zero-margin, zero-spacing column. Body gets stretch 1, so it takes all
// extra height while the bar keeps its natural height. Each call appends to Page1, so the order of
// the build calls fixes the order of the tabs. Both widgets are reparented into the new tab,
// whatever parent they were made with.
QWidget *TFrameClientQ::addResultTab(const char *name, const QString &caption, QWidget *bar, QWidget *body)
{
    auto *tab = new QWidget(Page1);
    tab->setObjectName(QString::fromLatin1(name));
    auto *l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    bar->setParent(tab);
    body->setParent(tab);
    l->addWidget(bar);
    l->addWidget(body, 1);
    Page1->addTab(tab, caption);
    return tab;
}

// ---- 分组查询 ---------------------------------------------------------------------------

QWidget *TFrameClientQ::buildTab1Toolbar()
{
    // Creates the Tab1 controls and stores them in members that the handlers use later. It returns
    // a widget holding two toolbar rows, one above the other.
    Btn1 = MakeButton("Btn1", QStringLiteral("保存布局"), this);
    Btn2 = MakeButton("Btn2", QStringLiteral("恢复布局"), this);
    EF = MakeComboBox("EF", this, 180);
    EF->setEditable(true);
    EF->setInsertPolicy(QComboBox::NoInsert); // the query adds the text, sorted
    // The hint text shows what the search box accepts.
    EF->lineEdit()->setPlaceholderText(QStringLiteral("姓名/手机/ 拼音首字母"));
    // The tooltip copies the placeholder, so the hint stays reachable once text has been typed.
    EF->setToolTip(EF->lineEdit()->placeholderText());
    EUSER = MakeComboBox("EUSER", this, 150);
    EORG = MakeComboBox("EORG", this, 110);
    BtnS1 = MakeButton("BtnS1", QStringLiteral("查询"), this);
    LT = MakeLabel(QStringLiteral("总计:"), this, "LT");
    LINFO1 = MakeLabel(QString(), this, "LINFO1");
    LINFO1->setStyleSheet(QStringLiteral("color: #6b7780;"));
    BtnExport1 = MakeButton("BtnExport1", QStringLiteral("导出"), this);
    BtnFV = MakeButton("BtnFV", QStringLiteral("加收藏"), this);
    BtnDEL = MakeButton("BtnDEL", QStringLiteral("删除"), this);
    // Fills GroupBoxCHG, CCHGTO and BtnCHG in one call through transferBox's reference parameters.
    GroupBoxCHG = transferBox("GroupBoxCHG", CCHGTO, "CCHGTO", BtnCHG, "BtnCHG", this);

    auto *bars = new QWidget(this);
    auto *l = new QVBoxLayout(bars);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // First row: the layout buttons, then the search, user and department filters and the query
    // button. The stretch follows, so the totals label and the info label sit against the right
    // edge.
    l->addWidget(toolbar(bars, {Btn1, Btn2, MakeLabel(QStringLiteral("搜索"), this), EF,
                                MakeLabel(QStringLiteral("用户"), this), EUSER, MakeLabel(QStringLiteral("部门"), this),
                                EORG, BtnS1, nullptr, LT, LINFO1}));
    // The second row ends with the stretch, so the export, favourite, delete and transfer controls
    // stay packed on the left.
    l->addWidget(toolbar(bars, {BtnExport1, BtnFV, BtnDEL, GroupBoxCHG, nullptr}));
    return bars;
}

// Tab1 is the grouped view: a tree on the left and, on the right, the toolbar above a list and
// detail split. It is added to Page1 directly, not through addResultTab, because its body is not a
// single grid under one bar.
void TFrameClientQ::buildTab1()
{
    Tab1 = new QWidget(Page1);
    Tab1->setObjectName(QStringLiteral("Tab1"));

    Tree1 = new QTreeWidget(Tab1);
    Tree1->setObjectName(QStringLiteral("Tree1"));
    Tree1->setHeaderHidden(true);
    // With CustomContextMenu, a right click emits customContextMenuRequested instead of showing a
    // default menu. connectHandlers turns that signal into a popup of PopupTree.
    Tree1->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree1->setMinimumWidth(120);
    PopupTree = new QMenu(this);
    PopupTree->setObjectName(QStringLiteral("PopupTree"));
    NINIT = PopupTree->addAction(QStringLiteral("重新初始化"));
    NINIT->setObjectName(QStringLiteral("NINIT"));

    View1 = MakeGridView("View1", this);
    View1->SetDataSet(CDS1);
    View1->SetMultiSelect(true);
    View1->SetFooterVisible(true);
    // The client columns are added with "总数 #" as their footer text.
    AddClientColumns(View1, QStringLiteral("总数 #"));
    // Must run before MakeListDetailSplitter below, because it is what assigns PanelB. Without it,
    // the splitter would be given whatever PanelB held before.
    buildDetailPages();

    cxSplitter1 = MakeListDetailSplitter("cxSplitter1", View1, PanelB, this);

    auto *right = new QWidget(this);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    rl->addWidget(buildTab1Toolbar());
    rl->addWidget(cxSplitter1, 1);

    // The tree has stretch 0 and the right side has stretch 1, so widening the tab only widens the
    // list. Children cannot be collapsed, so the tree never vanishes by dragging; its minimum
    // width of 120 pixels also holds.
    Splitter1 = new QSplitter(Qt::Horizontal, Tab1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Tree1);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    auto *l = new QVBoxLayout(Tab1);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Splitter1);
    Page1->addTab(Tab1, QStringLiteral("分组查询"));
}

void TFrameClientQ::buildDetailPages()
{
    // PageControl1 is passed as the last argument, and every AddGridPage call below uses it, so
    // this call has to come first.
    PanelB = MakeTabPanel("PanelB", "PageControl1", this, PageControl1);

    View12 = MakeDetailView("View12", CDS12, this);
    // Of the detail grids, only the contact grid allows several rows to be selected.
    View12->SetMultiSelect(true);
    AddContactColumns(View12);
    // Each AddGridPage call appends one page, so the pages appear in the order of these calls.
    TabSheet1 = AddGridPage(PageControl1, "TabSheet1", QStringLiteral("联系人"), View12);

    View13 = MakeDetailView("View13", CDS13, this);
    AddFollowUpColumns(View13);
    TabSheet2 = AddGridPage(PageControl1, "TabSheet2", QStringLiteral("跟进记录"), View13);

    View14 = MakeDetailView("View14", CDS14, this);
    AddSaleColumns(View14);
    TabSheet3 = AddGridPage(PageControl1, "TabSheet3", QStringLiteral("成单记录"), View14);

    // Shares and transfers are only read here.
    View15 = MakeDetailView("View15", CDS15, this);
    // Besides hiding the footer, the share grid also turns off inserting and deleting and hides
    // the editing buttons, the same set that resultView hides.
    View15->SetFooterVisible(false);
    View15->SetInserting(false);
    View15->SetDeleting(false);
    for (TNavigateBtn b : {nbInsert, nbDelete, nbEdit, nbPost, nbCancel})
        View15->Navigator()->SetButtonVisible(b, false);
    // The users the client is shared with: SUNAME (UNAME and OrgName of vClientShare are the
    // owner's, as "共享检索" shows them).
    AddGridColumn(View15, "SUNAME", QStringLiteral("姓名"), 120);
    TabSheet4 = AddGridPage(PageControl1, "TabSheet4", QStringLiteral("客户共享"), View15);

    View16 = MakeDetailView("View16", CDS16, this);
    // The transfer grid only hides its footer. Its other grid settings are left as MakeDetailView
    // sets them.
    View16->SetFooterVisible(false);
    AddTransferColumns(View16);
    Tab6 = AddGridPage(PageControl1, "Tab6", QStringLiteral("转移记录"), View16);
}

// ---- 客户检索 ---------------------------------------------------------------------------

QWidget *TFrameClientQ::buildSearchForm()
{
    // Lays out the search filters as label and field pairs on a grid of four rows and ten columns.
    // The object name is PanelSearch.
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("PanelSearch"));
    auto *g = new QGridLayout(form);
    g->setContentsMargins(8, 6, 8, 2);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(5);

    EClientName = makeEdit("EClientName", form);
    CUNAME = MakeComboBox("CUNAME", form, 130);
    COrgName = MakeComboBox("COrgName", form, 130);
    CProvince = MakeComboBox("CProvince", form, 110);
    CCity = MakeComboBox("CCity", form, 110);
    ESNAME = makeEdit("ESNAME", form);
    ELINK = makeEdit("ELINK", form);
    EsMemo = makeEdit("EsMemo", form);
    CsLevel = MakeComboBox("CsLevel", form, 110);
    CsType = MakeComboBox("CsType", form, 110);
    CconsultType = MakeComboBox("CconsultType", form, 130);
    CTrade = MakeComboBox("CTrade", form, 130);
    CCST1 = MakeComboBox("CCST1", form, 110);
    ECST1 = makeEdit("ECST1", form, 110);
    CCST2 = MakeComboBox("CCST2", form, 110);
    ECST2 = makeEdit("ECST2", form, 110);
    Date1 = makeDate("Date1", form);
    Date2 = makeDate("Date2", form);

    // Each cell holds a label, a field, and an optional second field shown beside the first. A
    // null field marks an empty cell.
    const struct {
        const char *label;
        QWidget *field;
        QWidget *second;
    } cells[4][5] = {
        {{"客户名称", EClientName, nullptr}, {"所属用户", CUNAME, nullptr}, {"所属部门", COrgName, nullptr},
         {"省份", CProvince, nullptr}, {"城市", CCity, nullptr}},
        {{"联系人", ESNAME, nullptr}, {"电话QQ", ELINK, nullptr}, {"联系人备注", EsMemo, nullptr},
         {"客户等级", CsLevel, nullptr}, {"客户类型", CsType, nullptr}},
        {{"咨询方式", CconsultType, nullptr}, {"客户行业", CTrade, nullptr}, {"客户字段", CCST1, ECST1},
         {"联系人字段", CCST2, ECST2}, {nullptr, nullptr, nullptr}},
        {{"日期", Date1, nullptr}, {"到", Date2, nullptr}, {nullptr, nullptr, nullptr},
         {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            const auto &cell = cells[r][c];
            // Empty cells are skipped and leave gaps. The gap on row 3 from column 4 onward is
            // filled later by RadioGroup1.
            if (!cell.field)
                continue;
            // Cell (r, c) puts its label in grid column 2c and its field in 2c+1. For example,
            // cells[2][2] "客户字段" puts its label at row 2, column 4, and the CCST1 and ECST1 pair
            // at column 5.
            auto *label = MakeLabel(QString::fromUtf8(cell.label), form);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            g->addWidget(label, r, 2 * c);
            // When a cell has two fields, both go into one zero-margin row with equal stretch, so
            // they split the cell's width evenly.
            if (cell.second) {
                auto *pair = new QWidget(form);
                auto *pl = new QHBoxLayout(pair);
                pl->setContentsMargins(0, 0, 0, 0);
                pl->setSpacing(4);
                pl->addWidget(cell.field, 1);
                pl->addWidget(cell.second, 1);
                g->addWidget(pair, r, 2 * c + 1);
            } else {
                g->addWidget(cell.field, r, 2 * c + 1);
            }
        }

    // The box is flat and its style sheet removes the border, margin and padding, so the radio
    // buttons line up with the fields around them.
    RadioGroup1 = new QGroupBox(form);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setFlat(true);
    RadioGroup1->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin: 0; padding: 0; }"));
    // The group makes the four radio buttons mutually exclusive. Their ids 0 to 3 follow the
    // caption order, so id 0 is 登记 and id 3 is 联系人生日.
    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    auto *rl = new QHBoxLayout(RadioGroup1);
    rl->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const char *caption : {"登记", "最后联系", "下次联系", "联系人生日"}) {
        auto *b = new QRadioButton(QString::fromUtf8(caption), RadioGroup1);
        b->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        RadioGroup1Items->addButton(b, i++);
        rl->addWidget(b);
    }
    rl->addStretch(1);
    // Called only after all four buttons are in the group, so index 0 refers to a button that
    // already exists.
    SetRadioGroup1ItemIndex(0);
    // Placed at row 3, column 4, spanning one row and six columns (4 to 9), right after the Date2
    // field at column 3.
    g->addWidget(RadioGroup1, 3, 4, 1, 6);
    // Only the field columns 1, 3, 5, 7 and 9 stretch, so the labels keep their natural width and
    // the extra width goes to the inputs.
    for (int c = 1; c < 10; c += 2)
        g->setColumnStretch(c, 1);
    return form;
}

// Builds the 客户检索 tab: the search form and a toolbar above one contact grid bound to CDS2.
void TFrameClientQ::buildTab2()
{
    BtnS2 = MakeButton("BtnS2", QStringLiteral("查询数据"), this);
    BtnCST = MakeButton("BtnCST", QStringLiteral("自定义"), this);
    CheckBox1 = new QCheckBox(QStringLiteral("只保留一个联系人"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    BtnSendSMS = MakeButton("BtnSendSMS", QStringLiteral("发送短信"), this);
    Button1 = MakeButton("Button1", QStringLiteral("加收藏"), this);
    Btn12 = MakeButton("Btn12", QStringLiteral("保存布局"), this);
    Btn22 = MakeButton("Btn22", QStringLiteral("恢复布局"), this);
    BtnExport2 = MakeButton("BtnExport2", QStringLiteral("导出"), this);
    GroupBoxCHG2 = transferBox("GroupBoxCHG2", CCHGTO2, "CCHGTO2", BtnCHG2, "BtnCHG2", this);
    // The label starts by showing zero clients and zero contacts until a query runs.
    LT2 = MakeLabel(QStringLiteral("总计 客户:0,联系人:0"), this, "LT2");
    LINFO2 = MakeLabel(QString(), this, "LINFO2");
    LINFO2->setStyleSheet(QStringLiteral("color: #6b7780;"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("保存到公共个人自定义"));
    N2 = PopupMenu1->addAction(QStringLiteral("保存到个人自定义"));
    N3 = PopupMenu1->addAction(QStringLiteral("管理自定义"));
    // addSeparator also returns a QAction, so N4 is a separator entry, named like the three real
    // entries in the loop below.
    N4 = PopupMenu1->addSeparator();
    for (auto [a, name] : {std::pair{N1, "N1"}, {N2, "N2"}, {N3, "N3"}, {N4, "N4"}})
        a->setObjectName(QString::fromLatin1(name));

    auto *top = new QWidget(this);
    auto *tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    // The form and the toolbar are stacked into one widget, which addResultTab then treats as the
    // tab's bar.
    tl->addWidget(buildSearchForm());
    tl->addWidget(toolbar(top, {BtnS2, BtnCST, CheckBox1, BtnSendSMS, Button1, Btn12, Btn22, BtnExport2,
                                GroupBoxCHG2, nullptr, LT2, LINFO2}));

    View2 = resultView("View2", CDS2, this);
    addContactRowColumns(View2);
    Tab2 = addResultTab("Tab2", QStringLiteral("客户检索"), top, View2);
}

// ---- 跟进信息, 成单信息, 共享检索, 收藏客户 -------------------------------------------------------

void TFrameClientQ::buildListTabs()
{
    // Makes a plain label, reading the text as UTF-8, owned by the frame until toolbar reparents
    // it.
    auto label = [this](const char *text) { return MakeLabel(QString::fromUtf8(text), this); };

    CUSER3 = MakeComboBox("CUSER3", this, 150);
    DATE3_1 = makeDate("DATE3_1", this);
    DATE3_2 = makeDate("DATE3_2", this);
    EGPEOPLE3 = makeEdit("EGPEOPLE3", this, 100);
    BtnS3 = MakeButton("BtnS3", QStringLiteral("查询"), this);
    Btn13 = MakeButton("Btn13", QStringLiteral("保存布局"), this);
    Btn23 = MakeButton("Btn23", QStringLiteral("恢复布局"), this);
    BtnExport3 = MakeButton("BtnExport3", QStringLiteral("导出"), this);
    View3 = resultView("View3", CDS3, this);
    // The first column carries the row count in the footer.
    AddGridColumn(View3, "GPEOPLE", QStringLiteral("跟进人"), 80)
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    AddGridColumn(View3, "UNAME", QStringLiteral("所属用户"), 80);
    AddGridColumn(View3, "OrgName", QStringLiteral("所属部门"), 90);
    AddGridColumn(View3, "ClientName", QStringLiteral("客户名称"), 200);
    AddGridColumn(View3, "sTitle", QStringLiteral("跟进方式"), 80);
    AddGridColumn(View3, "sConent", QStringLiteral("跟进内容"), 300);
    AddGridColumn(View3, "sTime", QStringLiteral("跟进时间"), 140);
    AddGridColumn(View3, "People", QStringLiteral("联系人"), 80);
    AddGridColumn(View3, "sMemo", QStringLiteral("备注"), 200);
    // Like the other list tabs, this toolbar ends with the stretch, so every control stays on the
    // left.
    Tab3 = addResultTab("Tab3", QStringLiteral("跟进信息"),
                        toolbar(this, {label("所属用户"), CUSER3, label("跟进时间"), DATE3_1, label("到"), DATE3_2,
                                       label("跟进人"), EGPEOPLE3, BtnS3, Btn13, Btn23, BtnExport3, nullptr}),
                        View3);

    CUSER4 = MakeComboBox("CUSER4", this, 150);
    Date4_1 = makeDate("Date4_1", this);
    Date4_2 = makeDate("Date4_2", this);
    E4GPEOPLE = makeEdit("E4GPEOPLE", this, 100);
    BtnS4 = MakeButton("BtnS4", QStringLiteral("查询"), this);
    Btn14 = MakeButton("Btn14", QStringLiteral("保存布局"), this);
    Btn24 = MakeButton("Btn24", QStringLiteral("恢复布局"), this);
    BtnExport4 = MakeButton("BtnExport4", QStringLiteral("导出"), this);
    View4 = resultView("View4", CDS4, this);
    AddGridColumn(View4, "GPEOPLE", QStringLiteral("成单人"), 80)
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    AddGridColumn(View4, "UNAME", QStringLiteral("所属用户"), 80);
    AddGridColumn(View4, "OrgName", QStringLiteral("所属部门"), 90);
    AddGridColumn(View4, "ClientName", QStringLiteral("客户名称"), 200);
    AddGridColumn(View4, "SaleType", QStringLiteral("咨询方式"), 90);
    AddGridColumn(View4, "sDate", QStringLiteral("成单日期"), 100);
    // Both money columns are summed in the footer. The formats here are "#", while the conversion
    // grids use "0.00".
    AddGridColumn(View4, "sMoney", QStringLiteral("成单金额"), 100)->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("#"));
    // The flag columns show a check box editor instead of the raw value.
    AddGridColumn(View4, "IsKP", QStringLiteral("是否开票"), 70)->SetEditor(TEditorKind::CheckBox);
    AddGridColumn(View4, "sMoney1", QStringLiteral("税后金额"), 100)->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("#"));
    AddGridColumn(View4, "IsZSale", QStringLiteral("是否转售后"), 80)->SetEditor(TEditorKind::CheckBox);
    AddGridColumn(View4, "sMemo", QStringLiteral("备注"), 200);
    AddGridColumn(View4, "sType", QStringLiteral("客户类型"), 90);
    AddGridColumn(View4, "sLevel", QStringLiteral("客户等级"), 90);
    Tab4 = addResultTab("Tab4", QStringLiteral("成单信息"),
                        toolbar(this, {label("所属用户"), CUSER4, label("成单日期"), Date4_1, label("到"), Date4_2,
                                       label("成单人"), E4GPEOPLE, BtnS4, Btn14, Btn24, BtnExport4, nullptr}),
                        View4);

    CUSER5_1 = MakeComboBox("CUSER5_1", this, 150);
    CUSER5_2 = MakeComboBox("CUSER5_2", this, 150);
    BtnS5 = MakeButton("BtnS5", QStringLiteral("查询"), this);
    Btn15 = MakeButton("Btn15", QStringLiteral("保存布局"), this);
    Btn25 = MakeButton("Btn25", QStringLiteral("恢复布局"), this);
    BtnExport5 = MakeButton("BtnExport5", QStringLiteral("导出"), this);
    View5 = resultView("View5", CDS5, this);
    AddGridColumn(View5, "OrgName", QStringLiteral("所属部门"), 90);
    AddGridColumn(View5, "UNAME", QStringLiteral("所属用户"), 90);
    AddGridColumn(View5, "SUNAME", QStringLiteral("共享用户"), 90);
    AddGridColumn(View5, "ClientName", QStringLiteral("客户名称"), 240)
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    Tab5 = addResultTab("Tab5", QStringLiteral("共享检索"),
                        toolbar(this, {label("所属用户"), CUSER5_1, label("共享用户"), CUSER5_2, BtnS5, Btn15, Btn25,
                                       BtnExport5, nullptr}),
                        View5);

    // A plain line edit, not an editable combo box like EF, so there is no list of earlier
    // searches. It carries the same placeholder and tooltip hint.
    EF6 = makeEdit("EF6", this, 180);
    EF6->setPlaceholderText(QStringLiteral("姓名/手机/ 拼音首字母"));
    EF6->setToolTip(EF6->placeholderText());
    CUSER6 = MakeComboBox("CUSER6", this, 150);
    BtnS6 = MakeButton("BtnS6", QStringLiteral("查询"), this);
    Btn6DEL = MakeButton("Btn6DEL", QStringLiteral("移除所选"), this);
    BtnSendSMS6 = MakeButton("BtnSendSMS6", QStringLiteral("发送短信"), this);
    Btn16 = MakeButton("Btn16", QStringLiteral("保存布局"), this);
    Btn26 = MakeButton("Btn26", QStringLiteral("恢复布局"), this);
    BtnExport6 = MakeButton("BtnExport6", QStringLiteral("导出"), this);
    View6 = resultView("View6", CDS6, this);
    addContactRowColumns(View6);
    TabFav = addResultTab("TabFav", QStringLiteral("收藏客户"),
                          toolbar(this, {label("搜索"), EF6, label("所属用户"), CUSER6, BtnS6, Btn6DEL, BtnSendSMS6,
                                         Btn16, Btn26, BtnExport6, nullptr}),
                          View6);
}

// ---- 客户转化率 -------------------------------------------------------------------------

void TFrameClientQ::buildConversionTab()
{
    DATE7_1 = makeDate("DATE7_1", this);
    DATE7_2 = makeDate("DATE7_2", this);
    BtnS7 = MakeButton("BtnS7", QStringLiteral("查询"), this);
    BtnExport7 = MakeButton("BtnExport7", QStringLiteral("导出"), this);
    // The label shows the formula that the conversion rate column is meant to follow.
    LZHL = MakeLabel(QStringLiteral("客户转化率=正式客户/(跟进中+试用客户+待收款客户)*100"), this, "LZHL");
    LZHL->setStyleSheet(QStringLiteral("color: #33506b; font-weight: bold;"));

    // Builds one statistics grid. Its navigator and group-by box are hidden and it cannot insert
    // or delete rows. Unlike resultView, it keeps single selection. The columns are the grouping
    // field, the rate zhl, and the NoGetMoney sum formatted as "0.00".
    auto stats = [this](const char *name, TClientDataSet *ds, const char *field, const QString &caption) {
        TGridView *v = MakeGridView(name, this);
        v->SetDataSet(ds);
        v->SetNavigatorVisible(false);
        v->SetFooterVisible(true);
        v->SetGroupByBoxVisible(false);
        v->SetInserting(false);
        v->SetDeleting(false);
        AddGridColumn(v, field, caption, 180);
        AddGridColumn(v, "zhl", QStringLiteral("转化率(%)"), 100);
        AddGridColumn(v, "NoGetMoney", QStringLiteral("待收款"), 120)
            ->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("0.00"));
        return v;
    };
    // The department figures come from CDS7, grouped by OrgName. The user figures come from CDS8,
    // grouped by UName.
    cxGridDBTableView1 = stats("cxGridDBTableView1", CDS7, "OrgName", QStringLiteral("部门名称"));
    cxGridDBTableView2 = stats("cxGridDBTableView2", CDS8, "UName", QStringLiteral("用户名称"));
    auto *grids = new QSplitter(Qt::Vertical, this);
    grids->setObjectName(QStringLiteral("SplitterZHLGrids"));
    grids->setChildrenCollapsible(false);
    grids->addWidget(cxGridDBTableView1);
    grids->addWidget(cxGridDBTableView2);

    ChartZHL = new TConversionChart(this);
    ChartZHL->setObjectName(QStringLiteral("ChartZHL"));
    SplitterZHL = new QSplitter(Qt::Horizontal, this);
    SplitterZHL->setObjectName(QStringLiteral("SplitterZHL"));
    SplitterZHL->setChildrenCollapsible(false);
    SplitterZHL->addWidget(grids);
    SplitterZHL->addWidget(ChartZHL);
    // With stretch factors 1 and 2, extra width is shared about one to two. For example, 300 extra
    // pixels give about 100 to the grids and 200 to the chart.
    SplitterZHL->setStretchFactor(0, 1);
    SplitterZHL->setStretchFactor(1, 2);

    // The stretch comes before LZHL, so the date range and buttons sit on the left and the formula
    // label on the right.
    ClientZHL = addResultTab("ClientZHL", QStringLiteral("客户转化率"),
                             toolbar(this, {MakeLabel(QStringLiteral("登记日期"), this), DATE7_1,
                                            MakeLabel(QStringLiteral("到"), this), DATE7_2, BtnS7, BtnExport7,
                                            nullptr, LZHL}),
                             SplitterZHL);
}

// ---- wiring -----------------------------------------------------------------------------

void TFrameClientQ::connectHandlers()
{
    // Clicking or activating a tree item runs the same handler. The lambdas take no parameters, so
    // the item and column that the signal sends are not used.
    connect(Tree1, &QTreeWidget::itemClicked, this, Slot([this] { Tree1Click(); }));
    connect(Tree1, &QTreeWidget::itemActivated, this, Slot([this] { Tree1Click(); }));
    // For a scroll area such as QTreeWidget, the request position is in viewport coordinates, so
    // it is mapped from the viewport, not the tree, before the menu opens.
    connect(Tree1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupTree->popup(Tree1->viewport()->mapToGlobal(p)); });
    connect(NINIT, &QAction::triggered, this, Slot([this] { NINITClick(); }));

    // Maps each query button to its handler, so one loop can wire all seven.
    const std::pair<QPushButton *, void (TFrameClientQ::*)()> queries[] = {
        {BtnS1, &TFrameClientQ::BtnS1Click}, {BtnS2, &TFrameClientQ::BtnS2Click},
        {BtnS3, &TFrameClientQ::BtnS3Click}, {BtnS4, &TFrameClientQ::BtnS4Click},
        {BtnS5, &TFrameClientQ::BtnS5Click}, {BtnS6, &TFrameClientQ::BtnS6Click},
        {BtnS7, &TFrameClientQ::BtnS7Click}};
    for (auto [button, handler] : queries)
        connect(button, &QPushButton::clicked, this, Slot([this, handler = handler] { (this->*handler)(); }));
    // Pressing Enter in the search box runs the same query as BtnS1. The signal comes from the
    // combo box's line edit, which exists because EF was made editable.
    connect(EF->lineEdit(), &QLineEdit::returnPressed, this, Slot([this] { BtnS1Click(); }));
    connect(EF6, &QLineEdit::returnPressed, this, Slot([this] { BtnS6Click(); }));
    connect(CheckBox1, &QCheckBox::clicked, this, Slot([this] { CheckBox1Click(); }));

    // The six 保存布局 buttons share one handler, which receives the clicked button and so can tell
    // which tab's grid to act on.
    for (QPushButton *b : {Btn1, Btn12, Btn13, Btn14, Btn15, Btn16})
        connect(b, &QPushButton::clicked, this, Slot([this, b] { Btn1Click(b); }));
    // The six 恢复布局 buttons follow the same pattern as the save buttons.
    for (QPushButton *b : {Btn2, Btn22, Btn23, Btn24, Btn25, Btn26})
        connect(b, &QPushButton::clicked, this, Slot([this, b] { Btn2Click(b); }));
    // All seven export buttons share one handler, which receives the clicked button.
    for (QPushButton *b : {BtnExport1, BtnExport2, BtnExport3, BtnExport4, BtnExport5, BtnExport6, BtnExport7})
        connect(b, &QPushButton::clicked, this, Slot([this, b] { BtnExport1Click(b); }));
    for (QPushButton *b : {BtnSendSMS, BtnSendSMS6})
        connect(b, &QPushButton::clicked, this, Slot([this, b] { BtnSendSMSClick(b); }));

    connect(View1, &TGridView::DblClick, this, Slot([this] { View1DblClick(); }));
    // Both a selection change and a move of the focused record run the same handler.
    connect(View1, &TGridView::SelectionChanged, this, Slot([this] { View1SelectionChanged(); }));
    connect(View1, &TGridView::FocusedRecordChanged, this, Slot([this] { View1SelectionChanged(); }));
    // Each result grid is paired with its dataset, so one handler, DBLVIEW, serves five tabs.
    const std::pair<TGridView *, TClientDataSet *> results[] = {
        {View2, CDS2}, {View3, CDS3}, {View4, CDS4}, {View5, CDS5}, {View6, CDS6}};
    for (auto [view, ds] : results)
        connect(view, &TGridView::DblClick, this, Slot([this, ds = ds] { DBLVIEW(ds); }));
    connect(View12, &TGridView::DblClick, this, Slot([this] { View12DblClick(); }));
    connect(View13, &TGridView::DblClick, this, Slot([this] { View13DblClick(); }));
    connect(View14, &TGridView::DblClick, this, Slot([this] { View14DblClick(); }));

    connect(BtnCHG, &QPushButton::clicked, this, Slot([this] { BtnCHGClick(); }));
    connect(BtnCHG2, &QPushButton::clicked, this, Slot([this] { BtnCHG2Click(); }));
    // The two 加收藏 buttons share one handler, which receives the button that was pressed.
    for (QPushButton *b : {BtnFV, Button1})
        connect(b, &QPushButton::clicked, this, Slot([this, b] { BtnFVClick(b); }));
    connect(Btn6DEL, &QPushButton::clicked, this, Slot([this] { Btn6DELClick(); }));
    connect(BtnDEL, &QPushButton::clicked, this, Slot([this] { BtnDELClick(); }));

    // "自定义": a mouse button released over it (any button) or the keyboard's click.
    BtnCST->installEventFilter(this);
    connect(BtnCST, &QPushButton::clicked, this, Slot([this] { BtnCSTMouseUp(); }));
    // The two save entries of PopupMenu1 share N1Click, which receives the triggered action.
    for (QAction *n : {N1, N2})
        connect(n, &QAction::triggered, this, Slot([this, n] { N1Click(n); }));
    connect(N3, &QAction::triggered, this, Slot([this] { N3Click(); }));
}
