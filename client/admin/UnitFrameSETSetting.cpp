// The page "系统参数": the SMS account, the row limit of list queries, and moving clients to
// another user, either every client not contacted for some days or a hand-picked selection of
// one user's clients.

#include "UnitFrameSET.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

#include "data/ClientDataSet.h"
#include "data/ControlsGuard.h"
#include "data/SystemSettings.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/ComboItems.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

namespace {

// The lists carry an integer beside each text: -1 and 0 for their "-未设置-" and "-全部-"
// entries, otherwise the id of the department or user.
qlonglong valueOf(const QComboBox *list)
{
    // Reads the integer stored beside the current entry. With no current entry, currentData is an
    // invalid QVariant and this returns 0, the same as "-未设置-" in the user lists.
    return list->currentData().toLongLong();
}

void fillUsers(QComboBox *list)
{
    list->clear();
    // Index 0 carries 0, so valueOf reads 0 until a real user is chosen, and each refill leaves
    // index 0 selected.
    list->addItem(QStringLiteral("-未设置-"), qlonglong(0));
    AddDataSetItems(list, DM->CDSUSER, QStringLiteral("UNAME"));
    list->setCurrentIndex(0);
}

QString settingOf(const char *sn, const char *column)
{
    // Reads one column of the row whose SN equals sn. An inactive dataset, or a column the dataset
    // lacks, returns an empty string without attempting the lookup.
    const TClientDataSet &cds = DM->CDSSETTING;
    if (!cds.Active() || cds.FieldIndex(QString::fromLatin1(column)) < 0)
        return {};
    return cds.Lookup(QStringLiteral("SN"), QString::fromLatin1(sn), QString::fromLatin1(column))
        .toString();
}

// A whole number of at least 1 that the statements can carry (MAXREC ends up in TOP).
bool isPositiveCount(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // The text must pass IsValueOf and also parse within 1 to INT_MAX. For example, "500" passes,
    // while "0", "-3" and "2147483648" are refused.
    return IsValueOf(text, 1) && ok && n >= 1 && n <= std::numeric_limits<int>::max();
}

QLabel *label(const char *text, QWidget *buddy)
{
    // The label takes its buddy's parent, so it sits in the same container as its edit or list:
    // TabSETTING or the transfer group box. Each buddy must therefore exist before its label is
    // made.
    auto *l = new QLabel(QString::fromUtf8(text), buddy->parentWidget());
    l->setBuddy(buddy);
    return l;
}

} // namespace

