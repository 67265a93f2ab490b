// The rules of the client list behind the frame: new clients, changes, the owner rule and
// deletion, each checked by the statement sent, the database afterwards and the message.
#include "FrameFixture.h"
#include "clients/ClientRules.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"

namespace {

// Ten empty strings for FLD1 to FLD10, the columns between NoGetMoney and INDATE in the insert.
const QString kEmptyFields = QStringLiteral("'','','','','','','','','','',");

// name names the test instance; clientName and nextDate are typed, the other two are expected.
struct NewClientCase {
    const char *name;
    QString clientName;
    QString nextDate;
    QString values;     // the statement from the name on
    QString stored;     // ClientName in the database afterwards
};

class NewClient : public FrameTest, public ::testing::WithParamInterface<NewClientCase> {};

// The administrator inserts through the frame's dataset. The detail page is disabled while the row
// is new, one INSERT with UUID '1' is sent, and the frame reloads with the new row first because
// the list is ordered by ID descending.
TEST_P(NewClient, InsertsReloadsAndPutsTheNewClientFirst)
{
    const NewClientCase &c = GetParam();
    // An older client is already listed, so the new one has to come first by ordering, not by
    // being alone.
    AddClient(QStringLiteral("老客户"));
    LoginAdmin();
    OpenFrame();
    Act([&] { frame->CDS->Append(); });
    EXPECT_FALSE(frame->Page1->isEnabled()) << "detail page while a new client is edited";
    Set(frame->CDS, {{"ClientName", c.clientName}, {"Province", QStringLiteral("浙江")},
                     {"NextDate", c.nextDate}});
    EXPECT_TRUE(Act([&] { frame->CDS->Post(); }));

    const QStringList sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    // Empty fields go out as '' except NoGetMoney, which is null; an empty next date is null and a
    // typed one is quoted.
    EXPECT_EQ(sent[0], QStringLiteral("INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,"
                                      "consultType,Trade,NoGetMoney,FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,"
                                      "FLD8,FLD9,FLD10,INDATE,NextDate) values('1',") + c.values);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u'|').toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM Client WHERE ClientName='%1' AND UUID=1")
                        .arg(c.stored)),
              "1");
    // Reloaded: the new client is first, with the key the server gave it.
    EXPECT_EQ(Sent("GetSql").first(),
              "SELECT  TOP 1000 * FROM vClient WHERE 1=1   Order By ID DESC");
    frame->CDS->First();
    EXPECT_EQ(Text(frame->CDS, "ClientName"), c.stored);
    EXPECT_FALSE(frame->CDS->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_TRUE(frame->Page1->isEnabled());
}

// The third case shows the name cleaning: the quote of O'Neil is dropped and < > become 《 》, both
// in the statement and in the database.
INSTANTIATE_TEST_SUITE_P(
    Clients, NewClient,
    ::testing::Values(
        NewClientCase{"WithoutNextDate", QStringLiteral("甲公司"), QString(),
                      QStringLiteral("'甲公司','浙江','','','','','',null,") + kEmptyFields +
                          QStringLiteral("GetDate(),null)"),
                      QStringLiteral("甲公司")},
        NewClientCase{"WithNextDate", QStringLiteral("乙公司"), QStringLiteral("2031-05-06"),
                      QStringLiteral("'乙公司','浙江','','','','','',null,") + kEmptyFields +
                          QStringLiteral("GetDate(),'2031-05-06')"),
                      QStringLiteral("乙公司")},
        NewClientCase{"QuoteAndAngleBrackets", QStringLiteral("O'Neil <华东>"), QString(),
                      QStringLiteral("'ONeil 《华东》','浙江','','','','','',null,") + kEmptyFields +
                          QStringLiteral("GetDate(),null)"),
                      QStringLiteral("ONeil 《华东》")}),
    [](const auto &info) { return std::string(info.param.name); });

// Each refusal leaves the row in insert with the user's city, so he can correct it. The empty name
// is refused before any statement; the duplicate is refused after one statement has been sent.
TEST_F(FrameTest, RefusedNewClientsStayInInsertWithTheUsersValues)
{
    AddClient(QStringLiteral("重名公司"));
    LoginAdmin();
    OpenFrame();
    const struct {
        QString name;
        QString message;
        int sent;
    } cases[] = {{QString(), QStringLiteral("请输入客户名"), 0},
                 {QStringLiteral("重名公司"), QStringLiteral("操作失败,客户名称不能重复"), 1}};
    for (const auto &c : cases) {
        Forget();
        Act([&] { frame->CDS->Append(); });
        Set(frame->CDS, {{"ClientName", c.name}, {"City", QStringLiteral("宁波")}});
        EXPECT_FALSE(Act([&] { frame->CDS->Post(); }));
        EXPECT_EQ(Messages(), QStringList{c.message});
        EXPECT_EQ(Sent().size(), c.sent);
        EXPECT_EQ(frame->CDS->State(), dsInsert);
        EXPECT_EQ(Text(frame->CDS, "City"), "宁波");
        // Cancel ends the insert, so the next case starts with a fresh Append.
        Act([&] { frame->CDS->Cancel(); });
    }
    // Only the client made first remains: neither refused row reached the database.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM Client")), "1");
}

