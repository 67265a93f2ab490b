// Transfer, favourites and bulk deletion: the checks in their order before anything is
// asked or sent, the clients' IDs in selection order after the grid's own filter is cleared,
// history rows only for clients that change hands and only together with their move, the
// favourites of the logged-in user alone, and the administrators' deletion.
#include <QComboBox>
#include <QPushButton>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "QueryFixture.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"

namespace {

// Selects, one after the other, every row whose field holds each of the values.
void selectByText(TGridView *view, const char *field, const QStringList &values)
{
    // Clears the selection first, then selects matching rows in the order of the values, so the
    // selection order follows the list; a value that matches several rows selects each of them.
    view->ClearSelection();
    const TClientDataSet *ds = view->DataSet();
    const int col = ds->FieldIndex(QString::fromLatin1(field));
    for (const QString &v : values)
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->displayText(r, col) == v)
                view->SelectRow(r, true);
}

void chooseUser(QComboBox *box, const QString &id)
{
    // findData returns -1 for an unknown ID, which std::max turns into index 0, "-无-", so an
    // unknown user leaves no target chosen.
    box->setCurrentIndex(std::max(0, box->findData(id.toLongLong())));
}

int inputPrompts(const ScriptedPrompts &prompts)
{
    // Counts the reason prompts; a transfer refused by its checks must show none.
    return int(std::count_if(prompts.shown.begin(), prompts.shown.end(),
                             [](const ScriptedPrompts::Shown &s) { return s.kind == QLatin1String("input"); }));
}