void TFrameSET::buildTabSETTING()
{
    auto makeEdit = [](QWidget *parent, const char *name, int width) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setFixedWidth(width);
        return e;
    };
    auto makeList = [](QWidget *parent, const char *name) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(180);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    };
    auto makeButton = [](QWidget *parent, const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromUtf8(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };

    EWSULOGIN = makeEdit(TabSETTING, "EWSULOGIN", 200);
    EWSPASS = makeEdit(TabSETTING, "EWSPASS", 200);
    EWSPASS->setEchoMode(QLineEdit::Password);
    EMAXREC = makeEdit(TabSETTING, "EMAXREC", 200);
    BtnSETTING = makeButton(TabSETTING, "BtnSETTING", "保存");
    // Column 0 holds the captions, column 1 the edits and column 2 the save button. Column 3 takes
    // the spare width, which keeps the first three at fixed size; the two notes span columns 1 to
    // 3.
    auto *settings = new QGridLayout;
    settings->setHorizontalSpacing(8);
    settings->addWidget(label("短信账号", EWSULOGIN), 0, 0);
    settings->addWidget(EWSULOGIN, 0, 1);
    settings->addWidget(label("短信密码", EWSPASS), 1, 0);
    settings->addWidget(EWSPASS, 1, 1);
    settings->addWidget(label("最大查询", EMAXREC), 2, 0);
    settings->addWidget(EMAXREC, 2, 1);
    settings->addWidget(BtnSETTING, 2, 2);
    settings->addWidget(new QLabel(QStringLiteral("设置会在用户下次登录后生效"), TabSETTING), 3, 1,
                        1, 3);
    settings->addWidget(
        new QLabel(QStringLiteral("为减少网络压力，设置每次查询返回最多记录数(查客户除外，不限)"),
                   TabSETTING),
        4, 1, 1, 3);
    settings->setColumnStretch(3, 1);

    auto *transfer = new QGroupBox(QStringLiteral("客户转移"), TabSETTING);
    transfer->setObjectName(QStringLiteral("GroupBoxAct"));
    // Row one moves clients in bulk by days without contact (BtnAct). Row two moves the clients
    // picked in the grid, from EActUserID2's user to EActUserID1's user (Button2).
    EActOrg = makeList(transfer, "EActOrg");
    EActDay = makeEdit(transfer, "EActDay", 60);
    EActUserID = makeList(transfer, "EActUserID");
    BtnAct = makeButton(transfer, "BtnAct", "执行转移");
    EActUserID2 = makeList(transfer, "EActUserID2");
    EActUserID1 = makeList(transfer, "EActUserID1");
    Button2 = makeButton(transfer, "Button2", "执行转移");
    auto *row1 = new QHBoxLayout;
    row1->addWidget(label("部门", EActOrg));
    row1->addWidget(EActOrg);
    row1->addSpacing(12);
    row1->addWidget(label("客户不活动天数>=", EActDay));
    row1->addWidget(EActDay);
    row1->addSpacing(12);
    row1->addWidget(label("转到用户", EActUserID));
    row1->addWidget(EActUserID);
    row1->addWidget(BtnAct);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(label("选择用户", EActUserID2));
    row2->addWidget(EActUserID2);
    row2->addSpacing(12);
    row2->addWidget(label("转到用户", EActUserID1));
    row2->addWidget(EActUserID1);
    row2->addWidget(Button2);
    row2->addStretch(1);

    // The grid shows CDS, which EActUserID2Change fills with one user's clients. Multi-select lets
    // Button2Click move several rows in one statement.
    cxGridDBTableView1 = makeGrid(transfer, "cxGridDBTableView1", CDS, GridKind::ReadOnly);
    cxGridDBTableView1->SetMultiSelect(true);
    cxGridDBTableView1->SetFooterVisible(true);
    struct Col {
        const char *field, *caption;
        int width;
    };
    for (const Col &c : {Col{"OrgName", "所属部门", 90}, Col{"UNAME", "所属用户", 80},
                         Col{"ClientName", "客户名称", 200}, Col{"NoGetMoney", " 未收款", 80},
                         Col{"Province", "省份", 60}, Col{"City", "城市", 60},
                         Col{"INDATE", "登记日期", 140}, Col{"LDATE", "最后联系日期", 140},
                         Col{"NextDate", "下次联系日期", 110}, Col{"sLevel", "客户等级", 80},
                         Col{"sType", "客户类型", 80}, Col{"consultType", "咨询方式", 80},
                         Col{"Trade", "所属行业", 80}, Col{"ID", "ID", 50}})
        cxGridDBTableView1->AddColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption),
                                      c.width);
    // ID is kept as a column but hidden; Button2Click reads the ids from CDS.
    FindViewColumn(cxGridDBTableView1, QStringLiteral("ID"))->SetVisible(false);
    // The footer counts the listed clients and sums their unpaid amounts.
    FindViewColumn(cxGridDBTableView1, QStringLiteral("ClientName"))
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    FindViewColumn(cxGridDBTableView1, QStringLiteral("NoGetMoney"))
        ->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("0.00"));

    auto *box = new QVBoxLayout(transfer);
    box->addLayout(row1);
    box->addLayout(row2);
    box->addWidget(cxGridDBTableView1, 1);

    auto *page = new QVBoxLayout(TabSETTING);
    page->addLayout(settings);
    page->addSpacing(8);
    page->addWidget(transfer, 1);

    connect(BtnSETTING, &QPushButton::clicked, this, Slot([this] { BtnSETTINGClick(); }));
    connect(BtnAct, &QPushButton::clicked, this, Slot([this] { BtnActClick(); }));
    connect(Button2, &QPushButton::clicked, this, Slot([this] { Button2Click(); }));
    // Only a user's choice lists clients; filling and selecting in code does not.
    connect(EActUserID2, &QComboBox::activated, this, Slot([this] { EActUserID2Change(); }));
}

