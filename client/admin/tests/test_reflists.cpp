// The reference lists of the settings frame: roles, search roles, departments and the
// dictionary (checks, insert, duplicate, update, delete), the members of a search role, and
// the captions of the custom fields.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "FrameSETTest.h"
#include "admin/UnitFrameSET.h"
#include "data/ClientDataSet.h"
#include "widgets/GridModel.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

namespace {

struct ListCase {
    const char *name;
    const char *page;
    const char *dataSet;
    const char *table;
    QStringList fields;
    QStringList emptyMessages; // one per field, in the order they are checked
    QStringList typed;         // what the user types into the fields of a new row
    QStringList stored;        // what the server then holds
    const char *duplicate;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefLists : public FrameSETTest, public ::testing::WithParamInterface<ListCase> {
protected:
    QStringList fieldsOf(TClientDataSet *ds) const
    {
        QStringList out;
        for (const QString &f : GetParam().fields)
            out << ds->FieldByName(f)->AsString();
        return out;
    }
    void type(TClientDataSet *ds, const QStringList &values) const
    {
        for (int i = 0; i < values.size(); ++i)
            ds->FieldByName(GetParam().fields[i])->SetAsString(values[i]);
    }
    QStringList storedRow(const QString &id)
    {
        return rows(QStringLiteral("SELECT %1 FROM %2 WHERE ID=%3")
                        .arg(GetParam().fields.join(u','), QString::fromLatin1(GetParam().table), id));
    }
};

TEST_P(RefLists, ChecksInsertsRefusesDuplicatesUpdatesAndDeletes)
{
    const ListCase &c = GetParam();
    open();
    page(c.page);
    TClientDataSet *ds = dataSet(c.dataSet);
    ASSERT_TRUE(ds->Active());
    const int before = ds->RecordCount();

    // Each empty value is refused with its message; the row stays in insert.
    ds->Append();
    for (int i = 0; i < c.fields.size(); ++i) {
        type(ds, c.typed.mid(0, i));
        post(ds);
        EXPECT_EQ(takeMessages(), QStringList({c.emptyMessages[i]})) << i;
        EXPECT_EQ(ds->State(), dsInsert);
    }

    // A new row is stored trimmed, without quotes, "<" and ">" turned; the list is loaded
    // again and the new row is current with its ID.
    type(ds, c.typed);
    post(ds);
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), before + 1);
    const QString id = ds->FieldByName(QStringLiteral("ID"))->AsString();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(fieldsOf(ds), c.stored);
    EXPECT_EQ(storedRow(id), QStringList({c.stored.join(u'|')}));

    // The same values again: refused, the row stays in insert with the input.
    ds->Append();
    type(ds, c.typed);
    post(ds);
    EXPECT_EQ(takeMessages(), QStringList({QString::fromUtf8(c.duplicate)}));
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(fieldsOf(ds), c.typed);
    ds->Cancel();

    // A change to the values of another row: refused, the row stays in edit.
    QStringList other = c.typed;
    other.last() = QStringLiteral("第二");
    ds->Append();
    type(ds, other);
    post(ds);
    ASSERT_TRUE(ds->Locate(QStringLiteral("ID"), id.toLongLong()));
    ds->Edit();
    type(ds, other);
    post(ds);
    EXPECT_EQ(takeMessages(), QStringList({QString::fromUtf8(c.duplicate)}));
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();

    // A change of the last field.
    ASSERT_TRUE(ds->Locate(QStringLiteral("ID"), id.toLongLong()));
    ds->Edit();
    ds->FieldByName(c.fields.last())->SetAsString(QStringLiteral(" 新名 "));
    post(ds);
    EXPECT_EQ(takeMessages(), QStringList());
    QStringList changed = c.stored;
    changed.last() = QStringLiteral("新名");
    EXPECT_EQ(fieldsOf(ds), changed);
    EXPECT_EQ(storedRow(id), QStringList({changed.join(u'|')}));

