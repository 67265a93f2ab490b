// The page "系统参数": the settings, the reassignment of inactive clients, the transfer of
// hand-picked clients, the lists of departments and users; and where Init leaves the frame.
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "FrameSETTest.h"
#include "admin/UnitFrameSET.h"
#include "data/ClientDataSet.h"
#include "data/UnitGlobal.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"

namespace {

class Settings : public FrameSETTest {
protected:
    QString setting(const char *sn, const char *column)
    {
        return value(QStringLiteral("SELECT %1 FROM xSetting WHERE SN='%2'").arg(column, sn));
    }
};

struct MaxRecCase {
    const char *name;
    const char *typed;
    const char *stored; // null: refused
};

void PrintTo(const MaxRecCase &c, std::ostream *os)
{
    *os << c.name;
}

class MaxRec : public Settings, public ::testing::WithParamInterface<MaxRecCase> {};

TEST_P(MaxRec, AcceptsWholeNumbersFromOne)
{
    open();
    page("TabSETTING");
    // Every case starts from the stored limit of 1000, so the refused cases can show that nothing
    // changed.
    EXPECT_EQ(edit("EMAXREC")->text(), QStringLiteral("1000"));
    // The login and password fields get quotes, angle brackets and blanks in every case. The
    // refused cases can then show that a bad EMAXREC stops the whole save, not only MAXREC.
    edit("EWSULOGIN")->setText(QStringLiteral(" corp'<7> "));
    edit("EWSPASS")->setText(QStringLiteral("pw'1"));
    edit("EMAXREC")->setText(QString::fromUtf8(GetParam().typed));
    click("BtnSETTING");
    // Refused path: one message, and the database and this desk's session both keep the old
    // values, including the untouched login.
    if (!GetParam().stored) {
        EXPECT_EQ(takeMessages(), QStringList({"最大查询需为>0整数"}));
        EXPECT_EQ(setting("MAXREC", "IV"), QStringLiteral("1000"));
        EXPECT_EQ(setting("WSULOGIN", "SV"), QString());
        EXPECT_EQ(Global->MAXREC, QStringLiteral("1000"));
        return;
    }
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    // Accepted values are stored trimmed, so "Blanks" types " 250 " and expects 250.
    EXPECT_EQ(setting("MAXREC", "IV"), QString::fromLatin1(GetParam().stored));
    // Quotes dropped, angle brackets turned, before the values are stored.
    EXPECT_EQ(setting("WSULOGIN", "SV"), QStringLiteral("corp《7》"));
    EXPECT_EQ(setting("WSPASS", "SV"), QStringLiteral("pw1"));
    // This desk uses the new values at once.
    EXPECT_EQ(Global->MAXREC, QString::fromLatin1(GetParam().stored));
    EXPECT_EQ(Global->WSULOGIN, QStringLiteral("corp《7》"));
    EXPECT_EQ(Global->WSPASS, QStringLiteral("pw1"));
}

// The name generator gives each instance its ASCII case name, such as Blanks, which gtest requires
// to be a plain identifier.
INSTANTIATE_TEST_SUITE_P(Cases, MaxRec,
                         ::testing::Values(MaxRecCase{"One", "1", "1"},
                                           MaxRecCase{"Blanks", " 250 ", "250"},
                                           MaxRecCase{"Zero", "0", nullptr},
                                           MaxRecCase{"Negative", "-5", nullptr},
                                           MaxRecCase{"Empty", "", nullptr},
                                           MaxRecCase{"Fraction", "1.5", nullptr},
                                           MaxRecCase{"Text", "abc", nullptr},
                                           MaxRecCase{"BeyondTheLimit", "99999999999", nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- reassignment -------------------------------------------------------------------------

// Users 甲 and 乙 in 销售一部, 丙 in 销售二部.
class Staff : public Settings {
protected:
    // Returns early when the base set-up skipped or failed fatally, so no inserts run without a
    // database.
    void SetUp() override
    {
        Settings::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The departments get whatever IDs the server hands out, so the users are tied to them by
        // name below.
        exec(QStringLiteral("INSERT xOrg(OrgName) Values('销售一部') INSERT xOrg(OrgName) "
                            "Values('销售二部')"));
        // addUser returns the new ID as text, which goes straight into SQL and into the clientsOf
        // lookups.
        jia = addUser(QStringLiteral("jia"), QStringLiteral("甲"), QStringLiteral("0"));
        yi = addUser(QStringLiteral("yi"), QStringLiteral("乙"), QStringLiteral("0"));
        bing = addUser(QStringLiteral("bing"), QStringLiteral("丙"), QStringLiteral("0"));
        exec(QStringLiteral("UPDATE UserInfo SET OrgID=(SELECT ID FROM xOrg WHERE "
                            "OrgName='销售一部') WHERE ID IN (%1,%2) UPDATE UserInfo SET "
                            "OrgID=(SELECT ID FROM xOrg WHERE OrgName='销售二部') WHERE ID=%3")
                 .arg(jia, yi, bing));
    }
    // Names of the clients owned by one user ID, ordered by ID, which here is the order they were
    // added in.
    QStringList clientsOf(const QString &user)
    {
        return rows(QStringLiteral("SELECT ClientName FROM Client WHERE UUID=%1 Order By ID").arg(user));
    }

    QString jia, yi, bing;
};

// Clients of 甲 and 丙 last contacted at various times.
class Reassign : public Staff {
protected:
    void SetUp() override
    {
        Staff::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Both dates come from the machine's local calendar, so the boundary cases follow the day
        // the test runs.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday =
            QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        // The calendar date counts, not the hours gone by.
        addClient(QStringLiteral("今天早上"), jia, today + QStringLiteral(" 00:00:01"));
        addClient(QStringLiteral("昨天深夜"), jia, yesterday + QStringLiteral(" 23:59:59"));
        // An empty last contact is inserted as SQL null, a client never contacted; the one-day
        // case expects it to move.
        addClient(QStringLiteral("从未联系"), jia, QString());
        // Both 2020 clients are old enough for any of the day counts used, so only the department
        // decides whether they move.
        addClient(QStringLiteral("去年"), jia, QStringLiteral("2020-03-01 10:00:00"));
        addClient(QStringLiteral("二部旧客户"), bing, QStringLiteral("2020-03-01 10:00:00"));
    }
    // A blank lastContact becomes the literal null, not an empty quoted date.
    void addClient(const QString &name, const QString &owner, const QString &lastContact)
    {
        exec(QStringLiteral("INSERT INTO Client(UUID,ClientName,LDATE) values(%1,'%2',%3)")
                 .arg(owner, name,
                      lastContact.isEmpty() ? QStringLiteral("null")
                                            : QStringLiteral("'%1'").arg(lastContact)));
    }
    // Each call overwrites all three controls, so a loop over cases never inherits a choice from
    // the case before. Lists are chosen by shown text: departments by name, users as
    // "department-name".
    void fill(const char *org, const char *days, const char *user)
    {
        choose("EActOrg", QString::fromUtf8(org));
        edit("EActDay")->setText(QString::fromUtf8(days));
        choose("EActUserID", QString::fromUtf8(user));
    }
};

TEST_F(Reassign, RefusesIncompleteChoicesAndSendsNothing)
{
    struct Case {
        const char *org, *days, *user, *message;
    };
    open();
    page("TabSETTING");
    // Each case has exactly one bad choice and expects exactly one message: days must be a whole
    // number above zero, then a target user, then a department.
    for (const Case &c : {Case{"-全部-", "0", "销售一部-乙", "不活动天数需为>0整数"},
                          Case{"-全部-", "-3", "销售一部-乙", "不活动天数需为>0整数"},
                          Case{"-全部-", "", "销售一部-乙", "不活动天数需为>0整数"},
                          Case{"-全部-", "2.5", "销售一部-乙", "不活动天数需为>0整数"},
                          Case{"-全部-", "30", "-未设置-", "请选用户"},
                          Case{"-未设置-", "30", "销售一部-乙", "请选部门"}}) {
        fill(c.org, c.days, c.user);
        click("BtnAct");
        EXPECT_EQ(takeMessages(), QStringList({QString::fromUtf8(c.message)})) << c.days << c.user;
    }
    // Cancelling the confirmation sends nothing either.
    fill("-全部-", "30", "销售一部-乙");
    // The scripted answer declines the confirmation, so the dialog appears but nothing is sent.
    m_script.confirmAnswers = {2};
    click("BtnAct");
    // Only the confirmation was shown; there was no success or error message after it.
    ASSERT_EQ(m_script.shown.size(), 1u);
    EXPECT_EQ(m_script.shown[0].text, QStringLiteral("确定转移客户？"));
    m_script.clear();
    EXPECT_EQ(clientsOf(yi), QStringList());
    // The stored choices keep their seeded 90 and 0, so refused or cancelled attempts are not
    // remembered.
    EXPECT_EQ(setting("ActDay", "IV"), QStringLiteral("90"));
    EXPECT_EQ(setting("ActUserID", "IV"), QStringLiteral("0"));
}

TEST_F(Reassign, OneDayMovesEveryClientNotContactedToday)
{
    open();
    page("TabSETTING");
    // Worked case: one day with all departments. 今天早上 (today 00:00:01) stays; 昨天深夜 (yesterday
    // 23:59:59, seconds earlier) moves, as do the null contact and both 2020 clients. The blanks
    // around 1 are trimmed.
    fill("-全部-", " 1 ", "销售一部-乙");
    m_script.confirmAnswers = {1};
    click("BtnAct");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    // Order is by client ID, so the moved clients appear in insertion order, with 丙's client last.
    EXPECT_EQ(clientsOf(yi), QStringList({"昨天深夜", "从未联系", "去年", "二部旧客户"}));
    EXPECT_EQ(clientsOf(jia), QStringList({"今天早上"}));
    // The choices are remembered for the next visit.
    EXPECT_EQ(setting("ActDay", "IV"), QStringLiteral("1"));
    EXPECT_EQ(setting("ActUserID", "IV"), yi);
}

TEST_F(Reassign, ADepartmentLimitsTheMoveToItsUsers)
{
    open();
    page("TabSETTING");
    // With 销售二部 and 365 days, 甲's 2020 client is just as old but stays, because 甲 belongs to 销售一部.
    fill("销售二部", "365", "销售一部-乙");
    m_script.confirmAnswers = {1};
    click("BtnAct");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_EQ(clientsOf(yi), QStringList({"二部旧客户"}));
    EXPECT_EQ(clientsOf(jia), QStringList({"今天早上", "昨天深夜", "从未联系", "去年"}));
}

TEST_F(Staff, StoredTargetSelectsItsUserOrNotSetWhenGone)
{
    struct Case {
        QString stored;
        const char *shown;
    };
    open();
    for (const Case &c : {Case{yi, "销售一部-乙"}, Case{QStringLiteral("99999"), "-未设置-"},
                          Case{QStringLiteral("0"), "-未设置-"}}) {
        // Three stored targets: a real user, an ID with no user, and zero.
        exec(QStringLiteral("UPDATE xSetting SET IV=%1 WHERE SN='ActUserID'").arg(c.stored));
        // The page shows the data module's settings, loaded at login.
        ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
        // The second list is set to 丙 beforehand, to see whether revisiting the page overwrites
        // it.
        list("EActUserID1")->setCurrentIndex(list("EActUserID1")->findText("销售二部-丙"));
        // Leaving for Tab1 and coming back makes the page fill its lists again from the reloaded
        // settings.
        page("Tab1");
        page("TabSETTING");
        EXPECT_EQ(list("EActUserID")->currentText(), QString::fromUtf8(c.shown)) << c.stored.toStdString();
        // The second target follows only a user still in the list.
        EXPECT_EQ(list("EActUserID1")->currentText(),
                  c.stored == yi ? QStringLiteral("销售一部-乙") : QStringLiteral("销售二部-丙"));
    }
    // The lists: departments after "-未设置-" and "-全部-", users as department-name.
    QStringList orgs;
    for (int i = 0; i < list("EActOrg")->count(); ++i)
        orgs << list("EActOrg")->itemText(i);
    // The two fixed entries come first, before any department name.
    EXPECT_EQ(orgs.mid(0, 2), QStringList({"-未设置-", "-全部-"}));
    EXPECT_TRUE(orgs.contains("销售一部") && orgs.contains("销售二部"));
    // An index of at least 1 means EActUserID2 holds some entry before 丙.
    EXPECT_GE(list("EActUserID2")->findText("销售二部-丙"), 1);
}

// ---- hand-picked clients --------------------------------------------------------------------

class Transfer : public Staff {
protected:
    // Selects the listed clients of these names in the grid, in this order.
    void select(const QStringList &names) const
    {
        // The grid shows rows of CDS, so a dataset row index is also the row passed to SelectRow.
        TGridView *view = grid("cxGridDBTableView1");
        TClientDataSet *ds = dataSet("CDS");
        // Cleared first, so successive calls replace the selection rather than add to it.
        view->ClearSelection();
        for (const QString &n : names) {
            int row = -1;
            // Scans every row; if two clients shared a name, the last one would be selected.
            for (int r = 0; r < ds->rowCount(); ++r)
                if (ds->displayText(r, ds->FieldIndex("ClientName")) == n)
                    row = r;
            // A fatal assertion here returns only from select, not from the calling test.
            ASSERT_GE(row, 0) << n.toStdString();
            view->SelectRow(row, true);
        }
    }
    // Client names in dataset row order, which is the order the grid loaded them.
    QStringList listed() const
    {
        TClientDataSet *ds = dataSet("CDS");
        QStringList out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out << ds->displayText(r, ds->FieldIndex("ClientName"));
        return out;
    }
};

TEST_F(Transfer, MovesExactlyTheSelectedClients)
{
    // Clients 4, 42 and 142 of 甲: moving 42 must move neither of the others.
    for (int id : {4, 42, 142})
        exec(QStringLiteral("INSERT INTO Client(ID,UUID,ClientName) values(%1,%2,'客户%1')").arg(id).arg(jia));
    open();
    page("TabSETTING");
    EXPECT_EQ(listed(), QStringList()); // nothing listed until a user is chosen
    choose("EActUserID2", QStringLiteral("销售一部-甲"));
    // Listed by descending ID, newest first: 142, 42, 4.
    EXPECT_EQ(listed(), QStringList({"客户142", "客户42", "客户4"}));
    // The footer counts the listed rows, here "合计 3".
    EXPECT_EQ(grid("cxGridDBTableView1")->FooterText(
                  FindViewColumn(grid("cxGridDBTableView1"), QStringLiteral("ClientName"))),
              QStringLiteral("合计 %1").arg(listed().size()));

    select({QStringLiteral("客户42")});
    // A client is selected but no target user is chosen, so the transfer is refused.
    click("Button2");
    EXPECT_EQ(takeMessages(), QStringList({"请选用户"}));

    choose("EActUserID1", QStringLiteral("销售二部-丙"));
    m_script.confirmAnswers = {1};
    click("Button2");
    ASSERT_FALSE(m_script.shown.empty());
    // The confirmation carries the number of selected rows, here 1.
    EXPECT_EQ(m_script.shown[0].text, QStringLiteral("确定转移（1）个客户？"));
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_EQ(value(QStringLiteral("SELECT UUID FROM Client WHERE ID=42")), bing);
    // The clients numbered 4 and 142 still belong to 甲.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Client WHERE ID IN (4,142) AND UUID=") + jia),
              QStringLiteral("2"));
    // The list is loaded again without the moved client.
    EXPECT_FALSE(listed().contains(QStringLiteral("客户42")));
    EXPECT_TRUE(listed().contains(QStringLiteral("客户4")));

    // Several at once, in selection order; nothing selected is refused.
    select({QStringLiteral("客户4"), QStringLiteral("客户142")});
    m_script.confirmAnswers = {1};
    click("Button2");
    // After the reload, two rows are selected and the count reads 2.
    EXPECT_EQ(m_script.shown[0].text, QStringLiteral("确定转移（2）个客户？"));
    m_script.clear();
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Client WHERE ID IN (4,42,142) AND UUID=")
                    + bing),
              QStringLiteral("3"));
    // With 丙 still chosen, the empty selection is the only thing left to refuse.
    grid("cxGridDBTableView1")->ClearSelection();
    click("Button2");
    EXPECT_EQ(takeMessages(), QStringList({"请选择客户"}));
}

// ---- Init ------------------------------------------------------------------------------------

TEST_F(FrameSETTest, InitStartsAgainOnTheFirstPageWithFreshLists)
{
    open();
    // Leaves the frame on another page, so Init has something to reset.
    page("TabCst");
    // Inserted after the frame loaded its lists, so only a fresh load can show this role.
    exec(QStringLiteral("INSERT xRole(RoleName) Values('后来的')"));
    m_frame->Init();
    auto *pages = m_frame->findChild<QTabWidget *>(QStringLiteral("Page1"));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("Tab1"));
    EXPECT_TRUE(dataSet("CDSROLE")->Locate(QStringLiteral("RoleName"), QStringLiteral("后来的")));
    // Init leaves the frame usable.
    EXPECT_TRUE(m_frame->isEnabled());
}

} // namespace