void TFrameSET::fillLists()
{
    EActOrg->clear();
    // "-未设置-" (-1) is refused by BtnActClick, while "-全部-" (0) leaves the department open. The
    // departments follow with their ids.
    EActOrg->addItem(QStringLiteral("-未设置-"), qlonglong(-1));
    EActOrg->addItem(QStringLiteral("-全部-"), qlonglong(0));
    AddDataSetItems(EActOrg, DM->CDSORG, QStringLiteral("OrgName"));
    EActOrg->setCurrentIndex(0);
    // All three user lists get the same entries in the same order, so a user found in EActUserID
    // is found in EActUserID1 as well.
    for (QComboBox *list : {EActUserID, EActUserID1, EActUserID2})
        fillUsers(list);
}

void TFrameSET::showSettings()
{
    // Text settings are read from column SV and numeric settings from column IV.
    EWSULOGIN->setText(settingOf("WSULOGIN", "SV"));
    EWSPASS->setText(settingOf("WSPASS", "SV"));
    EMAXREC->setText(settingOf("MAXREC", "IV"));
    EActDay->setText(settingOf("ActDay", "IV"));
    // The target of the last reassignment, when that user is still in the list.
    const qlonglong u = settingOf("ActUserID", "IV").toLongLong();
    // findData gives -1 for an id no longer listed and 0 for the "-未设置-" entry, for example when
    // the stored value is 0. Both cases select "-未设置-" in EActUserID and leave EActUserID1 as it
    // was.
    const int k = EActUserID->findData(u);
    if (k <= 0) {
        EActUserID->setCurrentIndex(0);
        return;
    }
    EActUserID->setCurrentIndex(k);
    EActUserID1->setCurrentIndex(EActUserID1->findData(u));
}

void TFrameSET::BtnSETTINGClick()
{
    for (QLineEdit *e : {EWSULOGIN, EWSPASS, EMAXREC})
        e->setText(e->text().trimmed());
    if (!isPositiveCount(EMAXREC->text()))
        ShowMsg(QStringLiteral("最大查询需为>0整数"), true);
    // The three updates go to the server as one batch. The row limit is written as the number it
    // parses to, not as the typed text.
    const QString sql =
        QStringLiteral("UPDATE xSetting SET SV=") + SqlStr(EWSULOGIN->text())
        + QStringLiteral(" WHERE SN='WSULOGIN' UPDATE xSetting SET SV=") + SqlStr(EWSPASS->text())
        + QStringLiteral(" WHERE SN='WSPASS' UPDATE xSetting SET IV=")
        + QString::number(EMAXREC->text().toLongLong()) + QStringLiteral(" WHERE SN='MAXREC'");
    int result;
    {
        WaitGuard wait(this);
        result = DoExecSql(sql);
        // This desk works with the new values at once; the others at their next login.
        if (result >= 0)
            LoadSystemSettings();
    }
    ShowMsg(result >= 0 ? QStringLiteral("操作成功") : QStringLiteral("操作失败"));
}