// admin chooses between the administrator and an owner with full client rights; name names the
// instance.
struct UpdateCase {
    const char *name;
    bool admin;
    QString amount;      // typed into NoGetMoney
    QString amountSql;   // what the statement carries
};

class ChangeClient : public FrameTest, public ::testing::WithParamInterface<UpdateCase> {};

// A posted change sends one UPDATE carrying every column from ClientName to NextDate, and no
// reload. A non-administrator's UPDATE also ends with AND UUID=<his id>, the owner condition.
TEST_P(ChangeClient, UpdatesWithoutReloading)
{
    const UpdateCase &c = GetParam();
    QString uid = QStringLiteral("1");
    if (!c.admin)
        uid = AddUser(QStringLiteral("seller"), QStringLiteral("销售甲"), {{kClients, 1, 1, 1}});
    const QString id = AddClient(QStringLiteral("丙公司"), uid);
    c.admin ? LoginAdmin() : LoginAs(QStringLiteral("seller"));
    OpenFrame();
    Set(frame->CDS, {{"Province", QStringLiteral("江苏")}, {"NoGetMoney", c.amount}});
    EXPECT_TRUE(Act([&] { frame->CDS->Post(); }));

    const QString owner = c.admin ? QString() : QStringLiteral(" AND UUID=") + uid;
    // Blanks10 spells FLD1='', through FLD10='',; an empty amount goes out as null.
    EXPECT_EQ(Sent(), QStringList{QStringLiteral("UPDATE Client SET ClientName='丙公司',Province='江苏',"
                                                 "City='杭州',sLevel='跟进中',sType='',consultType='',"
                                                 "Trade='',NoGetMoney=") +
                                  c.amountSql + u',' + Blanks10("FLD%1", "='',") +
                                  QStringLiteral("NextDate=null WHERE ID=") + id + owner});
    EXPECT_TRUE(Sent("GetSql").isEmpty()) << "a changed client is not reloaded";
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Value(QStringLiteral("SELECT Province FROM Client WHERE ID=") + id), "江苏");
    // ISNULL turns a null amount into -1, so the null cases expect -1 and the others the number
    // sent.
    EXPECT_EQ(Value(QStringLiteral("SELECT ISNULL(NoGetMoney,-1) FROM Client WHERE ID=") + id),
              c.amountSql == "null" ? "-1" : c.amountSql);
}

INSTANTIATE_TEST_SUITE_P(Clients, ChangeClient,
                         ::testing::Values(UpdateCase{"Administrator", true, QString(), "null"},
                                           UpdateCase{"Owner", false, QStringLiteral("1234.5"), "1234.5"},
                                           // Text that is no number never reaches the statement.
                                           UpdateCase{"AmountNotANumber", true, QStringLiteral("12;drop"), "null"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Deleting sends the DELETE and one xLog row naming the client. The contact is gone too, although
// no ExecSql names ClientLink, and the frame's list is empty afterwards.
TEST_F(FrameTest, DeletingAClientWritesOneLogRow)
{
    const QString id = AddClient(QStringLiteral("丁公司"));
    AddContact(id, QStringLiteral("张三"));
    LoginAdmin();
    OpenFrame();
    EXPECT_TRUE(Act([&] { frame->CDS->Delete(); }));
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("DELETE Client  WHERE ID=") + id,
                                   QStringLiteral("INSERT xLog(UUID,UNAME,sType,MSG)VALUES (1,'系统管理员',"
                                                  "'删客户','客户=丁公司')")}));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM xLog WHERE sType='删客户' AND MSG='客户=丁公司'")), "1");
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM Client")), "0");
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientLink")), "0");
    EXPECT_TRUE(frame->CDS->IsEmpty());
}

// The owner rule in the detail window, which shows clients of other users too.
TEST_F(FrameTest, OwnerRuleCancelsAChangeToAnotherUsersClient)
{
    const QString other = AddUser(QStringLiteral("other"), QStringLiteral("别人"), {{kClients, 1, 1, 1}});
    const QString seller = AddUser(QStringLiteral("seller"), QStringLiteral("销售甲"), {{kClients, 1, 1, 1}});
    const QString id = AddClient(QStringLiteral("别人的公司"), other);
    // Shared with him: he sees the client, but it is not his.
    Exec(QStringLiteral("INSERT ClientShare(CID,UUID) Values(%1,%2)").arg(id, seller));
    LoginAs(QStringLiteral("seller"));
    frame = std::make_unique<TFrameClient>();
    frame->InitDetail(id);
    Forget();
    Set(frame->CDS, {{"Province", QStringLiteral("江苏")}});
    EXPECT_FALSE(Act([&] { frame->CDS->Post(); }));
    EXPECT_EQ(Messages(), QStringList{"非管理员只能修改删除本人所属的客户"});
    EXPECT_EQ(frame->CDS->State(), dsBrowse);
    EXPECT_EQ(Text(frame->CDS, "Province"), "浙江");
    EXPECT_FALSE(Act([&] { frame->CDS->Delete(); }));
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM Client")), "1");
}

