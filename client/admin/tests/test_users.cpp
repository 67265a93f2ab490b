// User management against a real server: new users and their defaults, the names of
// department, role and search role turned into keys, refused posts and deletions, the search,
// the password reset, the rows a new user can not yet be changed in, the import button and
// passwords with angle brackets and quotes.
#include <QLineEdit>
#include <QPushButton>

#include "FrameTest.h"
#include "admin/UnitFrameUser.h"
#include "data/ClientDataSet.h"
#include "data/ImportRows.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmMain.h"
#include "testsupport/TextSheet.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

namespace {

class Users : public FrameTest {
protected:
    // The frame is destroyed first, before the base teardown runs.
    void TearDown() override
    {
        m_frame.reset();
        FrameTest::TearDown();
    }
    // Logs in as the administrator and opens the frame as its tab does.
    void open()
    {
        // A fatal failure here returns from open only; the calling test goes on.
        ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
        m_frame = std::make_unique<TFrameUser>();
        m_frame->resize(1200, 700);
        setRoot(m_frame.get());
        m_frame->Init();
        // Init itself loads the user list; the tests rely on it being open.
        ASSERT_TRUE(cds()->Active());
    }
    TClientDataSet *cds() const { return dataSet("CDS"); }
    void set(const char *field, const QString &value) const
    {
        cds()->FieldByName(QString::fromLatin1(field))->SetAsString(value);
    }
    QString field(const char *name) const
    {
        return cds()->FieldByName(QString::fromLatin1(name))->AsString();
    }
    // A new row typed into the grid and posted.
    void addInGrid(const QString &login, const QString &name,
                   const std::vector<std::pair<const char *, QString>> &more = {})
    {
        cds()->Append();
        set("ULOGIN", login);
        set("UNAME", name);
        for (const auto &[f, v] : more)
            set(f, v);
        post(cds());
    }
    bool select(const QString &login) const
    {
        // Moves the current row to that login; false when it is not listed.
        return cds()->Locate(QStringLiteral("ULOGIN"), login);
    }
    // The stored row, its columns joined with "|".
    QString stored(const QString &columns, const QString &login)
    {
        return rows(QStringLiteral("SELECT %1 FROM UserInfo WHERE ULOGIN='%2'").arg(columns, login))
            .value(0, QStringLiteral("<none>"));
    }
    QStringList logins() const
    {
        QStringList out;
        for (int r = 0; r < cds()->rowCount(); ++r)
            out << cds()->displayText(r, cds()->FieldIndex(QStringLiteral("ULOGIN")));
        return out;
    }

