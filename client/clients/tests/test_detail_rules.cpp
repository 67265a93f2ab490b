// Contacts, follow-ups, sales and shares of the current client through the frame's
// datasets: statements, database and messages.
#include <QTabWidget>

#include "FrameFixture.h"
#include "widgets/GridColumn.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"

namespace {

// Fixture for the detail rules: two clients and one contact with a mobile number on the first
// client, then the administrator logs in and the frame opens, so every test starts with the detail
// datasets loaded.
class DetailTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // When the base fixture skips, no clients are added and the ids below stay empty.
        if (IsSkipped())
            return;
        a = AddClient(QStringLiteral("甲公司"));
        b = AddClient(QStringLiteral("乙公司"));
        zhang = AddContact(a, QStringLiteral("张三"), QStringLiteral("13800000001"));
        LoginAdmin();
        OpenFrame();
    }
    // Ids returned by AddClient and AddContact; the tests paste them into the expected SQL text as
    // bare numbers.
    QString a, b, zhang;
};

// One row of the new-contact table. check and message together say whether the number query runs
// and whether the post is refused.
struct ContactCase {
    const char *name;
    const char *client;  // "a" or "b": the client the new contact goes to
    QString sname, phone, qq;
    QString check;       // the number query, empty when none is asked
    QString message;     // empty: stored
};

class NewContact : public DetailTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(NewContact, ChecksNumbersAcrossClientsAndNamesWithinOne)
{
    const ContactCase &c = GetParam();
    // Only "a" is told apart; any other value selects the second client.
    Select(QString::fromLatin1(c.client) == "a" ? QStringLiteral("甲公司") : QStringLiteral("乙公司"));
    const QString cid = frame->CurrentClient().CID;
    Act([&] { frame->CDS2->Append(); });
    Set(frame->CDS2, {{"SNAME", c.sname}, {"Phone", c.phone}, {"QQ", c.qq}});
    // The result tells whether the post went through, and a refused post must give false.
    const bool stored = Act([&] { frame->CDS2->Post(); });

    // The number query goes out through GetValue only when the contact carries a phone or a QQ.
    // With neither, nothing is asked.
    EXPECT_EQ(Sent("GetValue"), c.check.isEmpty() ? QStringList() : QStringList{c.check});
    // Counted straight from the database, so a refused post is also checked for leaving no row
    // behind.
    const QString count = Value(QStringLiteral("SELECT COUNT(*) FROM ClientLink WHERE CID=%1 AND SNAME='%2'")
                                    .arg(cid, c.sname));
    if (c.message.isEmpty()) {
        EXPECT_TRUE(stored);
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
        // Every ClientLink column is listed. Fields left untouched go out as empty strings and
        // Born as null, with the client id quoted.
        EXPECT_EQ(Sent().first(),
                  QStringLiteral("INSERT INTO ClientLink(CID,SNAME,SEX,Duty,Tel,Fax,Phone,HomeTel,QQ,Addr,"
                                 "Nick,sMemo,FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,FLD8,FLD9,FLD10,Born) "
                                 "values('") + cid + QStringLiteral("','") + c.sname +
                      QStringLiteral("','','','','','") + c.phone + QStringLiteral("','','") + c.qq +
                      QStringLiteral("','','','',") + QStringLiteral("'','','','','','','','','','',null)"));
        EXPECT_EQ(count, "1");
        // Reloaded with its key; the follow-ups offer the new name.
        EXPECT_FALSE(frame->CDS2->FieldByName(QStringLiteral("ID"))->IsNull());
        EXPECT_TRUE(FindViewColumn(frame->View3, QStringLiteral("People"))->Items.contains(c.sname));
    } else {
        EXPECT_FALSE(stored);
        EXPECT_EQ(Messages(), QStringList{c.message});
        // A refused post leaves the row in insert state so the user can correct it.
        EXPECT_EQ(frame->CDS2->State(), dsInsert);
        // Only the fixture's contact name already has a row at the first client. Any other refused
        // name has none.
        EXPECT_EQ(count, c.sname == "张三" ? "1" : "0");
    }
}