// A user who may change other owners' clients passes the owner rule, but the update keeps
// its owner condition and changes nothing: he is told, instead of seeing a change that the
// database does not hold.
TEST_F(FrameTest, UpdateThatChangesNoRowIsReportedAndStaysInEdit)
{
    const QString other = AddUser(QStringLiteral("other"), QStringLiteral("别人"), {{kClients, 1, 1, 1}});
    // lead is created with isUse 2; the other users keep the default 1.
    const QString lead = AddUser(QStringLiteral("lead"), QStringLiteral("主管"), {{kClients, 1, 1, 1}}, 2);
    const QString id = AddClient(QStringLiteral("别人的公司"), other);
    Exec(QStringLiteral("INSERT ClientShare(CID,UUID) Values(%1,%2)").arg(id, lead));
    LoginAs(QStringLiteral("lead"));
    frame = std::make_unique<TFrameClient>();
    frame->InitDetail(id);
    Forget();
    Set(frame->CDS, {{"Province", QStringLiteral("江苏")}});
    EXPECT_FALSE(Act([&] { frame->CDS->Post(); }));
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_TRUE(Sent()[0].endsWith(QStringLiteral(" WHERE ID=") + id + QStringLiteral(" AND UUID=") + Global->UID));
    EXPECT_EQ(Messages(), QStringList{"操作失败,客户不存在或不属于本人"});
    EXPECT_EQ(frame->CDS->State(), dsEdit);
    EXPECT_EQ(Value(QStringLiteral("SELECT Province FROM Client WHERE ID=") + id), "浙江");
}

// The query frame's list keeps the same rules with the stricter field checks, in order.
struct StrictCase {
    const char *name;
    QString level, money, city;
    QString message; // empty: stored
};

class StrictClientList : public FrameTest, public ::testing::WithParamInterface<StrictCase> {};

// TClientRules with RequireFields checks the row before any statement. A refused row stays in
// insert with one message and no ExecSql sent; an accepted one sends a statement carrying the
// typed amount, or null when none was typed.
TEST_P(StrictClientList, RefusesInOrderBeforeAnyStatement)
{
    const StrictCase &c = GetParam();
    LoginAdmin();
    TClientDataSet list;
    // WHERE 1=0 answers no rows but an active dataset with vClient's fields, ready to append to.
    DoGetSql(QStringLiteral("SELECT * FROM vClient WHERE 1=0"), &list);
    ASSERT_TRUE(list.Active());
    TClientRules rules(&list, {.RequireFields = true});
    Forget();
    Act([&] { list.Append(); });
    Set(&list, {{"ClientName", QStringLiteral("严格公司")}, {"Province", QStringLiteral("浙江")},
                {"City", c.city}, {"sLevel", c.level}, {"sType", QStringLiteral("企业客户")},
                {"consultType", QStringLiteral("展会")}, {"Trade", QStringLiteral("制造业")},
                {"NoGetMoney", c.money}});
    const bool stored = Act([&] { list.Post(); });
    if (c.message.isEmpty()) {
        EXPECT_TRUE(stored);
        ASSERT_EQ(Sent().size(), 1);
        // The amount follows Trade in the statement: '制造业',800, for the owing client and
        // '制造业',null, when none was typed.
        EXPECT_TRUE(Sent()[0].contains(QStringLiteral("'制造业',") + (c.money.isEmpty() ? "null" : c.money) + u','))
            << Sent()[0].toStdString();
    } else {
        EXPECT_FALSE(stored);
        EXPECT_EQ(Messages(), QStringList{c.message});
        EXPECT_TRUE(Sent().isEmpty());
        EXPECT_EQ(list.State(), dsInsert);
    }
}

// OwingWithZero lacks both the amount and the city, yet gets only the amount message: the amount
// rule is checked before the city rule, and zero counts as no amount for an owing client.
INSTANTIATE_TEST_SUITE_P(
    Clients, StrictClientList,
    ::testing::Values(
        StrictCase{"OwingWithoutAmount", QStringLiteral("待收款客户"), QString(), QStringLiteral("杭州"),
                   QStringLiteral("待收款客户，必须录入待收款金额")},
        StrictCase{"OwingWithZero", QStringLiteral("待收款客户"), QStringLiteral("0"), QString(),
                   QStringLiteral("待收款客户，必须录入待收款金额")},
        StrictCase{"NoCity", QStringLiteral("跟进中"), QString(), QString(), QStringLiteral("城市不能为空。")},
        StrictCase{"OwingWithAmount", QStringLiteral("待收款客户"), QStringLiteral("800"), QStringLiteral("杭州"), {}},
        StrictCase{"Complete", QStringLiteral("跟进中"), QString(), QStringLiteral("杭州"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