    std::unique_ptr<TFrameUser> m_frame;
};

TEST_F(Users, ListsNewestFirstWithTheColumnsOfTheGrid)
{
    addUser(QStringLiteral("first"), QStringLiteral("先来"), QStringLiteral("0"));
    addUser(QStringLiteral("second"), QStringLiteral("后到"), QStringLiteral("0"));
    open();
    // Newest first: the two added users come before admin.
    EXPECT_EQ(logins(), QStringList({"second", "first", "admin"}));
    // The first row is current after loading.
    EXPECT_EQ(cds()->RecNo(), 1);
    QStringList captions;
    for (TGridColumn *c : grid("View1")->ColumnsInVisualOrder())
        captions << c->Caption();
    EXPECT_EQ(captions, QStringList({"登陆名", "姓名", "性别", "职务", "生日", "入职日期", "电话",
                                     "手机", "离职日期", "管理员", "查全部", "查部门", "启用",
                                     "部门", "权限组", "查询组", "备注"}));
    // The footer counts every listed user: admin and the two added, 3.
    EXPECT_EQ(grid("View1")->FooterText(FindViewColumn(grid("View1"), QStringLiteral("UNAME"))),
              QStringLiteral("总数 3"));
}

TEST_F(Users, NewUserGetsTheDefaultsAndLogsInWithTheDefaultPassword)
{
    open();
    cds()->Append();
    // A new row starts enabled, with the administrator flag and both search flags off.
    EXPECT_EQ(QStringList({field("IsUse"), field("IsAdmin"), field("IsSearchAll"),
                           field("IsSearchOrg")}),
              QStringList({"1", "0", "0", "0"}));
    // The login name is stored trimmed: the login dialog looks it up trimmed.
    set("ULOGIN", QStringLiteral(" zz "));
    set("UNAME", QStringLiteral("新'人<1>"));
    set("Born", QStringLiteral("1990-05-06"));
    post(cds());
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_EQ(cds()->State(), dsBrowse);
    // Worked case: the name "新'人<1>" is stored as "新人《1》" (quote dropped, angle brackets turned).
    // InDate is left empty, and all three keys are 0 because no name was chosen.
    EXPECT_EQ(stored(QStringLiteral("UNAME,Born,InDate,IsUse,IsAdmin,IsSearchAll,IsSearchOrg,"
                                    "OrgID,RoleID,SRoleID"),
                     QStringLiteral("zz")),
              QStringLiteral("新人《1》|1990-05-06||1|0|0|0|0|0|0"));
    // The grid shows what was stored; the row has no ID until the list is loaded again.
    EXPECT_EQ(field("ULOGIN"), QStringLiteral("zz"));
    EXPECT_EQ(field("UNAME"), QStringLiteral("新人《1》"));
    // The ID comes from the server, and this row has not been reloaded yet.
    EXPECT_TRUE(cds()->FieldByName(QStringLiteral("ID"))->IsNull());

    // Until then it can be neither changed, deleted nor given a password.
    const int count = cds()->RecordCount();
    // RunGuarded lets the refused calls report through messages. Edit, Delete and the password
    // button each add the same message, three in all.
    RunGuarded([this] { cds()->Edit(); });
    EXPECT_EQ(cds()->State(), dsBrowse);
    RunGuarded([this] { cds()->Delete(); });
    EXPECT_EQ(cds()->RecordCount(), count);
    click("BtnPass");
    EXPECT_EQ(takeMessages(), QStringList({"新增数据不能编辑，请先刷新", "新增数据不能编辑，请先刷新",
                                           "新增数据不能编辑，请先刷新"}));
    // Button4 loads the list again, which gives the new row its ID.
    click("Button4");
    ASSERT_TRUE(select(QStringLiteral("zz")));
    EXPECT_FALSE(cds()->FieldByName(QStringLiteral("ID"))->IsNull());

    // The blanks and upper case still find "zz", and a new user has the default password.
    EXPECT_TRUE(login(QStringLiteral(" ZZ "), kDefaultUserPassword));
    EXPECT_EQ(Global->UNAME, QStringLiteral("新人《1》"));
}

TEST_F(Users, ChoicesOfNoneOrUnknownNamesStoreZero)
{
    exec(QStringLiteral("INSERT xOrg(OrgName) Values('销售部') INSERT xOrg(OrgName) Values('撤销部') "
                        "INSERT xRole(RoleName) Values('销售组') INSERT xSRole(SRoleName) "
                        "Values('华东')"));
    const QString org = value(QStringLiteral("SELECT ID FROM xOrg WHERE OrgName='销售部'"));
    const QString role = value(QStringLiteral("SELECT ID FROM xRole WHERE RoleName='销售组'"));
    const QString srole = value(QStringLiteral("SELECT ID FROM xSRole WHERE SRoleName='华东'"));
    open();
    // The lists offer the names the server holds.
    TGridView *view = grid("View1");
    // The department column offers the server's department names; the deleted one is still listed.
    const QStringList orgs = FindViewColumn(view, QStringLiteral("OrgName"))->Items;
    EXPECT_TRUE(orgs.contains(QStringLiteral("撤销部")) && orgs.contains(QStringLiteral("销售部")))
        << orgs.join(u',').toStdString();
    EXPECT_EQ(FindViewColumn(view, QStringLiteral("RoleName"))->Items, QStringList({"销售组"}));
    EXPECT_EQ(FindViewColumn(view, QStringLiteral("SRoleName"))->Items, QStringList({"华东"}));
    // A department deleted after the lists were loaded.
    exec(QStringLiteral("DELETE xOrg WHERE OrgName='撤销部'"));

    struct Case {
        const char *login;
        QString org, role, srole; // the names chosen or typed
        QString keys;             // OrgID|RoleID|SRoleID stored
    };
    // "typed" picks a search role (华北) the server does not hold; "gone" picks the department
    // deleted after loading. Each unknown name stores 0, while the other keys are stored as
    // chosen.
    const Case cases[] = {
        {"none", {}, {}, {}, QStringLiteral("0|0|0")},
        {"all", QStringLiteral("销售部"), QStringLiteral("销售组"), QStringLiteral("华东"),
         org + u'|' + role + u'|' + srole},
        {"typed", QStringLiteral("销售部"), {}, QStringLiteral("华北"), org + QStringLiteral("|0|0")},
        {"gone", QStringLiteral("撤销部"), QStringLiteral("销售组"), {}, QStringLiteral("0|") + role + QStringLiteral("|0")},
    };
    for (const Case &c : cases) {
        const QString login = QString::fromLatin1(c.login);
        // Each name gets a suffix, since a name already in use is refused.
        addInGrid(login, login + QStringLiteral("名"),
                  {{"OrgName", c.org}, {"RoleName", c.role}, {"SRoleName", c.srole}});
        EXPECT_EQ(takeMessages(), QStringList()) << c.login;
        EXPECT_EQ(stored(QStringLiteral("OrgID,RoleID,SRoleID"), login), c.keys) << c.login;
        // No name is left showing where no key was stored.
        EXPECT_EQ(field("SRoleName").isEmpty(), c.keys.split(u'|').last() == QLatin1String("0"))
            << c.login;
    }

    // A change takes the same road, and leaves the password alone.
    click("Button4");
    ASSERT_TRUE(select(QStringLiteral("all")));
    cds()->Edit();
    set("SRoleName", QStringLiteral("无此组"));
    set("ULOGIN", QStringLiteral("  all2 "));
    set("IsUse", QStringLiteral("2"));
    set("OutDate", QString());
    post(cds());
    EXPECT_EQ(takeMessages(), QStringList());
    // The unknown search role becomes 0, the other keys stay, and IsUse is stored as 2.
    EXPECT_EQ(stored(QStringLiteral("OrgID,RoleID,SRoleID,IsUse"), QStringLiteral("all2")),
              org + u'|' + role + QStringLiteral("|0|2"));
    // The password is not reset by the edit.
    EXPECT_TRUE(login(QStringLiteral("all2"), kDefaultUserPassword));
}

TEST_F(Users, RefusedPostsAndDeletionsLeaveTheRowAsTheUserLeftIt)
{
    const QString owner = addUser(QStringLiteral("owner"), QStringLiteral("有客户"), QStringLiteral("0"));
    exec(QStringLiteral("INSERT INTO Client(UUID,ClientName) values(%1,'客户甲')").arg(owner));
    open();

    struct Case {
        QString login, name, message;
    };
    // Cases: an empty login, a login of only blanks, an empty name, a login that differs from an
    // existing one only by case, and a name already in use.
    for (const Case &c : {Case{{}, QStringLiteral("无名"), QStringLiteral("请输入登陆名")},
                          Case{QStringLiteral("   "), QStringLiteral("无名"), QStringLiteral("请输入登陆名")},
                          Case{QStringLiteral("x1"), {}, QStringLiteral("请输入用户名")},
                          Case{QStringLiteral("OWNER"), QStringLiteral("另一人"),
                               QStringLiteral("操作失败,登陆名称和姓名不能重复")},
                          Case{QStringLiteral("x2"), QStringLiteral("有客户"),
                               QStringLiteral("操作失败,登陆名称和姓名不能重复")}}) {
        addInGrid(c.login, c.name);
        EXPECT_EQ(takeMessages(), QStringList({c.message})) << c.login.toStdString();
        // The row stays in insert state with what was typed, so it can be corrected.
        EXPECT_EQ(cds()->State(), dsInsert);
        EXPECT_EQ(field("ULOGIN"), c.login);
        // Cancelled so the next case starts from a fresh append.
        cds()->Cancel();
    }
    // Only admin and owner exist; no refused row reached the server.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM UserInfo")), QStringLiteral("2"));

    // A user who still owns clients stays.
    ASSERT_TRUE(select(QStringLiteral("owner")));
    // Refused because the user owns a client; the row stays listed and stored.
    RunGuarded([this] { cds()->Delete(); });
    EXPECT_EQ(takeMessages(), QStringList({"操作失败,有关联的不能重复"}));
    EXPECT_TRUE(select(QStringLiteral("owner")));
    EXPECT_EQ(stored(QStringLiteral("UNAME"), QStringLiteral("owner")), QStringLiteral("有客户"));

    // One who owns nothing goes.
    exec(QStringLiteral("DELETE Client WHERE UUID=") + owner);
    ASSERT_TRUE(select(QStringLiteral("owner")));
    // With no clients, the deletion goes through silently and removes both the listed and the
    // stored row.
    RunGuarded([this] { cds()->Delete(); });
    EXPECT_EQ(takeMessages(), QStringList());
    EXPECT_FALSE(select(QStringLiteral("owner")));
    EXPECT_EQ(stored(QStringLiteral("UNAME"), QStringLiteral("owner")), QStringLiteral("<none>"));
}

TEST_F(Users, SearchDropsQuotesAndIsEmptiedForTheNextLoad)
{
    addUser(QStringLiteral("zhangsan"), QStringLiteral("张三"), QStringLiteral("0"));
    addUser(QStringLiteral("lisi"), QStringLiteral("李四"), QStringLiteral("0"));
    open();
    struct Case {
        QString typed;
        QStringList found;
    };
    for (const Case &c : {Case{QStringLiteral(" zhang'san "), {"zhangsan"}},
                          Case{QStringLiteral("四"), {"lisi"}}, Case{QStringLiteral("S"), {"lisi", "zhangsan"}},
                          Case{QStringLiteral("无此人"), {}}}) {
        // Worked case: " zhang'san " loses its quote and blanks and finds zhangsan. "四" matches a
        // name, and "S" matches both logins regardless of case, newest first.
        edit("Edit1")->setText(c.typed);
        click("BtnSearch");
        EXPECT_EQ(logins(), c.found) << c.typed.toStdString();
        // The search box is emptied after every search.
        EXPECT_EQ(edit("Edit1")->text(), QString());
    }
    click("Button4");
    // Button4 lists everyone again, newest first.
    EXPECT_EQ(logins(), QStringList({"lisi", "zhangsan", "admin"}));
}

TEST_F(Users, ResetGivesTheDefaultPasswordBack)
{
    addUser(QStringLiteral("forgot"), QStringLiteral("忘记"), QStringLiteral("0"), 1, 0,
            QStringLiteral("secret"));
    open();
    ASSERT_TRUE(select(QStringLiteral("forgot")));
    // Resets the password of the current row.
    click("BtnPass");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_FALSE(login(QStringLiteral("forgot"), QStringLiteral("secret")));
    EXPECT_TRUE(login(QStringLiteral("forgot"), kDefaultUserPassword));
}

TEST_F(Users, LayoutIsStoredAndRestoredFromItsFile)
{
    open();
    TGridView *view = grid("View1");
    TGridColumn *memo = FindViewColumn(view, QStringLiteral("sMemo"));
    memo->SetWidth(230);
    FindViewColumn(view, QStringLiteral("TEL"))->SetVisible(false);
    // Button1 writes the layout to 用户管理.INI next to the program.
    click("Button1");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_TRUE(QFile::exists(Global->AppPath + QStringLiteral("用户管理.INI")));
    memo->SetWidth(100);
    FindViewColumn(view, QStringLiteral("TEL"))->SetVisible(true);
    // Button2 reads that file back and restores the width and the hidden column.
    click("Button2");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_EQ(memo->Width(), 230);
    EXPECT_FALSE(FindViewColumn(view, QStringLiteral("TEL"))->Visible());
    // The tab's Init restores it without a word.
    memo->SetWidth(100);
    m_frame->Init();
    EXPECT_EQ(memo->Width(), 230);
    EXPECT_EQ(takeMessages(), QStringList());
}

TEST_F(Users, ImportAddsTheUsersOfASheetAndListsThemAgain)
{
    open();
    const QString file = m_home->filePath(QStringLiteral("用户.xls"));
    // The first row has blanks around its login and a birthday with month 13; the second has no
    // name.
    ASSERT_EQ(WriteTextSheet(file, {"登陆名", "姓名", "生日"},
                             {{" imp1 ", "导入一", "1990-13-01"}, {"imp2", ""}}),
              QString());
    m_script.fileAnswers.push_back(file);
    click("BtnIn1");
    // One user is added; the nameless row counts as neither success nor failure.
    EXPECT_EQ(takeMessages(), QStringList({"成功[1],失败[0]"}));
    EXPECT_EQ(logins().first(), QStringLiteral("imp1"));
    // The list was reloaded, so the imported row already has its ID.
    EXPECT_FALSE(cds()->FieldByName(QStringLiteral("ID"))->IsNull());
    // The impossible birthday is stored empty.
    EXPECT_EQ(field("Born"), QString());
    EXPECT_TRUE(m_frame->isEnabled());
    EXPECT_TRUE(login(QStringLiteral("imp1"), kDefaultUserPassword));
}

// Every statement that sets a password stores the digest of its literal form ("<" and ">"
// turned, quotes dropped); the login compares the typed password in the same form.
TEST_F(Users, PasswordWithAngleBracketsAndAQuoteLogsInAsTyped)
{
    addUser(QStringLiteral("pw_user"), QStringLiteral("改密码"), QStringLiteral("0"), 1, 0,
            QStringLiteral("old"));
    ASSERT_TRUE(login(QStringLiteral("pw_user"), QStringLiteral("old")));
    {
        // The main window lives in this block only, and is destroyed before the checks below.
        TFrmMain w;
        w.show();
        w.findChild<QLineEdit *>(QStringLiteral("EPASS1"))->setText(QStringLiteral("old"));
        // The new password goes into EPASS2 and EPASS3 alike.
        w.findChild<QLineEdit *>(QStringLiteral("EPASS2"))->setText(QStringLiteral("a<b>'c"));
        w.findChild<QLineEdit *>(QStringLiteral("EPASS3"))->setText(QStringLiteral("a<b>'c"));
        w.findChild<QPushButton *>(QStringLiteral("BtnChgPass"))->click();
    }
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_FALSE(login(QStringLiteral("pw_user"), QStringLiteral("old")));
    EXPECT_TRUE(login(QStringLiteral("pw_user"), QStringLiteral("a<b>'c")));
    // The session keeps the password with the quote dropped and the angle brackets kept.
    EXPECT_EQ(Global->PASS, QStringLiteral("a<b>c"));
    // Passwords stored before, without angle brackets, are untouched by the rule.
    EXPECT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
}

} // namespace
