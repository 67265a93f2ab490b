// The page "组别部门" (roles, search roles, departments) and the page "查询组设置": which users
// are members of each search role.

#include "UnitFrameSET.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "RefList.h"
#include "data/ClientDataSet.h"
#include "data/ControlsGuard.h"
#include "data/UnitDM.h"
#include "data/UnitTool.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

namespace {

// A single-field list: the INSERT and the UPDATE both name only that field, with one empty-value
// message and one duplicate message for every name list.
TRefList nameList(const char *table, const char *field)
{
    const QString f = QString::fromLatin1(field);
    return {QString::fromLatin1(table), {f}, {f}, {QStringLiteral("请输入名称")},
            QStringLiteral("操作失败,名称不能重复")};
}

} // namespace

void TFrameSET::buildTab1()
{
    // Each list shows the server's ID as a read-only first column; only the name column is edited.
    auto addList = [this](const char *name, TClientDataSet *ds, const char *field,
                          const char *caption) {
        TGridView *view = makeGrid(Tab1, name, ds, GridKind::EditableList);
        view->AddColumn(QStringLiteral("ID"), QStringLiteral("ID"), 50)->SetReadOnly(true);
        view->AddColumn(QString::fromLatin1(field), QString::fromUtf8(caption), 200);
        return view;
    };
    ViewRole = addList("ViewRole", CDSROLE, "RoleName", "权限组名称");
    ViewSRole = addList("ViewSRole", CDSSRole, "SRoleName", "查询权限组名称");
    ViewOrg = addList("ViewOrg", CDSOrg, "OrgName", "部门名称");
    // Each bind reloads its own list after a new row, so the ID given by the server shows.
    BindRefList(CDSROLE, nameList("xRole", "RoleName"), [this] { initRole(); });
    BindRefList(CDSSRole, nameList("xSRole", "SRoleName"), [this] { initSRole(); });
    BindRefList(CDSOrg, nameList("xOrg", "OrgName"), [this] { initOrg(); });

    auto *page = new QHBoxLayout(Tab1);
    for (TGridView *v : {ViewRole, ViewSRole, ViewOrg})
        page->addWidget(v, 1);
}

void TFrameSET::initSRole()
{
    DoGetSql(QStringLiteral("SELECT * FROM xSRole Order By SRoleName"), CDSSRole);
}

void TFrameSET::initOrg()
{
    DoGetSql(QStringLiteral("SELECT * FROM xOrg Order By OrgName"), CDSOrg);
}

// ---- members of the search roles -----------------------------------------------------------

void TFrameSET::buildTabSRole()
{
    Grid3 = makeGrid(TabSRole, "Grid3", CDSSROLE1, GridKind::ReadOnly);
    Grid3->AddColumn(QStringLiteral("SRoleName"), QStringLiteral("名称"), 200);
    Grid3->setFixedWidth(240);

    // Only the tick column can be changed; the ticks stay on this desk until "保存".
    View1 = makeGrid(TabSRole, "View1", CDSSROLE2, GridKind::ReadOnly);
    // Only editing is switched back on, so rows still cannot be inserted or deleted, and every
    // column but IsUse is read-only.
    View1->SetEditing(true);
    for (auto [field, caption] : {std::pair{"OrgName", "部门"}, std::pair{"RoleName", "权限组"},
                                  std::pair{"UNAME", "姓名"}})
        View1->AddColumn(QString::fromLatin1(field), QString::fromUtf8(caption), 150)
            ->SetReadOnly(true);
    View1->AddColumn(QStringLiteral("IsUse"), QStringLiteral("启用"), 100)
        ->SetEditor(TEditorKind::CheckBox);

    BtnSRoleD = new QPushButton(QStringLiteral("保存"), TabSRole);
    BtnSRoleD->setObjectName(QStringLiteral("BtnSRoleD"));
    BtnSRoleD1 = new QPushButton(QStringLiteral("清除"), TabSRole);
    BtnSRoleD1->setObjectName(QStringLiteral("BtnSRoleD1"));
    for (QPushButton *b : {BtnSRoleD, BtnSRoleD1})
        connect(b, &QPushButton::clicked, this, Slot([this, b] { BtnSRoleDClick(b); }));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnSRoleD);
    buttons->addWidget(BtnSRoleD1);
    buttons->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addLayout(buttons);
    right->addWidget(View1, 1);
    auto *page = new QHBoxLayout(TabSRole);
    page->addWidget(Grid3);
    page->addLayout(right, 1);
}

