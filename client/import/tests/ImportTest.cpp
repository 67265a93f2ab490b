// The four imports through the menu's one call, against a real qmserver: the statements,
// the counts, the rows stored, the failed-rows file, the progress window and its cancel.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "ImportTestSupport.h"
#include "XlsxFixture.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "import/ClientImport.h"
#include "import/ImportProgressDialog.h"

namespace {

// The frame an import disables: a page inside a window, as the client data frame is.
struct Frame {
    QWidget window;
    // The page has the window as its parent, so the window frees it. RunClientImport gets the
    // page, as it would get the frame inside the main window.
    QWidget *page = new QWidget(&window);
};

} // namespace

TEST_F(ImportTest, ClientsAsAdministrator)
{
    // Role 0 makes imp_zhang a user who is not an administrator; the returned ID is the owner
    // expected for the row that names 导入张三.
    const QString zhang = addUser("imp_zhang", "导入张三", 0);
    const QString file = sheet("客户.xlsx",
                               {"客户名称", "所属人员", "省份", "登记日期", "下次联系日期", "FLD3"},
                               {
                                   {"导入甲", "导入张三", "广东", "2024-01-05", "2024-02-01", "自定义"},
                                   {"导入乙", "查无此人", "", "不是日期", "", ""},
                                   {"", "导入张三", "广东", "", "", ""},
                                   {" 导入甲 ", "", "", "", "", ""},
                                   {"O'Brien<x>", "", "", "", "", ""},
                               });
    // The file dialog answers with the sheet. Confirm answer 1 accepts saving the failed rows; the
    // next test answers 2 to decline.
    m_prompts.fileAnswers.push_back(file);
    m_prompts.confirmAnswers.push_back(1); // save the failed rows
    Frame frame;
    EXPECT_TRUE(RunClientImport(ImportKind::Clients, frame.page));

    ASSERT_EQ(m_prompts.shown.size(), 2u); // the file dialog, then the summary with the offer
    EXPECT_EQ(m_prompts.shown[0].text, DM->OpenDialog1Filter);
    // Of five rows, the one with an empty name is neither sent nor counted. The trimmed " 导入甲 "
    // repeats 导入甲 and fails, which leaves three successes.
    EXPECT_TRUE(m_prompts.shown[1].text.startsWith("成功[3],失败[1]\n")) << m_prompts.shown[1].text.toStdString();
    // The four rows went as one request; refused for the duplicate, they went again one by one.
    const std::vector<QStringList> requests = takeRequests();
    // One batch of four statements is refused as a whole because of the duplicate, and each
    // statement is then sent alone: 1 + 4 requests.
    ASSERT_EQ(requests.size(), 5u);
    ASSERT_EQ(requests[0].size(), 4);
    const QStringList sent = requests[0];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(requests[std::size_t(i) + 1], QStringList{sent[i]});
    // 所属人员 finds the owner by name, and the dates go in as given with LDATE null; columns absent
    // from the sheet become empty strings.
    EXPECT_EQ(sent[0],
              "INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,consultType,Trade,FLD1,"
              "FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,FLD8,FLD9,FLD10,INDATE,NextDate,LDATE) values('" + zhang +
              "','导入甲','广东','','','','','','','','自定义','','','','','','','','2024-01-05',"
              "'2024-02-01',null)");
    // An unknown 所属人员 gives the importing administrator as owner. The unreadable 登记日期 becomes
    // GetDate(), and the empty 下次联系日期 becomes null.
    EXPECT_EQ(sent[1],
              "INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,consultType,Trade,FLD1,"
              "FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,FLD8,FLD9,FLD10,INDATE,NextDate,LDATE) values('" + m_adminId +
              "','导入乙','','','','','','','','','','','','','','','','',GetDate(),null,null)");

    EXPECT_EQ(value("SELECT UUID FROM Client WHERE ClientName='导入甲'"), zhang);
    EXPECT_EQ(value("SELECT NextDate FROM Client WHERE ClientName='导入甲'").left(10), "2024-02-01");
    EXPECT_EQ(value("SELECT UUID FROM Client WHERE ClientName='导入乙'"), m_adminId);
    EXPECT_EQ(value("SELECT DATEDIFF(DAY, INDATE, GetDate()) FROM Client WHERE ClientName='导入乙'"), "0");
    // The quote is dropped and < > become 《 》 before the name is stored.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Client WHERE ClientName='OBrien《x》'"), "1");

    // The failed row, as read, with its reason: fixed, the file imports as it is.
    const std::vector<QStringList> failed = ReadBack(path("客户-失败.xlsx"));
    // The captions plus the one failed row; its cell keeps the spaces it was read with, and the
    // reason is added under 失败原因.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0], QStringList({"客户名称", "所属人员", "省份", "登记日期", "下次联系日期", "FLD3", "失败原因"}));
    EXPECT_EQ(failed[1], QStringList({" 导入甲 ", "", "", "", "", "", "客户名称重复"}));
}