// The cases show that the number query looks across all clients and joins phone and QQ with OR,
// while names clash only within the same client.
INSTANTIATE_TEST_SUITE_P(
    Contacts, NewContact,
    ::testing::Values(
        ContactCase{"NoNumbersSkipsTheCheck", "b", QStringLiteral("王五"), {}, {}, {}, {}},
        ContactCase{"MobileOfAnotherClientsContact", "b", QStringLiteral("李四"),
                    QStringLiteral("13800000001"), {},
                    QStringLiteral("select top 1 id from ClientLink where   ID<>0 and ( Phone='13800000001')"),
                    QStringLiteral("操作失败,联系人人QQ,手机,座机,家庭电话能重复")},
        ContactCase{"NewNumbers", "b", QStringLiteral("李四"), QStringLiteral("13800000002"),
                    QStringLiteral("55667788"),
                    QStringLiteral("select top 1 id from ClientLink where   ID<>0 and ( Phone='13800000002' OR "
                                   "QQ='55667788')"),
                    {}},
        ContactCase{"SameNameWithinOneClient", "a", QStringLiteral("张三"), {}, {}, {},
                    QStringLiteral("操作失败,同一客户联系人名称不能重复")},
        ContactCase{"SameNameAtAnotherClient", "b", QStringLiteral("张三"), {}, {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Editing a contact runs the number query with its own id excluded, so its unchanged mobile does
// not clash with itself.
TEST_F(DetailTest, ChangingAContactKeepsItsOwnNumbers)
{
    Select(QStringLiteral("甲公司"));
    Set(frame->CDS2, {{"Duty", QStringLiteral("经理")}});
    EXPECT_TRUE(Act([&] { frame->CDS2->Post(); }));
    EXPECT_EQ(Sent("GetValue"),
              QStringList{QStringLiteral("select top 1 id from ClientLink where   ID<>") + zhang +
                          QStringLiteral(" and ( Phone='13800000001')")});
    // Apart from the query, exactly one statement is recorded: the update, keyed by both the
    // contact id and the client id.
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_TRUE(Sent()[0].startsWith("UPDATE ClientLink SET SNAME='张三',SEX='',Duty='经理',"));
    EXPECT_TRUE(Sent()[0].endsWith(QStringLiteral("FLD10='',Born=null WHERE ID=") + zhang +
                                   QStringLiteral(" AND CID=") + a));
    EXPECT_EQ(Value(QStringLiteral("SELECT Duty FROM ClientLink WHERE ID=") + zhang), "经理");
}

// Deleting sends the delete and then a log row naming client and contact. The People pick list of
// the follow-ups then loses the name.
TEST_F(DetailTest, DeletingAContactLogsItAndRebuildsThePickList)
{
    Select(QStringLiteral("甲公司"));
    EXPECT_EQ(FindViewColumn(frame->View3, QStringLiteral("People"))->Items, QStringList{"张三"});
    EXPECT_TRUE(Act([&] { frame->CDS2->Delete(); }));
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("DELETE ClientLink  WHERE ID=") + zhang +
                                       QStringLiteral(" AND CID=") + a,
                                   QStringLiteral("INSERT xLog(UUID,UNAME,sType,MSG)VALUES (1,'系统管理员',"
                                                  "'删联系人','客户=甲公司,联系人=张三')")}));
    EXPECT_TRUE(FindViewColumn(frame->View3, QStringLiteral("People"))->Items.isEmpty());
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM xLog WHERE sType='删联系人'")), "1");
}

// Posting a new follow-up also sets the client's LDATE to its time. Editing it afterwards leaves
// LDATE alone, even when the time moves earlier.
TEST_F(DetailTest, LastContactDateFollowsNewFollowUpsOnly)
{
    Select(QStringLiteral("甲公司"));
    Act([&] { frame->CDS3->Append(); });
    // A new follow-up proposes the client's first contact and the user as recorder.
    EXPECT_EQ(Text(frame->CDS3, "People"), "张三");
    EXPECT_EQ(Text(frame->CDS3, "GPEOPLE"), "系统管理员");
    Set(frame->CDS3, {{"sTitle", QStringLiteral("电话")}, {"sTime", QStringLiteral("2031-01-02 10:30:00")}});
    EXPECT_TRUE(Act([&] { frame->CDS3->Post(); }));
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime,"
                                                  "GPeople) values('") + a +
                                       QStringLiteral("','电话','','张三','','2031-01-02 10:30:00','系统管理员')"),
                                   QStringLiteral("UPDATE CLIENT SET LDATE='2031-01-02 10:30:00' WHERE ID=") + a}));
    EXPECT_EQ(Value(QStringLiteral("SELECT LDATE FROM Client WHERE ID=") + a).left(10), "2031-01-02");

    // Drops what was recorded so far, so the edit's statements are counted alone.
    Forget();
    Set(frame->CDS3, {{"sTime", QStringLiteral("2020-01-01 08:00:00")}});
    EXPECT_TRUE(Act([&] { frame->CDS3->Post(); }));
    // The edit sends only its own update, and no LDATE statement follows.
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_TRUE(Sent()[0].startsWith("UPDATE ClientRec SET sTitle='电话',sConent='',People='张三',sMemo='',"
                                     "sTime='2020-01-01 08:00:00' WHERE ID="));
    EXPECT_EQ(Value(QStringLiteral("SELECT LDATE FROM Client WHERE ID=") + a).left(10), "2031-01-02");
}

struct SaleCase {
    const char *name;
    QString money, kp, zsale;
    QString values; // sMoney, IsKP, sMoney1, IsZSale as sent
};

class NewSale : public DetailTest, public ::testing::WithParamInterface<SaleCase> {};