void TFrameSET::BtnActClick()
{
    EActDay->setText(EActDay->text().trimmed());
    bool ok = false;
    const qlonglong days = EActDay->text().toLongLong(&ok);
    // For example, "0", "-5" and "abc" are refused.
    if (!IsValueOf(EActDay->text(), 1) || !ok || days <= 0)
        ShowMsg(QStringLiteral("不活动天数需为>0整数"), true);
    const qlonglong u = valueOf(EActUserID);
    // 0 is the "-未设置-" entry.
    if (u == 0)
        ShowMsg(QStringLiteral("请选用户"), true);
    const qlonglong o = valueOf(EActOrg);
    // -1 is the "-未设置-" entry; "-全部-" (0) passes this check.
    if (o == -1)
        ShowMsg(QStringLiteral("请选部门"), true);
    if (ConfirmMsg(QStringLiteral("确定转移客户？")) != 1)
        return;

    // For example, with 30 days and user 7, every client whose LDATE is null or is at least 30
    // days before today moves to user 7. The OR stays in parentheses, so a department condition
    // appended next applies to both cases.
    const QString n = QString::number(days);
    const QString user = QString::number(u);
    // The choices are remembered together with the move they made.
    QString sql = QStringLiteral("UPDATE xSetting SET IV=") + n
                  + QStringLiteral(" WHERE SN='ActDay' UPDATE xSetting SET IV=") + user
                  + QStringLiteral(" WHERE SN='ActUserID' UPDATE Client SET UUID=") + user
                  + QStringLiteral(" WHERE (LDATE IS NULL OR DATEDIFF(DAY,LDATE,GetDate())>=") + n
                  + u')';
    // With a department id, only clients whose current user belongs to that department move;
    // "-全部-" adds no condition.
    if (o > 0)
        sql += QStringLiteral(" AND UUID IN (SELECT ID FROM UserInfo WHERE OrgID=")
               + QString::number(o) + u')';
    int result;
    {
        WaitGuard wait(this);
        result = DoExecSql(sql);
    }
    ShowMsg(result >= 0 ? QStringLiteral("操作成功") : QStringLiteral("操作失败"));
}

void TFrameSET::EActUserID2Change()
{
    WaitGuard wait(this);
    ControlsGuard controls{CDS};
    // Lists at most Global->MAXREC clients of the user in EActUserID2, newest id first. The
    // "-未设置-" entry queries user 0.
    DoGetSql(QStringLiteral("SELECT TOP ") + Global->MAXREC
                 + QStringLiteral(" * FROM vClient WHERE UUID='")
                 + QString::number(valueOf(EActUserID2)) + QStringLiteral("'  Order By ID DESC"),
             CDS);
    CDS->First();
}

void TFrameSET::Button2Click()
{
    const qlonglong t = valueOf(EActUserID1);
    // The target user is checked before the selection.
    if (t == 0)
        ShowMsg(QStringLiteral("请选用户"), true);
    const QList<int> rows = cxGridDBTableView1->SelectedRows();
    if (rows.isEmpty())
        ShowMsg(QStringLiteral("请选择客户"), true);
    // Every id between two commas, so that ",42," can never match 4 or 142.
    const int id = CDS->FieldIndex(QStringLiteral("ID"));
    QString ids = QStringLiteral(",");
    // For example, selected rows with ids 12 and 34 give ",12,34,".
    for (int r : rows)
        ids += CDS->displayText(r, id) + u',';
    // The confirmation names how many clients will move.
    if (ConfirmMsg(QStringLiteral("确定转移（%1）个客户？").arg(rows.size())) != 1)
        return;
    int result;
    {
        WaitGuard wait(this);
        // charindex finds ",<id>," in the list, so only the selected ids match.
        result = DoExecSql(QStringLiteral("UPDATE Client SET UUID=") + QString::number(t)
                           + QStringLiteral(" WHERE charindex(','+cast(id as varchar(10))+',','")
                           + ids + QStringLiteral("')>0"));
        // Reloading the source user's clients takes the moved rows out of the grid. The reload
        // runs whatever the result of the update.
        EActUserID2Change();
    }
    ShowMsg(result >= 0 ? QStringLiteral("操作成功") : QStringLiteral("操作失败"));
}
