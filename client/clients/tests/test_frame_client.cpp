// The frame as a user meets it: the list statements, the contact search with pinyin
// initials, the batch change, the rights on toolbar and tabs, the detail window.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>

#include "FrameFixture.h"
#include "clients/UnitFormClientDetail.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/GridView.h"

namespace {

// Display texts of the ClientName column, row by row in the dataset's current order.
QStringList clientNames(TClientDataSet *ds)
{
    QStringList out;
    const int col = ds->FieldIndex(QStringLiteral("ClientName"));
    for (int r = 0; r < ds->rowCount(); ++r)
        out << ds->displayText(r, col);
    return out;
}

// A user with the clients grant sees only clients whose UUID is its own, in descending ID. The
// client added last comes first and the administrator's client is missing.
TEST_F(FrameTest, ListShowsAUsersOwnClientsNewestFirst)
{
    const QString seller = AddUser(QStringLiteral("seller"), QStringLiteral("销售甲"), {{kClients, 1, 1, 1}});
    AddClient(QStringLiteral("管理员的"));
    AddClient(QStringLiteral("旧的"), seller);
    AddClient(QStringLiteral("新的"), seller);
    LoginAs(QStringLiteral("seller"));
    OpenFrame();
    frame->Btn3->click();
    // The first GetSql statement is the list query, and its spacing is compared exactly.
    EXPECT_EQ(Sent("GetSql").first(), QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE UUID=") + seller +
                                          QStringLiteral("   Order By ID DESC"));
    EXPECT_EQ(clientNames(frame->CDS), (QStringList{"新的", "旧的"}));
    // The details are those of the first client.
    EXPECT_EQ(frame->CurrentClient().CID,
              Value(QStringLiteral("SELECT ID FROM Client WHERE ClientName='新的'")));
}

// Users type pinyin initials in either case; blanks around the text are dropped.
TEST_F(FrameTest, ContactSearchFindsPinyinInitials)
{
    const QString a = AddClient(QStringLiteral("甲公司"));
    AddContact(a, QStringLiteral("张三"));
    AddContact(AddClient(QStringLiteral("乙公司")), QStringLiteral("李四"));
    LoginAdmin();
    OpenFrame();
    // Each typed text with the client names it should find: lower case, upper case with blanks,
    // mixed case, a Chinese character, and one that matches nothing.
    const struct {
        QString typed;
        QStringList found;
    } cases[] = {{QStringLiteral("zs"), {"甲公司"}},
                 {QStringLiteral(" ZS "), {"甲公司"}},
                 {QStringLiteral("Ls"), {"乙公司"}},
                 {QStringLiteral("张"), {"甲公司"}},
                 {QStringLiteral("zz"), {}}};
    for (const auto &c : cases) {
        Forget();
        frame->EF->setText(c.typed);
        frame->Btn3->click();
        EXPECT_EQ(clientNames(frame->CDS), c.found) << c.typed.toStdString();
        // The search box itself is trimmed in place.
        EXPECT_EQ(frame->EF->text(), c.typed.trimmed());
        // The statement carries the trimmed text as typed, case kept, once for each searched
        // column.
        const QString l = QStringLiteral("'%") + c.typed.trimmed() + QStringLiteral("%'");
        EXPECT_EQ(Sent("GetSql").first(),
                  QStringLiteral("SELECT  TOP 1000 * FROM vClient WHERE 1=1 AND ID IN (SELECT ID FROM vClientLink "
                                 "WHERE  ClientName LIKE %1 OR Phone LIKE %1 OR HomeTel LIKE %1 OR ClientName LIKE "
                                 "%1 OR QQ LIKE %1 OR SNAME LIKE %1 OR Nick LIKE %1 OR TEL LIKE %1 OR FLD11 LIKE "
                                 "%1)   Order By ID DESC")
                      .arg(l));
    }
}

// The batch change of the owner: the first item of ComboBox1 maps to the UUID column, and every
// selected client moves to the user whose name is typed.
TEST_F(FrameTest, BatchChangeOfTheOwnerByName)
{
    const QString seller = AddUser(QStringLiteral("seller"), QStringLiteral("销售甲"), {{kClients, 1, 1, 1}});
    const QString a = AddClient(QStringLiteral("甲公司"));
    const QString b = AddClient(QStringLiteral("乙公司"));
    AddClient(QStringLiteral("丙公司"));
    LoginAdmin();
    OpenFrame();
    EXPECT_EQ(frame->ComboBox1->itemText(0), "所属人员");
    EXPECT_EQ(frame->BatchColumns().first(), "UUID");
    frame->View1->ClearSelection();
    for (const QString &name : {QStringLiteral("甲公司"), QStringLiteral("乙公司")}) {
        frame->CDS->Locate(QStringLiteral("ClientName"), name);
        // The second argument true adds each row to the selection instead of replacing it.
        frame->View1->SelectRow(frame->CDS->currentRow(), true);
    }
    frame->ComboBox1->setCurrentIndex(0);

    // Blank input and an unknown user are both refused with a message before any statement goes
    // out.
    const struct {
        QString typed;
        QString message;
    } refused[] = {{QStringLiteral("  "), QStringLiteral("请输入用户")}, {QStringLiteral("无名氏"), QStringLiteral("无此用户")}};
    for (const auto &c : refused) {
        Forget();
        // The confirmation is answered with 1, which lets the change go on; 2 further down stops
        // it.
        m_prompts.confirmAnswers = {1};
        frame->Edit1->setText(c.typed);
        frame->Button1->click();
        EXPECT_EQ(Messages(), QStringList{c.message});
        EXPECT_TRUE(Sent().isEmpty());
    }

    Forget();
    m_prompts.confirmAnswers = {1};
    // Blanks around the name are dropped before the UserInfo lookup.
    frame->Edit1->setText(QStringLiteral(" 销售甲 "));
    frame->Button1->click();
    EXPECT_EQ(Sent("GetValue"), QStringList{"SELECT TOP 1 ID FROM UserInfo WHERE UNAME='销售甲'"});
    ASSERT_EQ(Sent().size(), 1);
    // The order of the two ids inside IN follows the selection, which the test does not fix, so
    // both orders pass.
    EXPECT_TRUE(Sent()[0] == QStringLiteral("update client set UUID='%1' WHERE ID IN(%2,%3)").arg(seller, a, b) ||
                Sent()[0] == QStringLiteral("update client set UUID='%1' WHERE ID IN(%3,%2)").arg(seller, a, b))
        << Sent()[0].toStdString();
    EXPECT_EQ(Messages(), QStringList{"操作成功"});
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM Client WHERE UUID=") + seller), "2");

    // Cancelled at the question: nothing happens.
    Forget();
    // Answering 2 stops the change before any statement.
    m_prompts.confirmAnswers = {2};
    frame->Button1->click();
    EXPECT_TRUE(Sent().isEmpty());
}

// With nothing selected the change is refused with a message, whichever column is chosen.
TEST_F(FrameTest, BatchChangeWithoutSelectionAsksForRecords)
{
    AddClient(QStringLiteral("甲公司"));
    LoginAdmin();
    OpenFrame();
    frame->View1->ClearSelection();
    m_prompts.confirmAnswers = {1};
    frame->ComboBox1->setCurrentIndex(1);
    frame->Button1->click();
    EXPECT_EQ(Messages(), QStringList{"请选记录"});
    EXPECT_TRUE(Sent().isEmpty());
}

// Expected toolbar buttons, visible tabs and first batch item for one role.
struct RightsCase {
    const char *name;
    std::vector<Grant> grants;
    bool importTemplates, exportButton, batch;
    QStringList tabs;
    QString firstBatchItem;
};

class FrameRights : public FrameTest, public ::testing::WithParamInterface<RightsCase> {};

// The import and template buttons follow the import right. Export follows its own grant, which
// "Everything" holds with all bits off.
TEST_P(FrameRights, ToolbarAndTabsFollowTheRole)
{
    const RightsCase &c = GetParam();
    AddUser(QStringLiteral("u1"), QStringLiteral("用户一"), c.grants);
    LoginAs(QStringLiteral("u1"));
    OpenFrame();
    // "导入" and "导入模板" both follow the right "导入".
    EXPECT_EQ(frame->BtnIn1->isVisible(), c.importTemplates);
    EXPECT_EQ(frame->BtnTpl1->isVisible(), c.importTemplates);
    EXPECT_EQ(frame->BtnExport1->isVisible(), c.exportButton);
    EXPECT_EQ(frame->Button1->isVisible(), c.batch);
    EXPECT_EQ(frame->ComboBox1->isVisible(), c.batch);
    // For these users the batch list starts with "省份", while the administrator's list in the batch
    // test starts with the owner entry.
    EXPECT_EQ(frame->ComboBox1->itemText(0), c.firstBatchItem);
    QStringList tabs;
    // Only tabs left visible are collected. The transfer tab appears in every case.
    for (int i = 0; i < frame->Page1->count(); ++i)
        if (frame->Page1->isTabVisible(i))
            tabs << frame->Page1->tabText(i);
    EXPECT_EQ(tabs, c.tabs);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameRights,
    ::testing::Values(
        RightsCase{"ClientsOnly", {{kClients, 1, 1, 1}}, false, false, false, {"转移记录"}, "省份"},
        RightsCase{"Everything",
                   {{kClients, 1, 1, 1}, {kContacts, 1, 1, 1}, {kFollowUps, 1, 1, 1}, {kSales, 1, 1, 1},
                    {kShares, 0, 0, 0}, {kImport, 1, 1, 1}, {kExport, 0, 0, 0}, {kBatch, 1, 1, 1}},
                   true, true, true, {"联系人", "跟进记录", "成单记录", "客户共享", "转移记录"}, "省份"},
        RightsCase{"ContactsWithoutImport", {{kClients, 1, 0, 0}, {kContacts, 1, 0, 0}}, false, false, false,
                   {"联系人", "转移记录"}, "省份"}),
    [](const auto &info) { return std::string(info.param.name); });

// The detail window loads one client by id. A known id gives one row and an enabled page control,
// and an unknown id gives none. A non-numeric id becomes 0 in the statement.
TEST_F(FrameTest, DetailWindowLoadsOneClientOrNone)
{
    const QString id = AddClient(QStringLiteral("甲公司"));
    AddContact(id, QStringLiteral("张三"));
    LoginAdmin();
    const struct {
        QString id;
        int rows;
        bool page;
        QString sql;
    } cases[] = {{id, 1, true, QStringLiteral("SELECT TOP 1 * FROM Client WHERE ID=") + id},
                 {QStringLiteral("999999"), 0, false, QStringLiteral("SELECT TOP 1 * FROM Client WHERE ID=999999")},
                 // Only a number goes into the statement.
                 {QStringLiteral("1 OR 1=1"), 0, false, QStringLiteral("SELECT TOP 1 * FROM Client WHERE ID=0")}};
    for (const auto &c : cases) {
        Forget();
        TFormClientDetail w;
        w.InitDetail(c.id);
        EXPECT_EQ(w.windowTitle(), "客户详细");
        EXPECT_EQ(w.Frame()->CDS->RecordCount(), c.rows) << c.id.toStdString();
        EXPECT_EQ(w.Frame()->Page1->isEnabled(), c.page);
        EXPECT_EQ(Sent("GetSql").first(), c.sql);
        // The contact dataset follows the loaded client.
        if (c.rows)
            EXPECT_EQ(w.Frame()->CDS2->RecordCount(), 1);
    }
}

// Btn1 saves the layout to an INI file beside the application and the panel height to the
// registry. Btn2 restores on demand and reports success, and Init restores without a message.
TEST_F(FrameTest, LayoutsAreSavedAndRestoredPerUser)
{
    AddClient(QStringLiteral("甲公司"));
    LoginAdmin();
    OpenFrame();
    // Nothing stored yet: restoring leaves the panel as it is.
    const int before = frame->PanelB->height();
    frame->Btn2->click();
    EXPECT_EQ(frame->PanelB->height(), before);
    EXPECT_EQ(Messages(), QStringList{"操作成功"});

    // Column 2 is resized so the restore can be checked on its width.
    TGridColumn *name = frame->View1->Columns(2);
    name->SetWidth(333);
    frame->cxSplitter1->setSizes({500, 250});
    Forget();
    frame->Btn1->click();
    EXPECT_EQ(Messages(), QStringList{"操作成功"});
    EXPECT_TRUE(QFile::exists(Global->AppPath + QStringLiteral("客户资料.INI")));
    EXPECT_EQ(ReadRegInt(QStringLiteral("Client"), QStringLiteral("PanelB.Height")), frame->PanelB->height());

    // A new visit to the tab restores them silently.
    name->SetWidth(100);
    Forget();
    frame->Init();
    EXPECT_EQ(name->Width(), 333);
    EXPECT_TRUE(Messages().isEmpty());
}

} // namespace