TEST_F(ImportTest, ClientsWithOnlyANameAndDeclinedFailedRows)
{
    addUser("imp_li", "导入李四", 0);
    const QString zhang = addUser("imp_wang", "导入王五", 0);
    // From here the import runs as imp_li, a user who is not an administrator.
    login("imp_li", "pw");
    const QString li = Global->UID;
    // A user who is not an administrator owns what he imports, whatever "所属人员" says.
    m_prompts.fileAnswers.push_back(sheet("only.xls", {"客户名称", "所属人员"},
                                          {{"李四的客户", "导入王五"}, {"李四的客户", ""}}));
    // Answer 2 declines saving, so no 失败 file may appear.
    m_prompts.confirmAnswers.push_back(2);
    Frame frame;
    EXPECT_TRUE(RunClientImport(ImportKind::Clients, frame.page));
    EXPECT_TRUE(m_prompts.shown.back().text.startsWith("成功[1],失败[1]"));
    EXPECT_EQ(value("SELECT UUID FROM Client WHERE ClientName='李四的客户'"), li);
    EXPECT_FALSE(QFile::exists(path("only-失败.xlsx")));
    // Rules out the owner check above passing only because both users had the same ID.
    EXPECT_NE(li, zhang);
}

// Contacts are checked for an empty name, an unknown client, a duplicate name and an impossible
// birthday, in that order of rows.
TEST_F(ImportTest, ContactsAndTheirFailures)
{
    exec("INSERT INTO Client(UUID,ClientName,INDATE) values(" + m_adminId + ",'联系甲',GetDate())");
    const QString cid = value("SELECT ID FROM Client WHERE ClientName='联系甲'");
    // Our .xls writer keeps the empty rows at the end: each counts as a failure.
    const QString file = sheet("联系人.xls", {"客户名称", "姓名", "手机", "生日", "FLD2"},
                               {
                                   {"联系甲", "王经理", "13800138000", "1980-05-06", "备用"},
                                   {"联系甲", "", "13900000000", "", ""},
                                   {"没有这个客户", "赵", "", "", ""},
                                   {"联系甲", "王经理", "", "", ""},
                                   {"联系甲", "陈", "", "1980-02-30", ""},
                                   {"", "", "", "", ""},
                               });
    m_prompts.fileAnswers.push_back(file);
    m_prompts.confirmAnswers.push_back(1);
    Frame frame;
    EXPECT_TRUE(RunClientImport(ImportKind::Contacts, frame.page));
    EXPECT_TRUE(m_prompts.shown.back().text.startsWith("成功[2],失败[4]"));
    const std::vector<QStringList> requests = takeRequests();
    ASSERT_EQ(requests.size(), 4u); // the batch, refused for the duplicate name, then row by row
    const QStringList sent = requests[0];
    // Only rows that passed the checks are sent: both 王经理 rows and 陈. The rows with an empty field
    // or an unknown client fail before any request, and the duplicate 王经理 fails on the retry.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], "INSERT INTO ClientLink(CID,SNAME,SEX,Duty,Tel,Fax,Phone,HomeTel,QQ,Addr,Nick,"
                       "sMemo,FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,FLD8,FLD9,FLD10,Born) values('" + cid +
                       "','王经理','','','','','13800138000','','','','','','','备用','','','','','','',"
                       "'','','1980-05-06')");
    EXPECT_TRUE(sent[2].endsWith(",null)")) << "an impossible birthday is stored as null";
    EXPECT_EQ(value("SELECT COUNT(*) FROM ClientLink WHERE CID=" + cid), "2");

    std::vector<QStringList> failed = ReadBack(path("联系人-失败.xlsx"));
    ASSERT_EQ(failed.size(), 5u);
    QStringList reasons;
    for (std::size_t i = 1; i < failed.size(); ++i)
        reasons << failed[i].last();
    // The reasons come in sheet order; the all-empty last row fails because its client name is
    // empty.
    EXPECT_EQ(reasons, QStringList({"姓名为空", "客户不存在", "联系人姓名重复", "客户名称为空"}));
}