// A new sale starts on today's date with an amount of 0. The values set afterwards are normalised
// before they go out.
TEST_P(NewSale, AmountsAndFlagsAreNormalised)
{
    const SaleCase &c = GetParam();
    Select(QStringLiteral("甲公司"));
    Act([&] { frame->CDS4->Append(); });
    // Built in the same yyyy-MM-dd form the dataset shows, so the text comparison holds.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(Text(frame->CDS4, "sDate"), today);
    EXPECT_EQ(Text(frame->CDS4, "sMoney"), "0");
    Set(frame->CDS4, {{"sMoney", c.money}, {"IsKP", c.kp}, {"IsZSale", c.zsale}});
    EXPECT_TRUE(Act([&] { frame->CDS4->Post(); }));
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("INSERT INTO ClientSale(CID,consultType,sDate,sMoney,IsKP,"
                                                 "sMoney1,IsZSale,sMemo,GPEOPLE) values('") +
                                  a + QStringLiteral("','','") + today + QStringLiteral("',") + c.values +
                                  QStringLiteral(",'','系统管理员')")});
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientSale WHERE CID=") + a), "1");
}

// Worked cases: "abc" as the amount goes out as 0, and empty IsKP and IsZSale both go out as 1.
// sMoney1 goes out as 0 in every case.
INSTANTIATE_TEST_SUITE_P(
    Sales, NewSale,
    ::testing::Values(SaleCase{"Plain", QStringLiteral("1500.5"), QStringLiteral("1"), QStringLiteral("0"),
                               QStringLiteral("'1500.5','1','0','0'")},
                      SaleCase{"NotANumberIsZero", QStringLiteral("abc"), QStringLiteral("0"),
                               QStringLiteral("0"), QStringLiteral("'0','0','0','0'")},
                      SaleCase{"EmptyFlagIsOne", QStringLiteral("20"), QString(), QString(),
                               QStringLiteral("'20','1','0','1'")}),
    [](const auto &info) { return std::string(info.param.name); });

// Each detail dataset refuses a post whose required field is empty. The result is one message, the
// row kept in insert state and no statement sent.
TEST_F(DetailTest, RefusedDetailPostsKeepTheRow)
{
    Select(QStringLiteral("甲公司"));
    const struct {
        TClientDataSet *ds;
        const char *field;
        const char *message;
    } cases[] = {{frame->CDS2, "SNAME", "请输入姓名"},
                 {frame->CDS3, "sTime", "请输入时间"},
                 {frame->CDS4, "sDate", "请输入日期"}};
    for (const auto &c : cases) {
        Forget();
        Act([&] { c.ds->Append(); });
        Set(c.ds, {{c.field, QString()}});
        EXPECT_FALSE(Act([&] { c.ds->Post(); }));
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(c.ds->State(), dsInsert);
        EXPECT_TRUE(Sent().isEmpty());
        // Cancelling drops the unposted row, so the next case starts from browse state.
        Act([&] { c.ds->Cancel(); });
    }
}

// Ticking a colleague's share first deletes any row for that client and user and then inserts one,
// so repeated ticks cannot pile up rows. Unticking sends a single statement.
TEST_F(DetailTest, ShareTicksAddAndRemoveExactlyOneRow)
{
    // The colleague gets no grants; only its id is needed for the share row.
    const QString user = AddUser(QStringLiteral("buddy"), QStringLiteral("同事"), {});
    Select(QStringLiteral("甲公司"));
    // The share datasets are built explicitly before the colleague's row is looked up in CDS5.
    frame->initCDS5();
    frame->initCDS5_2();
    ASSERT_TRUE(frame->CDS5->Locate(QStringLiteral("ID"), user.toLongLong()));
    EXPECT_EQ(Text(frame->CDS5, "IsUse"), "0");
    Forget();
    Set(frame->CDS5, {{"IsUse", QStringLiteral("1")}});
    EXPECT_TRUE(Act([&] { frame->CDS5->Post(); }));
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("DELETE ClientShare WHERE CID=%1 AND UUID=%2").arg(a, user),
                                   QStringLiteral("INSERT ClientShare(CID,UUID) Values(%1,%2)").arg(a, user)}));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientShare WHERE CID=%1 AND UUID=%2").arg(a, user)), "1");
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientShare")), "1");

    Forget();
    Set(frame->CDS5, {{"IsUse", QStringLiteral("0")}});
    EXPECT_TRUE(Act([&] { frame->CDS5->Post(); }));
    EXPECT_EQ(Sent().size(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientShare")), "0");

    // Loading the client again shows the ticks the database holds.
    Exec(QStringLiteral("INSERT ClientShare(CID,UUID) Values(%1,%2)").arg(a, user));
    // Running the scroll handler again reloads the ticks from the database and picks up the row
    // written directly by Exec.
    frame->CDSAfterScroll();
    ASSERT_TRUE(frame->CDS5->Locate(QStringLiteral("ID"), user.toLongLong()));
    EXPECT_EQ(Text(frame->CDS5, "IsUse"), "1");
}

} // namespace