TEST_F(QueryTest, TransferChecksTargetThenSelection)
{
    const QString a = AddClient(QStringLiteral("甲公司"));
    AddContact(a, QStringLiteral("张三"));
    const QString other = AddUser(QStringLiteral("other"), QStringLiteral("别人"), {});
    LoginAdmin();
    OpenFrame();
    // "全部客户" fills View1 and BtnS2 runs the 客户检索 search that fills View2, so both transfer buttons
    // have rows to select.
    Click(QStringLiteral("全部客户"));
    frame->BtnS2->click();
    const struct {
        const char *name;
        QPushButton *button;
        TGridView *view;
        QComboBox *target;
        bool chosen, selected;
        const char *message;
    } cases[] = {
        {"分组查询: -无- before anything, nothing selected", frame->BtnCHG, frame->View1, frame->CCHGTO, false, false,
         "请选择转移对象"},
        {"分组查询: -无- with a row selected", frame->BtnCHG, frame->View1, frame->CCHGTO, false, true, "请选择转移对象"},
        {"分组查询: a target, nothing selected", frame->BtnCHG, frame->View1, frame->CCHGTO, true, false, "请选择记录"},
        {"客户检索: -无-", frame->BtnCHG2, frame->View2, frame->CCHGTO2, false, true, "请选择转移对象"},
        {"客户检索: a target, nothing selected", frame->BtnCHG2, frame->View2, frame->CCHGTO2, true, false, "请选择记录"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.view->ClearSelection();
        if (c.selected)
            c.view->SelectRow(0, true);
        // Each case starts from "-无-", whatever the previous case chose.
        c.target->setCurrentIndex(0);
        if (c.chosen)
            chooseUser(c.target, other);
        Forget();
        c.button->click();
        EXPECT_EQ(Messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(inputPrompts(m_prompts), 0);
        EXPECT_TRUE(Sent().isEmpty());
    }
    EXPECT_EQ(frame->CCHGTO->itemText(0), QStringLiteral("-无-"));
    // The client still belongs to UUID 1, the owner it had when it was added.
    EXPECT_EQ(Value(QStringLiteral("SELECT UUID FROM Client WHERE ID=") + a), QStringLiteral("1"));
}

TEST_F(QueryTest, TransferMovesWhatChangesHandsWithItsHistory)
{
    const QString seller = AddUser(QStringLiteral("seller"), QStringLiteral("销售"), {});
    const QString colleague = AddUser(QStringLiteral("colleague"), QStringLiteral("同事"), {});
    const QString a = AddClient(QStringLiteral("甲公司"), seller);
    const QString b = AddClient(QStringLiteral("乙公司"), seller);
    const QString c = AddClient(QStringLiteral("丙公司"), colleague);
    AddContact(a, QStringLiteral("张三"));
    AddContact(a, QStringLiteral("李四"));
    AddContact(b, QStringLiteral("王五"));
    LoginAdmin();
    OpenFrame();
    Click(QStringLiteral("全部客户"));

    // Users without a department show as "-" + name in the pickers.
    const QString target = QStringLiteral("-同事");
    // History and move travel together as one request. Both parts use the IDs in selection order
    // (丙, 甲, 乙) and AND UUID<>target, so a client that already belongs to the target gets neither
    // a history row nor an update. DOUSER is the administrator's name, DOID 1, TUSER the picker
    // caption and TOID the target's ID.
    const QString expected =
        QStringLiteral("INSERT ClientCHG(CID,DOUSER,FUSER,TUSER,Reason,DOID,FID,TOID) SELECT ID ,'系统管理员',UNAME,'-同事',"
                       "'离职',1,ID,%1 FROM vClient WHERE ID IN(%2,%3,%4) AND UUID<>%1 "
                       "UPDATE  Client SET UUID=%1 WHERE ID IN(%2,%3,%4) AND UUID<>%1")
            .arg(colleague, c, a, b);
    const struct {
        const char *name;
        bool contactTab;
        const char *field;
        QStringList rows; // selected in this order
        std::optional<QString> reason;
        int moved;
        // A cancelled prompt still transfers, with an empty Reason. Selecting only the target's
        // own clients still sends the request and reports "操作成功[0]". Two contacts of one client
        // move that client once.
        QStringList history; // clients that got a row
        QString storedReason;
        QString statement; // when the exact text is checked
    } cases[] = {
        {"three selected, one already the target's", false, "ClientName", {"丙公司", "甲公司", "乙公司"},
         QStringLiteral(" 离职 "), 2, {a, b}, QStringLiteral("离职"), expected},
        {"prompt cancelled: an empty reason, the transfer goes on", false, "ClientName", {"甲公司"}, std::nullopt, 1,
         {a}, QString(), {}},
        {"all already the target's", false, "ClientName", {"丙公司"}, QStringLiteral("x"), 0, {}, {}, {}},
        {"客户检索: one client selected twice through its contacts", true, "SNAME", {"张三", "李四"},
         QStringLiteral("合并"), 1, {a}, QStringLiteral("合并"), {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Resets history and owners, since each earlier case moved clients to the colleague.
        Exec(QStringLiteral("DELETE ClientChg"));
        Exec(QStringLiteral("UPDATE Client SET UUID=%1 WHERE ID IN(%2,%3)").arg(seller, a, b));
        Exec(QStringLiteral("UPDATE Client SET UUID=%1 WHERE ID=%2").arg(colleague, c));
        TGridView *view = k.contactTab ? frame->View2 : frame->View1;
        QComboBox *picker = k.contactTab ? frame->CCHGTO2 : frame->CCHGTO;
        (k.contactTab ? frame->BtnS2 : frame->BtnS1)->click();
        selectByText(view, k.field, k.rows);
        chooseUser(picker, colleague);
        ASSERT_EQ(picker->currentText(), target);
        Forget();
        m_prompts.inputAnswers = {k.reason};
        (k.contactTab ? frame->BtnCHG2 : frame->BtnCHG)->click();

        ASSERT_EQ(Sent().size(), 1); // history and move in one request
        if (!k.statement.isEmpty()) {
            EXPECT_EQ(Sent().first(), k.statement);
        }
        EXPECT_EQ(Messages(), QStringList{QStringLiteral("操作成功[%1]").arg(k.moved)});
        ASSERT_EQ(m_prompts.shown.front().kind, QStringLiteral("input"));
        EXPECT_EQ(m_prompts.shown.front().title, QStringLiteral("系统提示"));
        EXPECT_EQ(m_prompts.shown.front().text, QStringLiteral("输入原因"));
        // One history row for each client that changed hands and none for the others.
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientChg")), QString::number(k.history.size()));
        for (const QString &cid : k.history)
            EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientChg WHERE CID=%1 AND DOUSER='系统管理员' AND "
                                           "FUSER='销售' AND TUSER='-同事' AND Reason='%2' AND DOID=1 AND TOID=%3")
                                .arg(cid, k.storedReason, colleague)),
                      QStringLiteral("1"))
                << cid.toStdString();
        // The colleague keeps 丙公司 and gains the moved clients: 1 + moved.
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM Client WHERE UUID=") + colleague),
                  QString::number(1 + k.moved));
        // The tab's query ran again: the list shows the new owner.
        const QString source = k.contactTab ? QStringLiteral("vClientLink") : QStringLiteral("vClient");
        // The first GetSql after the transfer reads from the tab's own view, which shows the list
        // was queried again.
        EXPECT_TRUE(Sent("GetSql").value(0).contains(QStringLiteral("FROM ") + source + u' '));
        const TClientDataSet *ds = view->DataSet();
        // Every selected row now shows 同事 as its owner.
        for (int r = 0; r < ds->rowCount(); ++r)
            if (k.rows.contains(ds->displayText(r, ds->FieldIndex(QString::fromLatin1(k.field))))) {
                EXPECT_EQ(ds->displayText(r, ds->FieldIndex(QStringLiteral("UNAME"))), QStringLiteral("同事"));
            }
    }
}

