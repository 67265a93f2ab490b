// The result tabs: the exact statement and totals of each query button, the row limit with
// the full count, "只保留一个联系人", the date bounds of follow-ups and sales, the client
// list's stricter refusals, the detail tabs following the selection, and the buttons that
// hand a grid to other pieces (SMS, export, layouts, the detail window).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>

#include "QueryFixture.h"
#include "clients/UnitFormClientDetail.h"
#include "clients/UnitFrameClient.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "query/ConversionChart.h"
#include "query/UnitFormSMS.h"
#include "widgets/DateEdit.h"
#include "widgets/FrameLayout.h"
#include "widgets/GridColumn.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"

namespace {

// ContactSearchSql of a text as the statements carry it.
QString contactSearch(const QString &text)
{
    // The text, wrapped in '% and %', fills every %1. ClientName appears twice and there are two
    // spaces after WHERE, because the expected text must match the frame's statements character
    // for character.
    return QStringLiteral(" AND ID IN (SELECT ID FROM vClientLink WHERE  ClientName LIKE %1 OR Phone LIKE %1 OR HomeTel "
                          "LIKE %1 OR ClientName LIKE %1 OR QQ LIKE %1 OR SNAME LIKE %1 OR Nick LIKE %1 OR TEL LIKE %1 "
                          "OR FLD11 LIKE %1)")
        .arg(QStringLiteral("'%") + text + QStringLiteral("%'"));
}

void chooseId(QComboBox *box, const QString &id)
{
    // Combo data holds ids as numbers, so a string id would never be found.
    const int i = box->findData(id.toLongLong());
    // Index 0 is the no-choice entry, so a real id must be found at 1 or later. ASSERT_GE returns
    // only from this helper.
    ASSERT_GE(i, 1) << box->objectName().toStdString() << " has no " << id.toStdString();
    box->setCurrentIndex(i);
}

TEST_F(QueryTest, EachTabSendsItsStatement)
{
    const People p = AddPeople();
    AddPeopleClients(p);
    // The contact 小张 belongs to 同事的, so the contact search in 客户检索 has one hit.
    AddContact(Value(QStringLiteral("SELECT ID FROM Client WHERE ClientName='同事的'")), QStringLiteral("小张"));
    LoginAs(QStringLiteral("seller"));
    OpenFrame();
    const QString limit =
        QStringLiteral(" AND (UUID=%1 OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=%2) OR ID IN(SELECT CID FROM "
                       "ClientShare WHERE UUID=%1))")
            .arg(p.seller, p.role);
    const QString client = QStringLiteral(" AND ClientName LIKE '%的%'");
    // In the group statement the visibility limit comes first, then user and department, then the
    // contact search with the trimmed text.
    const QString groupConditions = limit + QStringLiteral(" AND UUID=%1 AND OrgID=%2").arg(p.colleague, p.east) +
                                    contactSearch(QStringLiteral("同"));
    // GetSql sends are compared only as a prefix, since a query can be followed by the detail
    // statements of the new selection. GetValue counts are compared whole.
    const struct {
        const char *tab;
        std::function<void()> query;
        QStringList lists;  // GetSql
        QStringList counts; // GetValue
        std::function<void()> check;
    } cases[] = {
        {"分组查询",
         [&] {
             frame->Tree1->setCurrentItem(Node(QStringLiteral("全部客户")));
             chooseId(frame->EUSER, p.colleague);
             chooseId(frame->EORG, p.east);
             // The group text has spaces on both sides; the statement carries it trimmed.
             frame->EF->setEditText(QStringLiteral(" 同 "));
             frame->BtnS1->click();
         },
         {QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE 1=1 ") + groupConditions + QStringLiteral(" Order By ID DESC")},
         {QStringLiteral("SELECT COUNT(*) FROM vClient WHERE 1=1 ") + groupConditions},
         [&] {
             EXPECT_EQ(Texts(frame->CDS1), QStringList{"同事的"});
             EXPECT_EQ(frame->LT->text(), QStringLiteral("总计:1"));
             // Used once: the combo is empty again, the text is in its history.
             EXPECT_TRUE(frame->EF->currentText().isEmpty());
             EXPECT_GE(frame->EF->findText(QStringLiteral("同")), 0);
         }},
        {"客户检索",
         [&] {
             frame->EClientName->setText(QStringLiteral("的"));
             frame->BtnS2->click();
         },
         {QStringLiteral("SELECT TOP 1000 * FROM vClientLink WHERE 1=1 ") + limit + client + QStringLiteral(" Order By ID DESC")},
         {QStringLiteral("SELECT COUNT(*) FROM vClientLink WHERE 1=1 ") + limit + client,
          QStringLiteral("SELECT COUNT(DISTINCT ID) FROM vClientLink WHERE 1=1 ") + limit + client},
         [&] {
             EXPECT_EQ(Texts(frame->CDS2, "SNAME"), QStringList{"小张"});
             EXPECT_EQ(frame->LT2->text(), QStringLiteral("总计 客户:1,联系人:1"));
         }},
        {"跟进信息",
         [&] {
             chooseId(frame->CUSER3, p.colleague);
             // The upper bound goes through DateADD(Day,1,...) with <=, so follow-ups of the whole
             // last day are included. The recorder text is trimmed and written back into its box.
             frame->DATE3_1->setText(QStringLiteral("2024-01-01"));
             frame->DATE3_2->setText(QStringLiteral("2024-01-31"));
             frame->EGPEOPLE3->setText(QStringLiteral(" 王 "));
             frame->BtnS3->click();
         },
         {QStringLiteral("SELECT TOP 1000 * FROM vClientRec WHERE 1=1 ") + limit +
          QStringLiteral(" AND UUID=%1 AND sTime >= '2024-01-01' AND sTime<=DateADD(Day,1,'2024-01-31') AND GPEOPLE "
                         "LIKE  '%王%' Order By sTime DESC")
              .arg(p.colleague)},
         {},
         [&] { EXPECT_EQ(frame->EGPEOPLE3->text(), QStringLiteral("王")); }},
        {"成单信息",
         [&] {
             chooseId(frame->CUSER4, p.seller);
             // A cleared start date adds no lower bound, and a sale's upper bound compares sDate
             // with the day itself.
             frame->Date4_1->clear();
             frame->Date4_2->setText(QStringLiteral("2024-01-31"));
             frame->E4GPEOPLE->setText(QStringLiteral("李"));
             frame->BtnS4->click();
         },
         {QStringLiteral("SELECT  TOP 1000 * FROM vClientSale WHERE 1=1 ") + limit +
          QStringLiteral(" AND UUID=%1 AND sDate<='2024-01-31' AND GPEOPLE LIKE  '%李%' Order By sDate DESC").arg(p.seller)},
         {},
         nullptr},
        {"共享检索",
         [&] {
             chooseId(frame->CUSER5_1, p.outsider);
             chooseId(frame->CUSER5_2, p.seller);
             frame->BtnS5->click();
         },
         {QStringLiteral("SELECT TOP 1000 * FROM vClientShare WHERE 1=1 ") + limit +
          QStringLiteral(" AND UUID=%1 AND SHAREID=%2 Order By ID DESC").arg(p.outsider, p.seller)},
         {},
         [&] { EXPECT_EQ(Texts(frame->CDS5), QStringList{"共享的"}); }},
        {"收藏客户",
         [&] {
             // Favourites are those of the logged-in user through SUID. Here the contact search
             // comes before the owner condition, unlike the other tabs.
             frame->EF6->setText(QStringLiteral(" 销售 "));
             chooseId(frame->CUSER6, p.seller);
             frame->BtnS6->click();
         },
         {QStringLiteral("SELECT TOP 1000 * FROM vClientFav WHERE SUID=") + p.seller + limit +
          contactSearch(QStringLiteral("销售")) + QStringLiteral(" AND UUID=%1 Order By ID DESC").arg(p.seller)},
         {},
         [&] { EXPECT_EQ(frame->EF6->text(), QStringLiteral("销售")); }},
        {"客户转化率",
         [&] {
             // Only the end is set. The statements show the bound used for the untouched start
             // box, and the conversion tab sends two stored procedure calls instead of SELECTs.
             frame->DATE7_2->setText(QStringLiteral("2030-12-31"));
             frame->BtnS7->click();
         },
         {QStringLiteral("GetOrgTj '2000-01-01','2030-12-31'"), QStringLiteral("GetUserTj '2000-01-01','2030-12-31'")},
         {},
         [&] {
             // No visibility limit: every department and user is counted.
             EXPECT_TRUE(Texts(frame->CDS7, "OrgName").contains(QStringLiteral("西区")));
             // The chart's names follow the department rows, then the user rows once it is
             // switched to Users.
             EXPECT_EQ(frame->ChartZHL->Names(), Texts(frame->CDS7, "OrgName"));
             frame->ChartZHL->Show(TConversionChart::Kind::Users);
             EXPECT_EQ(frame->ChartZHL->Names(), Texts(frame->CDS8, "UName"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab);
        Forget();
        c.query();
        // mid(0, size) keeps a shorter send list as it is, so a missing statement still fails the
        // comparison.
        EXPECT_EQ(Sent("GetSql").mid(0, c.lists.size()), c.lists);
        EXPECT_EQ(Sent("GetValue"), c.counts);
        if (c.check)
            c.check();
        // The frame is usable again however the query went.
        EXPECT_TRUE(frame->isEnabled());
    }
}

TEST_F(QueryTest, AGroupListsAtMostTheLimitButCountsAll)
{
    const People p = AddPeople();
    AddPeopleClients(p); // three of the five are in 东区
    // MAXREC set to 2 becomes the TOP of the list statements, and both info labels show it.
    Exec(QStringLiteral("UPDATE xSetting SET IV=2 WHERE SN='MAXREC'"));
    LoginAdmin();
    OpenFrame();
    EXPECT_EQ(frame->LINFO1->text(), QStringLiteral("最多显示[2]条记录"));
    EXPECT_EQ(frame->LINFO2->text(), QStringLiteral("最多显示[2]条记录"));
    Click(QStringLiteral("全部客户"));
    // Only two rows are listed, but the total stays 5 because the count statement has no TOP.
    EXPECT_EQ(frame->CDS1->RecordCount(), 2);
    EXPECT_EQ(frame->LT->text(), QStringLiteral("总计:5"));
    chooseId(frame->EORG, p.west);
    frame->BtnS1->click();
    EXPECT_EQ(Texts(frame->CDS1), (QStringList{"共享的", "外人的"}));
    EXPECT_EQ(frame->LT->text(), QStringLiteral("总计:2"));
}

TEST_F(QueryTest, OneContactPerClient)
{
    const struct {
        const char *client;
        int contacts;
    } clients[] = {{"测试甲", 3}, {"测试乙", 2}, {"测试丙", 2}, {"别的", 1}};
    QStringList ids;
    for (const auto &c : clients) {
        const QString id = AddClient(QString::fromUtf8(c.client));
        for (int i = 0; i < c.contacts; ++i)
            AddContact(id, QStringLiteral("联系人%1").arg(i));
        ids << id;
    }
    LoginAdmin();
    OpenFrame();
    frame->EClientName->setText(QStringLiteral("测试"));
    frame->BtnS2->click();
    EXPECT_EQ(frame->LT2->text(), QStringLiteral("总计 客户:3,联系人:7"));
    EXPECT_EQ(frame->CDS2->RecordCount(), 7);

    const auto shownClients = [this] {
        QStringList names = Texts(frame->CDS2);
        names.sort();
        return names;
    };
    const QStringList each = {"测试丙", "测试乙", "测试甲"};
    // Of each client, its first row in result order.
    const QStringList rowIds = Texts(frame->CDS2, "ID"), names = Texts(frame->CDS2, "SNAME");
    // A row is its client's first when indexOf finds its ID at that very row. With "一个联系人" ticked,
    // exactly these contacts must remain.
    QStringList first;
    for (int r = 0; r < rowIds.size(); ++r)
        if (rowIds.indexOf(rowIds[r]) == r)
            first << names[r];
    frame->CheckBox1->click();
    EXPECT_EQ(shownClients(), each);
    EXPECT_EQ(Texts(frame->CDS2, "SNAME"), first);
    // A new result while ticked: still one row per client, the new contact included.
    AddContact(ids[1], QStringLiteral("新联系人"));
    frame->BtnS2->click();
    EXPECT_EQ(shownClients(), each);
    EXPECT_EQ(frame->LT2->text(), QStringLiteral("总计 客户:3,联系人:8"));
    frame->CheckBox1->click();
    // Unticking restores every row of the current result, and ticking again filters it once more.
    EXPECT_EQ(frame->CDS2->RecordCount(), 8);
    frame->CheckBox1->click();
    EXPECT_EQ(frame->CDS2->RecordCount(), 3);
}

TEST_F(QueryTest, DateBoundsOfFollowUpsAndSales)
{
    const QString cid = AddClient(QStringLiteral("甲公司"));
    // The times lie just before, at and after the start and end of one middle day, so both bounds'
    // edges are tested.
    for (const char *t : {"2024-03-09 23:59:59", "2024-03-10 00:00:00", "2024-03-10 18:30:00", "2024-03-11 00:00:00",
                          "2024-03-11 00:00:01"})
        Exec(QStringLiteral("INSERT INTO ClientRec(CID,sTitle,sConent,sTime,GPEOPLE) values(%1,'电话','%2','%2','王')")
                 .arg(cid, QLatin1String(t)));
    for (const char *d : {"2024-03-09", "2024-03-10", "2024-03-11"})
        Exec(QStringLiteral("INSERT INTO ClientSale(CID,consultType,sDate,sMoney,sMemo,GPEOPLE) values(%1,'展会','%2',100,"
                            "'%2','王')")
                 .arg(cid, QLatin1String(d)));
    LoginAdmin();
    OpenFrame();

    // A follow-up day reaches to the midnight that ends it.
    frame->DATE3_1->setText(QStringLiteral("2024-03-10"));
    // With both bounds on the middle day, the DateADD upper bound takes in the following midnight
    // exactly. The second just before the day and the second just after it stay out, and rows come
    // newest first.
    frame->DATE3_2->setText(QStringLiteral("2024-03-10"));
    frame->BtnS3->click();
    EXPECT_EQ(Texts(frame->CDS3, "sConent"),
              (QStringList{"2024-03-11 00:00:00", "2024-03-10 18:30:00", "2024-03-10 00:00:00"}));
    // A sale's upper bound is the day itself.
    frame->Date4_1->setText(QStringLiteral("2024-03-10"));
    // Sales compare sDate <= the day itself, so only the middle day remains.
    frame->Date4_2->setText(QStringLiteral("2024-03-10"));
    frame->BtnS4->click();
    EXPECT_EQ(Texts(frame->CDS4, "sMemo"), QStringList{"2024-03-10"});
    // A cleared bound is no bound.
    frame->Date4_1->clear();
    // With no lower bound, the earlier day joins, and the later day stays out.
    frame->BtnS4->click();
    EXPECT_EQ(Texts(frame->CDS4, "sMemo"), (QStringList{"2024-03-10", "2024-03-09"}));
}

TEST_F(QueryTest, TheClientListRefusesIncompleteClientsInOrder)
{
    const QString id = AddClient(QStringLiteral("甲公司"));
    // Type, way and trade are set here so that each refused case differs from an accepted client
    // only by its own values.
    Exec(QStringLiteral("UPDATE Client SET sType='企业客户',consultType='展会',Trade='制造业' WHERE ID=") + id);
    LoginAdmin();
    OpenFrame();
    ASSERT_EQ(Texts(frame->CDS1), QStringList{"甲公司"});
    using Values = std::vector<std::pair<const char *, QString>>;
    // The order of the checks shows in the cases. The owed amount is checked first, and zero
    // counts like empty. Province comes before city, then level, type and way. Type comes before
    // trade, so "no trade" with an empty type reports the type. Text of only spaces counts as
    // empty.
    const struct {
        const char *what;
        Values values;
        QString message;
    } refused[] = {
        {"owed, no amount", {{"sLevel", "待收款客户"}, {"NoGetMoney", ""}}, QStringLiteral("待收款客户，必须录入待收款金额")},
        {"owed, zero", {{"sLevel", "待收款客户"}, {"NoGetMoney", "0"}}, QStringLiteral("待收款客户，必须录入待收款金额")},
        {"no city", {{"City", ""}}, QStringLiteral("城市不能为空。")},
        {"no province nor city", {{"Province", " "}, {"City", ""}}, QStringLiteral("省份不能为空。")},
        {"no level", {{"sLevel", ""}}, QStringLiteral("客户等级不能为空。")},
        {"no type", {{"sType", ""}}, QStringLiteral("客户类型不能为空。")},
        {"no way", {{"consultType", ""}}, QStringLiteral("咨询方式不能为空。")},
        {"no trade", {{"Trade", "  "}, {"sType", ""}}, QStringLiteral("客户类型不能为空。")},
        {"only the trade", {{"Trade", "  "}}, QStringLiteral("所属行业不能为空。")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        Forget();
        Act([&] {
            frame->CDS1->Edit();
            for (const auto &[field, value] : c.values)
                frame->CDS1->FieldByName(QString::fromLatin1(field))->SetAsString(value);
            // Each refused Post must show one message, send nothing and leave the row in edit
            // mode. Cancel then returns the row to browse for the next case.
            frame->CDS1->Post();
        });
        EXPECT_EQ(Messages(), QStringList{c.message});
        EXPECT_TRUE(Sent().isEmpty());
        EXPECT_EQ(frame->CDS1->State(), dsEdit);
        frame->CDS1->Cancel();
    }

    Forget();
    Act([&] {
        frame->CDS1->Edit();
        frame->CDS1->FieldByName(QStringLiteral("sLevel"))->SetAsString(QStringLiteral("待收款客户"));
        // A nonzero amount passes. Exactly one statement is sent, with the amount in its SET list,
        // and the database then holds it.
        frame->CDS1->FieldByName(QStringLiteral("NoGetMoney"))->SetAsString(QStringLiteral("1500"));
        frame->CDS1->Post();
    });
    EXPECT_TRUE(Messages().isEmpty());
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_TRUE(Sent()[0].contains(QStringLiteral(",NoGetMoney=1500,"))) << Sent()[0].toStdString();
    EXPECT_EQ(Value(QStringLiteral("SELECT NoGetMoney FROM Client WHERE ID=") + id), QStringLiteral("1500"));

    // A new client is saved with its amount and the group is queried again for its key.
    Forget();
    // After the insert, the group statement is sent again. The new client, being newest, comes
    // first in the list.
    Act([&] {
        frame->CDS1->Append();
        for (auto [f, v] : {std::pair{"ClientName", "乙公司"}, {"Province", "江苏"}, {"City", "南京"},
                            {"sLevel", "跟进中"}, {"sType", "个人客户"}, {"consultType", "微信"}, {"Trade", "制造业"}})
            frame->CDS1->FieldByName(QString::fromLatin1(f))->SetAsString(QString::fromUtf8(v));
        frame->CDS1->Post();
    });
    EXPECT_TRUE(Messages().isEmpty());
    ASSERT_FALSE(Sent().isEmpty());
    EXPECT_TRUE(Sent()[0].startsWith(QStringLiteral(
        "INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,consultType,Trade,NoGetMoney,FLD1,")));
    EXPECT_EQ(Sent("GetSql").value(0), QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE 1=1  AND UUID=1 Order By ID DESC"));
    EXPECT_EQ(Texts(frame->CDS1), (QStringList{"乙公司", "甲公司"}));
}

TEST_F(QueryTest, DetailTabsFollowTheSelection)
{
    const QString a = AddClient(QStringLiteral("甲公司"));
    const QString b = AddClient(QStringLiteral("乙公司"));
    AddContact(a, QStringLiteral("张三"));
    AddContact(a, QStringLiteral("李四"));
    AddContact(b, QStringLiteral("王五"));
    LoginAdmin();
    OpenFrame();
    ASSERT_EQ(Texts(frame->CDS1), (QStringList{"乙公司", "甲公司"}));
    // 乙公司 was added last, so with ID DESC it is row 0 and current.
    EXPECT_EQ(frame->CurrentClient().CID, b);
    EXPECT_TRUE(frame->PageControl1->isEnabled());

    // Selecting another row loads its five detail lists in a fixed order: contacts, follow-ups,
    // sales, shares, then changes. Each is keyed on the new client.
    frame->View1->SelectRow(1);
    QApplication::processEvents();
    EXPECT_EQ(frame->CurrentClient().CID, a);
    EXPECT_EQ(Sent("GetSql"), (QStringList{
                                  QStringLiteral("SELECT * FROM ClientLink WHERE CID=%1    Order By ID DESC").arg(a),
                                  QStringLiteral("SELECT * FROM ClientRec WHERE  CID=%1   Order By ID DESC").arg(a),
                                  QStringLiteral("SELECT * FROM ClientSale WHERE  CID=%1    Order By ID DESC").arg(a),
                                  QStringLiteral("SELECT * FROM vClientShare WHERE ID = %1   Order By ID DESC").arg(a),
                                  QStringLiteral("SELECT * FROM ClientChg WHERE CID=%1   Order By ID DESC").arg(a),
                              }));
    EXPECT_EQ(Texts(frame->CDS12, "SNAME"), (QStringList{"李四", "张三"}));
    // The People column of the follow-up view offers the names of the client's contacts, in the
    // same newest-first order.
    EXPECT_EQ(FindViewColumn(frame->View13, QStringLiteral("People"))->Items, (QStringList{"李四", "张三"}));

    // A deleted contact stays offered to the follow-ups until the next contact post or client.
    Forget();
    // The deleted contact is gone from the database, but the People choices keep both names.
    ASSERT_TRUE(frame->CDS12->Locate(QStringLiteral("SNAME"), QStringLiteral("张三")));
    Act([&] { frame->CDS12->Delete(); });
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientLink WHERE CID=") + a), QStringLiteral("1"));
    EXPECT_EQ(FindViewColumn(frame->View13, QStringLiteral("People"))->Items, (QStringList{"李四", "张三"}));

    // A new follow-up names its recorder column in capitals.
    Forget();
    // The insert takes the current client's CID as a quoted value, and the new follow-up is the
    // only row of CDS13.
    Act([&] {
        frame->CDS13->Append();
        frame->CDS13->FieldByName(QStringLiteral("sTitle"))->SetAsString(QStringLiteral("电话"));
        frame->CDS13->Post();
    });
    ASSERT_FALSE(Sent().isEmpty());
    EXPECT_TRUE(Sent()[0].startsWith(
        QStringLiteral("INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime,GPEOPLE) values('%1','电话'").arg(a)))
        << Sent()[0].toStdString();
    EXPECT_EQ(frame->CDS13->RecordCount(), 1);

    // Several rows selected: the focused one is current.
    frame->View1->SelectRow(0, true);
    // Selecting row 0 in addition keeps several rows selected. The current client is the one on
    // the focused row.
    QApplication::processEvents();
    EXPECT_EQ(frame->CurrentClient().CID, b);

    // Nothing found: no current client, the details are disabled.
    frame->EF->setEditText(QStringLiteral("没有这个"));
    // An empty result sets the current CID to "0" and disables the detail pages.
    frame->BtnS1->click();
    EXPECT_TRUE(frame->CDS1->IsEmpty());
    EXPECT_EQ(frame->CurrentClient().CID, QStringLiteral("0"));
    EXPECT_FALSE(frame->PageControl1->isEnabled());
}

TEST_F(QueryTest, ButtonsHandTheirGridOn)
{
    const QString a = AddClient(QStringLiteral("甲公司"));
    AddContact(a, QStringLiteral("张三"), QStringLiteral("13800000001"));
    AddContact(a, QStringLiteral("李四"), QStringLiteral("021-5555666"));
    Exec(QStringLiteral("INSERT INTO ClientRec(CID,sTitle,sConent,sTime,GPEOPLE) values(%1,'电话','回访',GetDate(),'王')").arg(a));
    Exec(QStringLiteral("INSERT ClientFav(CID,SUID) Values(%1,1)").arg(a));
    LoginAdmin();
    OpenFrame();

    // "发送短信" reads the selected contacts of its own tab.
    for (QPushButton *b : {frame->BtnSendSMS, frame->BtnSendSMS6}) {
        // With nothing selected, both SMS buttons refuse with "请选联系人".
        Forget();
        b->click();
        EXPECT_EQ(Messages(), QStringList{"请选联系人"}) << b->objectName().toStdString();
    }
    frame->BtnS2->click();
    frame->View2->SelectAll();
    Forget();
    QString phone;
    // The dialog hook is set before the click, so it sees the form the button opens. The landline
    // is counted in "1个手机无效" and only the mobile number is handed on.
    onDialog<TFormSMS>([&](TFormSMS *f) { phone = f->Phone; });
    frame->BtnSendSMS->click();
    EXPECT_EQ(Messages(), QStringList{"1个手机无效"});
    EXPECT_EQ(phone, QStringLiteral("13800000001"));

    // A double click on a follow-up opens its client.
    frame->BtnS3->click();
    ASSERT_EQ(frame->CDS3->RecordCount(), 1);
    QString shown;
    onDialog<TFormClientDetail>([&](TFormClientDetail *d) { shown = Texts(d->Frame()->CDS).value(0); });
    // The double click opens the detail window on the follow-up's client; the hook reads the first
    // name of its grid.
    emit frame->View3->DblClick();
    EXPECT_EQ(shown, QStringLiteral("甲公司"));
    // An empty list opens nothing.
    frame->DBLVIEW(frame->CDS5);

    // Export names.
    const std::pair<QPushButton *, QStringList> exports[] = {
        {frame->BtnExport1, {"客户资料"}}, {frame->BtnExport2, {"客户资料"}}, {frame->BtnExport3, {"跟进信息"}},
        {frame->BtnExport4, {"成单记录"}}, {frame->BtnExport5, {"共享信息"}}, {frame->BtnExport6, {"收藏客户"}},
        {frame->BtnExport7, {"客户转化率(部门)", "客户转化率(用户)"}}};
    // The other result tabs are queried first, so each export has a grid with rows.
    frame->BtnS4->click();
    frame->BtnS5->click();
    frame->BtnS6->click();
    frame->BtnS7->click();
    for (const auto &[button, names] : exports) {
        Forget();
        // Every button goes through BtnExport1Click with itself as sender. The conversion tab
        // suggests two files, one per grid.
        Act([&] { frame->BtnExport1Click(button); });
        QStringList suggested;
        for (const auto &s : m_prompts.shown)
            if (s.kind == QLatin1String("save")) {
                // "(date)name.xls"
                QString name = QFileInfo(s.text).fileName();
                // The suggested file name starts with a bracketed part. Cutting up to the first
                // ')' and chopping the four characters of ".xls" leaves the export name.
                name = name.mid(name.indexOf(u')') + 1);
                name.chop(4);
                suggested << name;
            }
        EXPECT_EQ(suggested, names) << button->objectName().toStdString();
    }
}

TEST_F(QueryTest, LayoutsOfTheTabs)
{
    AddClient(QStringLiteral("甲公司"));
    LoginAdmin();
    OpenFrame();
    TGridColumn *fav = frame->View6->Columns(2);
    // Btn16 saves View6 to the layout file "客户资料查询6", and Btn26 reads it back, restoring the saved
    // width of 321.
    fav->SetWidth(321);
    frame->Btn16->click();
    EXPECT_EQ(Messages(), QStringList{"操作成功"});
    EXPECT_TRUE(QFile::exists(TFrameLayout::FilePath(QStringLiteral("客户资料查询6"))));
    fav->SetWidth(100);
    Forget();
    frame->Btn26->click();
    EXPECT_EQ(fav->Width(), 321);
    EXPECT_EQ(Messages(), QStringList{"操作成功"});

    // The group list's pair stores the detail views and both pane sizes too.
    frame->Splitter1->setSizes({230, 1050});
    // Btn1 saves the group view and five detail views to files ending _2 to _6. It also writes the
    // tree width and the bottom panel height under "ClientQ".
    frame->cxSplitter1->setSizes({400, 300});
    Forget();
    frame->Btn1->click();
    for (const char *f : {"客户资料查询1", "客户资料查询1_2", "客户资料查询1_3", "客户资料查询1_4", "客户资料查询1_5",
                          "客户资料查询1_6"})
        EXPECT_TRUE(QFile::exists(TFrameLayout::FilePath(QString::fromUtf8(f)))) << f;
    EXPECT_EQ(ReadRegInt(QStringLiteral("ClientQ"), QStringLiteral("Tree1.Width")), frame->Tree1->width());
    EXPECT_EQ(ReadRegInt(QStringLiteral("ClientQ"), QStringLiteral("PanelB.Height")), frame->PanelB->height());
    const int tree = frame->Tree1->width();
    frame->Splitter1->setSizes({150, 1130});
    frame->View13->SetGroupByBoxVisible(true);
    // Btn2 restores the saved tree width over the new splitter sizes and hides the group-by box
    // again.
    frame->Btn2->click();
    EXPECT_EQ(frame->Tree1->width(), tree);
    EXPECT_FALSE(frame->View13->GroupByBoxVisible());

    // A new frame restores the result grids silently.
    Forget();
    // A new frame loads the saved View6 layout without showing "操作成功".
    OpenFrame();
    EXPECT_EQ(frame->View6->Columns(2)->Width(), 321);
    EXPECT_TRUE(Messages().isEmpty());
}

} // namespace