void TFrameSET::initCDSSRole1(const QString &s)
{
    // The caller's move to the first row shows the members.
    loadMaster(CDSSROLE1, QStringLiteral("SELECT * FROM xSRole Order By SRoleName"),
               QStringLiteral("SRoleName"), s, [this] { CDSSRole1AfterScroll(); });
}

// The key is ignored: every user in vUserInfo is loaded, ordered by department, then name.
void TFrameSET::initCDSSRole2(const QString &)
{
    DoGetSql(QStringLiteral("SELECT * FROM vUserInfo Order By OrgName,UNAME"), CDSSROLE2);
}

void TFrameSET::CDSSRole1AfterScroll()
{
    // The tick column is the users' IsUse (enabled) until the members are shown in it; it
    // must never pass for a membership.
    QSet<QString> members;
    bool known = true;
    // With no search role current, members stays empty and known stays true, so every tick is
    // cleared and both buttons stay enabled.
    if (!IsDataSetEmpty(CDSSROLE1)) {
        DoGetSql(QStringLiteral("SELECT * FROM xSRoleD WHERE SRoleID=")
                     + CDSSROLE1->FieldByName(QStringLiteral("ID"))->AsString(),
                 CDS_xSRoleD);
        // Members that could not be read are not "no members": saving would drop them all.
        known = CDS_xSRoleD->Active();
        if (known)
            for (int r = 0; r < CDS_xSRoleD->rowCount(); ++r)
                members.insert(CDS_xSRoleD->displayText(r, CDS_xSRoleD->FieldIndex("UUID")));
    }
    BtnSRoleD->setEnabled(known);
    BtnSRoleD1->setEnabled(known);
    // If the user list did not load, the ticks are left untouched.
    if (!CDSSROLE2->Active())
        return;
    ControlsGuard controls{CDSSROLE2};
    TField *id = CDSSROLE2->FieldByName(QStringLiteral("ID"));
    TField *tick = CDSSROLE2->FieldByName(QStringLiteral("IsUse"));
    // Each user row is edited and posted on this desk alone; no request is sent until a button is
    // pressed.
    for (CDSSROLE2->First(); !CDSSROLE2->Eof(); CDSSROLE2->Next()) {
        CDSSROLE2->Edit();
        tick->SetAsInteger(members.contains(id->AsString()) ? 1 : 0);
        CDSSROLE2->Post();
    }
    // Returns the cursor to the top of the user list after the pass.
    CDSSROLE2->First();
}

void TFrameSET::BtnSRoleDClick(QPushButton *Sender)
{
    if (IsDataSetEmpty(CDSSROLE1))
        ShowMsg(QStringLiteral("请选择记录"), true);
    const QString s = CDSSROLE1->FieldByName(QStringLiteral("ID"))->AsString();
    // "清除" sends only this DELETE, which removes every member of the role; "保存" appends one INSERT
    // per ticked user. For role 5 with users 12 and 14 ticked, the request is DELETE xSRoleD WHERE
    // SRoleID=5, followed by INSERT xSRoleD(SRoleID,UUID) Values(5,12) and then Values(5,14).
    QString sql = QStringLiteral("DELETE xSRoleD WHERE SRoleID=") + s;
    if (Sender == BtnSRoleD && CDSSROLE2->Active()) {
        const int id = CDSSROLE2->FieldIndex(QStringLiteral("ID"));
        const int tick = CDSSROLE2->FieldIndex(QStringLiteral("IsUse"));
        for (int r = 0; r < CDSSROLE2->rowCount(); ++r)
            if (CDSSROLE2->displayText(r, tick) == QLatin1String("1"))
                sql += QStringLiteral(" INSERT xSRoleD(SRoleID,UUID) Values(") + s + u','
                       + CDSSROLE2->displayText(r, id) + u')';
    }
    // One request: the old members go only together with the arrival of the new ones.
    int result;
    {
        WaitGuard wait(this);
        result = DoExecSql(sql);
        // Members are reread whether the request succeeded or not, so the ticks show what the
        // server now holds.
        CDSSRole1AfterScroll();
    }
    ShowMsg(result >= 0 ? QStringLiteral("操作成功") : QStringLiteral("操作失败"));
}