    // Deleted on the server and in the list.
    ASSERT_TRUE(ds->Locate(QStringLiteral("ID"), id.toLongLong()));
    RunGuarded([ds] { ds->Delete(); });
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_EQ(ds->RecordCount(), before + 1);
    EXPECT_EQ(storedRow(id), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefLists,
    ::testing::Values(
        ListCase{"Roles", "Tab1", "CDSROLE", "xRole", {"RoleName"}, {"请输入名称"},
                 {" 销售'组<A> "}, {"销售组《A》"}, "操作失败,名称不能重复"},
        ListCase{"SearchRoles", "Tab1", "CDSSRole", "xSRole", {"SRoleName"}, {"请输入名称"},
                 {"华东'区"}, {"华东区"}, "操作失败,名称不能重复"},
        ListCase{"Departments", "Tab1", "CDSOrg", "xOrg", {"OrgName"}, {"请输入名称"},
                 {"<市场部>"}, {"《市场部》"}, "操作失败,名称不能重复"},
        ListCase{"Dictionary", "TabCst", "CDSDict", "xDict", {"SN", "SV"},
                 {"请输入分类", "请输入值"}, {"客户等级", " 钻石'客户 "}, {"客户等级", "钻石客户"},
                 "操作失败,同一类别名称不能重复"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FrameSETTest, DeletingARoleOrDepartmentInUseIsRefused)
{
    const QString role = addRole(QStringLiteral("在用"), {});
    exec(QStringLiteral("INSERT xOrg(OrgName) Values('在用部门')"));
    const QString user = addUser(QStringLiteral("u1"), QStringLiteral("用户一"), role);
    exec(QStringLiteral("UPDATE UserInfo SET OrgID=(SELECT ID FROM xOrg WHERE OrgName='在用部门') "
                        "WHERE ID=")
         + user);
    open();
    for (auto [dsName, field, name] :
         {std::tuple{"CDSROLE", "RoleName", "在用"}, std::tuple{"CDSOrg", "OrgName", "在用部门"}}) {
        TClientDataSet *ds = dataSet(dsName);
        const int before = ds->RecordCount();
        ASSERT_TRUE(ds->Locate(QString::fromLatin1(field), QString::fromUtf8(name)));
        RunGuarded([ds] { ds->Delete(); });
        EXPECT_EQ(takeMessages(), QStringList({"操作失败"})) << dsName;
        EXPECT_EQ(ds->RecordCount(), before) << dsName;
        EXPECT_EQ(ds->FieldByName(QString::fromLatin1(field))->AsString(), QString::fromUtf8(name));
    }
}

// ---- members of a search role ----------------------------------------------------------------

class Members : public FrameSETTest {
protected:
    // Users whose tick is set, by name.
    QStringList tickedUsers() const
    {
        TClientDataSet *ds = dataSet("CDSSROLE2");
        QStringList out;
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->displayText(r, ds->FieldIndex("IsUse")) == QLatin1String("1"))
                out << ds->displayText(r, ds->FieldIndex("UNAME"));
        return out;
    }
    // Ticks or clears a user in the grid, as a click on the cell does.
    void setTick(const QString &user, bool on) const
    {
        TGridView *view = grid("View1");
        TClientDataSet *ds = dataSet("CDSSROLE2");
        int row = -1;
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->displayText(r, ds->FieldIndex("UNAME")) == user)
                row = r;
        ASSERT_GE(row, 0) << user.toStdString();
        const QModelIndex cell = view->Model()->index(view->Model()->displayRow(row),
                                                      view->ColumnCount() - 1);
        ASSERT_TRUE(view->Model()->setData(cell, on ? Qt::Checked : Qt::Unchecked,
                                           Qt::CheckStateRole));
    }
    QStringList members(const QString &searchRole)
    {
        return rows(QStringLiteral("SELECT u.UNAME FROM xSRoleD d JOIN UserInfo u ON u.ID=d.UUID "
                                   "JOIN xSRole s ON s.ID=d.SRoleID WHERE s.SRoleName='%1' "
                                   "Order By u.UNAME")
                        .arg(searchRole));
    }
    void current(const QString &searchRole) const
    {
        ASSERT_TRUE(dataSet("CDSSROLE1")->Locate(QStringLiteral("SRoleName"), searchRole));
    }
};

TEST_F(Members, TicksShowAndReplaceTheStoredMembers)
{
    addUser(QStringLiteral("u1"), QStringLiteral("用户一"), QStringLiteral("0"));
    addUser(QStringLiteral("u2"), QStringLiteral("用户二"), QStringLiteral("0"));
    exec(QStringLiteral("INSERT xSRole(SRoleName) Values('华北') INSERT xSRole(SRoleName) Values('华东')"));
    exec(QStringLiteral("INSERT xSRoleD(SRoleID,UUID) SELECT s.ID,u.ID FROM xSRole s,UserInfo u "
                        "WHERE s.SRoleName='华东' AND u.ULOGIN='u2'"));
    open();
    page("TabSRole");
    // The users' own IsUse (all 1 here) never shows as a tick.
    current(QStringLiteral("华北"));
    EXPECT_EQ(tickedUsers(), QStringList());
    current(QStringLiteral("华东"));
    EXPECT_EQ(tickedUsers(), QStringList({"用户二"}));

    // "保存" replaces the members by the ticked users.
    setTick(QStringLiteral("用户一"), true);
    setTick(QStringLiteral("用户二"), false);
    click("BtnSRoleD");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_EQ(members(QStringLiteral("华东")), QStringList({"用户一"}));

    // Unsaved ticks go with a move to another search role.
    current(QStringLiteral("华北"));
    setTick(QStringLiteral("用户二"), true);
    current(QStringLiteral("华东"));
    EXPECT_EQ(tickedUsers(), QStringList({"用户一"}));
    current(QStringLiteral("华北"));
    EXPECT_EQ(tickedUsers(), QStringList());

    // "保存" with nothing ticked, and "清除", leave no members.
    click("BtnSRoleD");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_EQ(members(QStringLiteral("华北")), QStringList());
    current(QStringLiteral("华东"));
    click("BtnSRoleD1");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_EQ(members(QStringLiteral("华东")), QStringList());
    EXPECT_EQ(tickedUsers(), QStringList());
}

TEST_F(Members, WithoutSearchRolesNothingIsTickedAndSavingAsksForOne)
{
    addUser(QStringLiteral("u1"), QStringLiteral("用户一"), QStringLiteral("0"));
    open();
    page("TabSRole");
    EXPECT_EQ(tickedUsers(), QStringList());
    click("BtnSRoleD");
    EXPECT_EQ(takeMessages(), QStringList({"请选择记录"}));
}

// ---- custom field captions ------------------------------------------------------------------

class CustomFields : public FrameSETTest {
protected:
    QString storedField(int tid, const char *col)
    {
        const QStringList r = rows(
            QStringLiteral("SELECT Cap,IsUse FROM xCstFld WHERE TID=%1 AND Col='%2'").arg(tid).arg(col));
        return r.value(0);
    }
};

TEST_F(CustomFields, ListedInTextOrderAndChangedInPlace)
{
    open();
    page("TabCst");
    TClientDataSet *cst = dataSet("CDSCst");
    QStringList cols;
    for (int r = 0; r < cst->rowCount(); ++r)
        cols << cst->displayText(r, cst->FieldIndex("Col"));
    EXPECT_EQ(cols, QStringList({"FLD1", "FLD10", "FLD2", "FLD3", "FLD4", "FLD5", "FLD6", "FLD7",
                                 "FLD8", "FLD9"}));

    ASSERT_TRUE(cst->Locate(QStringLiteral("Col"), QStringLiteral("FLD3")));
    const QString before = storedField(1, "FLD3");
    // In use without a caption: refused, nothing sent.
    edit("EUpdCst")->setText(QStringLiteral("   "));
    box("CCstIsUse")->setChecked(true);
    click("BtnUpdCst");
    EXPECT_EQ(takeMessages(), QStringList({"请输入名称"}));
    EXPECT_EQ(storedField(1, "FLD3"), before);

    edit("EUpdCst")->setText(QStringLiteral(" 微信'<号> "));
    click("BtnUpdCst");
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_EQ(storedField(1, "FLD3"), QStringLiteral("微信《号》|1"));
    // The changed row stays current and its caption shows in the edit.
    EXPECT_EQ(cst->FieldByName(QStringLiteral("Col"))->AsString(), QStringLiteral("FLD3"));
    EXPECT_EQ(cst->FieldByName(QStringLiteral("IsUse"))->AsString(), QStringLiteral("是"));
    EXPECT_EQ(edit("EUpdCst")->text(), QStringLiteral("微信《号》"));

    // Out of use, a field may go without a caption.
    edit("EUpdCst")->clear();
    box("CCstIsUse")->setChecked(false);
    click("BtnUpdCst");
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_EQ(storedField(1, "FLD3"), QStringLiteral("|0"));
    EXPECT_EQ(cst->FieldByName(QStringLiteral("IsUse"))->AsString(), QStringLiteral("否"));
    EXPECT_FALSE(box("CCstIsUse")->isChecked());

    // The contact half changes the contact field only.
    const QString clientFld2 = storedField(1, "FLD2");
    ASSERT_TRUE(dataSet("CDSCst1")->Locate(QStringLiteral("Col"), QStringLiteral("FLD2")));
    edit("EUpdCst1")->setText(QStringLiteral("生日"));
    box("CCst1IsUse")->setChecked(true);
    click("BtnUpdCst1");
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_EQ(storedField(2, "FLD2"), QStringLiteral("生日|1"));
    EXPECT_EQ(storedField(1, "FLD2"), clientFld2);
}

} // namespace