TEST_F(ImportTest, OthersClientsAreNotFoundForUsersWhoAreNotAdministrators)
{
    const QString other = addUser("imp_other", "导入他人", 0);
    addUser("imp_me", "导入本人", 0);
    exec("INSERT INTO Client(UUID,ClientName,INDATE) values(" + other + ",'他人的客户',GetDate())");
    login("imp_me", "pw");
    const QString me = Global->UID;
    exec("INSERT INTO Client(UUID,ClientName,INDATE) values(" + me + ",'本人的客户',GetDate())");
    // Clears whatever the setup left recorded, so only the import's statements are counted.
    takeRequests();
    m_prompts.fileAnswers.push_back(sheet("跟进.xlsx", {"客户名称", "内容", "时间"},
                                          {{"他人的客户", "拜访", "2024-03-05 08:00"},
                                           {"本人的客户", "电话", "12:30"}}));
    m_prompts.confirmAnswers.push_back(2);
    Frame frame;
    EXPECT_TRUE(RunClientImport(ImportKind::FollowUps, frame.page));
    EXPECT_TRUE(m_prompts.shown.back().text.startsWith("成功[1],失败[1]"));
    const std::vector<QStringList> requests = takeRequests();
    // One request holding one statement: the row for the other user's client fails before anything
    // is sent.
    ASSERT_EQ(requests.size(), 1u);
    const QStringList sent = requests[0];
    ASSERT_EQ(sent.size(), 1);
    const QString cid = value("SELECT ID FROM Client WHERE ClientName='本人的客户'");
    // A time alone is a time: stored, on day zero.
    EXPECT_EQ(sent[0], "INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime) values('" + cid +
                           "','','电话','','','12:30')");
    EXPECT_EQ(value("SELECT sTime FROM ClientRec WHERE CID=" + cid).right(8), "12:30:00");
    EXPECT_EQ(value("SELECT COUNT(*) FROM ClientRec WHERE CID IN (SELECT ID FROM Client WHERE "
                    "ClientName='他人的客户')"),
              "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Client WHERE LDATE IS NULL AND ID=" + cid), "1")
        << "an imported follow-up leaves the last contact date alone";
}