TEST_F(QueryTest, AMoveThatFailsLeavesNoHistory)
{
    const QString colleague = AddUser(QStringLiteral("colleague"), QStringLiteral("同事"), {});
    const QString a = AddClient(QStringLiteral("甲公司"));
    const QString b = AddClient(QStringLiteral("乙公司"));
    LoginAdmin();
    OpenFrame();
    Click(QStringLiteral("全部客户"));

    // The database refuses every change of owner; the history insert before it would pass.
    sqlite3 *db = nullptr;
    // Opens the test server's database file directly to add a trigger that aborts any update of
    // Client.UUID; the busy timeout of 5000 ms lets it wait while the file is locked.
    ASSERT_EQ(sqlite3_open(m_server.DbFile().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    const int rc = sqlite3_exec(db,
                                "CREATE TRIGGER refuse_move BEFORE UPDATE OF UUID ON Client "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Checked only after the handle is closed, so a failed ASSERT does not leave it open.
    ASSERT_EQ(rc, SQLITE_OK);

    // 乙 is selected, then hidden by the grid's own filter; clearing it brings 乙 back.
    selectByText(frame->View1, "ClientName", {QStringLiteral("乙公司"), QStringLiteral("甲公司")});
    frame->View1->SetColumnFilter(FindViewColumn(frame->View1, QStringLiteral("ClientName")), {QStringLiteral("甲公司")});
    chooseUser(frame->CCHGTO, colleague);
    Forget();
    m_prompts.inputAnswers = {QStringLiteral("离职")};
    frame->BtnCHG->click();

    // The refused update undoes the history insert of the same request: no ClientChg row is left,
    // and both clients still belong to UUID 1.
    EXPECT_EQ(Messages(), QStringList{"操作失败"});
    ASSERT_EQ(Sent().size(), 1);
    EXPECT_TRUE(Sent().first().contains(QStringLiteral("WHERE ID IN(%1,%2) AND UUID<>").arg(b, a)));
    EXPECT_FALSE(frame->View1->HasFilter());
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientChg")), QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM Client WHERE UUID=1")), QStringLiteral("2"));
    // The frame is enabled again after the failed request.
    EXPECT_TRUE(frame->isEnabled());
}