namespace {

// The export menu item asks for a file once, proposing a name that ends with the contact grid's
// name, and writes a non-empty file at the chosen path.
TEST_F(FrameTest, ExportMenuWritesTheChosenGrid)
{
    const QString a = AddClient(QStringLiteral("甲公司"));
    AddContact(a, QStringLiteral("张三"));
    LoginAdmin();
    OpenFrame();
    const QString path = m_home->filePath(QStringLiteral("联系人.xls"));
    m_prompts.fileAnswers = {path};
    frame->N2->trigger();
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].kind, "save");
    EXPECT_TRUE(m_prompts.shown[0].text.endsWith(QStringLiteral(")联系人.xls"))) << m_prompts.shown[0].text.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0);
}

// Without the template folder the button reports it. Once the folder exists, the button opens the
// folder's URL and says nothing.
TEST_F(FrameTest, TemplateButtonOpensTheTemplateFolder)
{
    LoginAdmin();
    OpenFrame();
    const QString folder = Global->AppPath + QStringLiteral("模板");
    // Removed first so the missing-folder branch runs whatever earlier runs left behind.
    QDir(folder).removeRecursively();
    frame->BtnTpl1->click();
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("找不到导入模板文件夹"))) << Messages()[0].toStdString();

    Forget();
    ASSERT_TRUE(QDir().mkpath(folder));
    frame->BtnTpl1->click();
    EXPECT_TRUE(Messages().isEmpty());
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].kind, "url");
    EXPECT_EQ(m_prompts.shown[0].text, QUrl::fromLocalFile(folder).toString());
}

} // namespace