TEST_F(ImportTest, SalesFromAWorkbookWithDatesAsNumbers)
{
    exec("INSERT INTO Client(UUID,ClientName,INDATE) values(" + m_adminId + ",'成单甲',GetDate())");
    const QString cid = value("SELECT ID FROM Client WHERE ClientName='成单甲'");
    // Written as another program would: shared strings, dates as serial numbers with a date
    // format, numbers as numbers, a second sheet, blank rows at the end.
    XlsxFixture f;
    // Builds one sheet row. The client cell defaults to shared string 8 (成单甲), followed by the
    // date, amount, after-tax and invoice cells; an empty argument leaves that cell out.
    auto row = [](int r, const QByteArray &date, const QByteArray &money, const QByteArray &afterTax,
                  const QByteArray &kp, const QByteArray &client = "<c t=\"s\"><v>8</v></c>") {
        return "<row r=\"" + QByteArray::number(r) + "\">" + client + date + money + afterTax + kp + "</row>";
    };
    // Row 1 holds shared strings 0 to 4, which are the captions. Rows 7 and 8 hold only an empty
    // styled client cell and count neither as successes nor as failures.
    f.sheets.push_back(
        "<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
        "<c t=\"s\"><v>3</v></c><c t=\"s\"><v>4</v></c></row>"
        + row(2, "<c s=\"1\"><v>45352</v></c>", "<c><v>1000</v></c>", "<c><v>950.5</v></c>",
              "<c t=\"s\"><v>5</v></c>")
        + row(3, "<c s=\"1\"><v>45353</v></c>", "<c><v>100.5</v></c>", "", "")
        + row(4, "<c t=\"s\"><v>6</v></c>", "<c><v>10</v></c>", "", "")
        + row(5, "<c s=\"1\"><v>45354</v></c>", "<c><v>20</v></c>", "<c><v>18</v></c>",
              "<c t=\"s\"><v>7</v></c>")
        + row(6, "<c s=\"1\"><v>45355</v></c>", "<c><v>30</v></c>", "<c/>", "<c t=\"b\"><v>1</v></c>")
        + row(7, "", "", "", "", "<c s=\"1\"/>") + row(8, "", "", "", "", "<c s=\"1\"/>"));
    // A second sheet, which the import must ignore since it reads only the first.
    f.sheets.push_back("<row><c t=\"s\"><v>0</v></c></row><row><c t=\"s\"><v>8</v></c></row>");
    // String 4 is split into two runs, so the reader has to join them into 是否开票.
    f.sharedStrings = "<si><t>客户名称</t></si><si><t>成单日期</t></si><si><t>成单金额</t></si>"
                      "<si><t>税后金额</t></si><si><r><t>是否</t></r><r><t>开票</t></r></si>"
                      "<si><t>true</t></si><si><t>下周</t></si><si><t>1</t></si><si><t>成单甲</t></si>";
    // Style 1 uses number format 14, a built-in date format, and this is what marks the serial
    // numbers in cells with s="1" as dates.
    f.styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    ASSERT_TRUE(f.write(path("成单.xlsx")));
    m_prompts.fileAnswers.push_back(path("成单.xlsx"));
    m_prompts.confirmAnswers.push_back(1);
    Frame frame;
    EXPECT_TRUE(RunClientImport(ImportKind::Sales, frame.page));
    EXPECT_TRUE(m_prompts.shown.back().text.startsWith("成功[3],失败[2]"));
    const std::vector<QStringList> requests = takeRequests();
    // With no duplicate, the single batch is accepted and no row is retried.
    ASSERT_EQ(requests.size(), 1u); // one request, stored whole
    const QStringList sent = requests[0];
    ASSERT_EQ(sent.size(), 3);
    // "true" in lower case is no invoice; an after-tax amount with decimals is 0.
    EXPECT_EQ(sent[0], "INSERT INTO ClientSale(CID,consultType,sDate,sMoney,IsKP,sMoney1,IsZSale,sMemo) "
                       "values('" + cid + "','','2024-03-01','1000','0','0','0','')");
    EXPECT_TRUE(sent[1].contains("'2024-03-03','20','1','18','0'")) << sent[1].toStdString();
    EXPECT_TRUE(sent[2].contains("'2024-03-04','30','1','0','0'")) << sent[2].toStdString();
    // The amounts of the three stored rows: 1000 + 20 + 30.
    EXPECT_EQ(value("SELECT SUM(sMoney) FROM ClientSale WHERE CID=" + cid).toDouble(), 1050);
    const std::vector<QStringList> failed = ReadBack(path("成单-失败.xlsx"));
    ASSERT_EQ(failed.size(), 3u);
    // The row with 100.5 fails; its date is written back as a date text, not as the serial number.
    EXPECT_EQ(failed[1], QStringList({"成单甲", "2024-03-02", "100.5", "", "", "成单金额不是整数"}));
    // The row whose date is the text 下周.
    EXPECT_EQ(failed[2].last(), "日期无效");
}