TEST_F(QueryTest, FavouritesAreTheUsersOwn)
{
    // Both users hold the same grants. The colleague's favourite of 甲公司 must outlive the seller's
    // removal of 甲公司, since removal is limited to SUID=seller.
    const std::vector<Grant> grants = {{kClients, 1, 1, 1}, {kContacts, 1, 1, 1}};
    const QString seller = AddUser(QStringLiteral("seller"), QStringLiteral("销售"), grants);
    const QString colleague = AddUser(QStringLiteral("colleague"), QStringLiteral("同事"), grants);
    const QString a = AddClient(QStringLiteral("甲公司"), seller);
    const QString b = AddClient(QStringLiteral("乙公司"), seller);
    AddContact(a, QStringLiteral("张三"));
    AddContact(a, QStringLiteral("李四"));
    AddContact(b, QStringLiteral("王五"));
    Exec(QStringLiteral("INSERT ClientFav(CID,SUID) Values(%1,%2)").arg(a, colleague));
    LoginAs(QStringLiteral("seller"));
    OpenFrame(); // lists 我的客户
    frame->BtnS2->click();

    // Builds the expected insert for one client under the seller's ID.
    const auto insert = [&](const QString &cid) {
        return QStringLiteral("INSERT ClientFav(CID,SUID) Values(%1,%2)").arg(cid, seller);
    };
    // Answer 1 confirms and 2 declines. The confirmation is asked before the selection is checked,
    // and each selected row sends its own INSERT in selection order. A repeated favourite is
    // refused by the database but still reports success, and selecting two contacts of one client
    // inserts it twice.
    const struct {
        const char *name;
        std::function<void()> act;
        int confirm; // the answer to "确定操作"
        QStringList messages;
        QStringList sent;
    } steps[] = {
        {"加收藏 not confirmed",
         [&] {
             selectByText(frame->View1, "ClientName", {QStringLiteral("甲公司")});
             frame->BtnFV->click();
         },
         2, {}, {}},
        {"加收藏 with nothing selected",
         [&] {
             frame->View1->ClearSelection();
             frame->BtnFV->click();
         },
         1, {"请选记录"}, {}},
        {"加收藏 of two clients, in selection order",
         [&] {
             selectByText(frame->View1, "ClientName", {QStringLiteral("乙公司"), QStringLiteral("甲公司")});
             frame->BtnFV->click();
         },
         1, {"操作成功"}, {insert(b), insert(a)}},
        {"加收藏 of a favourite again: refused by the database, success all the same",
         [&] {
             selectByText(frame->View1, "ClientName", {QStringLiteral("甲公司")});
             frame->BtnFV->click();
         },
         1, {"操作成功"}, {insert(a)}},
        {"客户检索: a client twice through its contacts",
         [&] {
             selectByText(frame->View2, "SNAME", {QStringLiteral("张三"), QStringLiteral("李四")});
             frame->Button1->click();
         },
         1, {"操作成功"}, {insert(a), insert(a)}},
        {"移除所选 not confirmed",
         [&] {
             // BtnS6 lists the seller's favourites in View6 before any row there is selected.
             frame->BtnS6->click();
             selectByText(frame->View6, "SNAME", {QStringLiteral("张三")});
             frame->Btn6DEL->click();
         },
         2, {}, {}},
        {"移除所选 with nothing selected",
         [&] {
             frame->View6->ClearSelection();
             frame->Btn6DEL->click();
         },
         1, {"请选记录"}, {}},
        {"移除所选: the user's own rows only, no message",
         [&] {
             selectByText(frame->View6, "SNAME", {QStringLiteral("张三"), QStringLiteral("李四")});
             // Two contacts of one client put the same ID twice in the IN list, and SUID=seller
             // keeps the colleague's favourite; success shows no message.
             frame->Btn6DEL->click();
         },
         1, {}, {QStringLiteral("DELETE clientFav  WHERE CID IN(%1,%1) AND SUID=%2").arg(a, seller)}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        Forget();
        m_prompts.confirmAnswers = {s.confirm};
        s.act();
        // Every step shows the confirmation first, including the ones that find nothing selected.
        EXPECT_EQ(m_prompts.shown.front().kind, QStringLiteral("confirm"));
        EXPECT_EQ(m_prompts.shown.front().text, QStringLiteral("确定操作"));
        EXPECT_EQ(Messages(), s.messages);
        EXPECT_EQ(Sent(), s.sent);
    }
    // After all the steps the seller keeps only the favourite of 乙公司, and the colleague's
    // favourite of 甲公司 is untouched.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientFav WHERE SUID=%1 AND CID=%2").arg(seller, b)),
              QStringLiteral("1"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientFav WHERE SUID=") + seller), QStringLiteral("1"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientFav WHERE SUID=%1 AND CID=%2").arg(colleague, a)),
              QStringLiteral("1"));
    // The favourites were listed again.
    EXPECT_EQ(Texts(frame->CDS6, "SNAME"), QStringList{"王五"});
}

TEST_F(QueryTest, AdministratorsDeleteTheSelectedClients)
{
    // 甲公司 and 乙公司 belong to the seller and 丙公司 to the administrator, so the deletion covers
    // another owner's client.
    const QString seller = AddUser(QStringLiteral("seller"), QStringLiteral("销售"), {});
    const QString a = AddClient(QStringLiteral("甲公司"), seller);
    AddClient(QStringLiteral("乙公司"), seller);
    const QString c = AddClient(QStringLiteral("丙公司"));
    AddContact(a, QStringLiteral("张三"));
    LoginAdmin();
    OpenFrame();
    Click(QStringLiteral("全部客户"));
    const struct {
        const char *name;
        QStringList rows;
        int confirm; // the answer to "确定删除"
        QStringList messages;
        QStringList sent;
    } steps[] = {
        {"not confirmed", {"甲公司"}, 2, {}, {}},
        {"nothing selected", {}, 1, {"请选择记录"}, {}},
        // Another owner's client too: the statement has no owner condition.
        {"two clients", {"丙公司", "甲公司"}, 1, {"操作成功[2]"}, {QStringLiteral("DELETE  Client  WHERE ID IN(%1,%2)").arg(c, a)}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        // The selection is made again for each step, and an empty list leaves nothing selected.
        selectByText(frame->View1, "ClientName", s.rows);
        Forget();
        m_prompts.confirmAnswers = {s.confirm};
        frame->BtnDEL->click();
        EXPECT_EQ(m_prompts.shown.front().text, QStringLiteral("确定删除"));
        EXPECT_EQ(Messages(), s.messages);
        EXPECT_EQ(Sent(), s.sent);
    }
    // The list was refreshed and only 乙公司, never selected, remains.
    EXPECT_EQ(Texts(frame->CDS1), QStringList{"乙公司"});
    // 甲公司's contact went with it, and the deletion wrote nothing to xLog.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ClientLink")), QStringLiteral("0"));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM xLog")), QStringLiteral("0"));
}

} // namespace