TEST_F(ImportTest, ASheetWithoutTheClientNameColumnImportsNothing)
{
    XlsxFixture f;
    // The only caption is 客户, not 客户名称, so both kinds must refuse the sheet.
    f.sheets.push_back("<row><c t=\"inlineStr\"><is><t>客户</t></is></c></row>"
                       "<row><c t=\"inlineStr\"><is><t>甲</t></is></c></row>");
    ASSERT_TRUE(f.write(path("nocol.xlsx")));
    for (ImportKind kind : {ImportKind::Clients, ImportKind::Sales}) {
        m_prompts.clear();
        m_prompts.fileAnswers.push_back(path("nocol.xlsx"));
        Frame frame;
        EXPECT_FALSE(RunClientImport(kind, frame.page));
        EXPECT_EQ(m_prompts.messages(), QStringList{"客户名称列不存在"});
        EXPECT_TRUE(takeRequests().empty());
        // The sheet opened for the check has been closed again.
        EXPECT_FALSE(DM->ADO1.Active());
    }
    // A file that gives no sheet is reported by CheckImport; a cancelled dialog says nothing.
    m_prompts.clear();
    m_prompts.fileAnswers.push_back(path("missing.xlsx"));
    Frame frame;
    EXPECT_FALSE(RunClientImport(ImportKind::Clients, frame.page));
    // With no file answer left, this call acts like a cancelled dialog: it returns false and shows
    // nothing.
    EXPECT_FALSE(RunClientImport(ImportKind::Clients, frame.page));
    EXPECT_EQ(m_prompts.messages(), QStringList{"不能打开文件，请确保文件没被其他程序打开"});
}

TEST_F(ImportTest, CancelStopsAfterTheCurrentRowAndTellsWhatWasDone)
{
    // Rows go in batches of 100: cancelled during the first, the import ends after it.
    std::vector<QStringList> rows;
    for (int i = 0; i < 250; ++i)
        rows.push_back({QStringLiteral("取消测试%1").arg(i)});
    m_prompts.fileAnswers.push_back(sheet("取消.xls", {"客户名称"}, rows));
    Frame frame;
    bool frameDisabled = false, cursorBusy = false;
    QTimer clicker;
    // Finds the progress dialog that is not yet cancelled, records whether the frame is disabled
    // and the busy cursor set while the import runs, then clicks its cancel button.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<ImportProgressDialog *>(w); p && !p->Cancelled()) {
                frameDisabled = !frame.page->isEnabled();
                cursorBusy = QApplication::overrideCursor() != nullptr;
                p->findChild<QPushButton *>("BtnCancel")->click();
            }
    });
    // Interval 0 fires on each pass of the event loop during the import, so the click lands while
    // the first batch runs.
    clicker.start(0);
    EXPECT_TRUE(RunClientImport(ImportKind::Clients, frame.page));
    clicker.stop();
    EXPECT_TRUE(frameDisabled);
    EXPECT_TRUE(cursorBusy);
    // Once the import ends, the frame is enabled again and no override cursor is left.
    EXPECT_TRUE(frame.page->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    const int stored = value("SELECT COUNT(*) FROM Client WHERE ClientName LIKE '取消测试%'").toInt();
    // Exactly one batch of kBatchRows rows was stored before the cancel took effect.
    EXPECT_EQ(stored, int(TImportRun::kBatchRows));
    ASSERT_EQ(m_prompts.messages().size(), 1);
    EXPECT_EQ(m_prompts.messages()[0],
              QStringLiteral("导入已取消，已处理 %1 / 250 行。\n成功[%1],失败[0]").arg(stored));
}
