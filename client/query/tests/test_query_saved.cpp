// Saved queries of "客户检索": what a save stores (the conditions with their quotes as "@@",
// the name as SqlStr leaves it, public or private), the menu that mirrors the saved queries,
// running one from the menu and from the tree as it was typed, public queries for everyone,
// and the management dialog (own rows only, rename in place, delete, no new rows).
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <optional>

#include "QueryFixture.h"
#include "data/UnitDM.h"
#include "query/UnitFormSql.h"
#include "widgets/GridModel.h"
#include "widgets/GridView.h"

namespace {

// Message expected when the management dialog is asked to append a row; the "a new row" step
// checks that it is shown and that no row is added.
const QString kNoNewRows = QStringLiteral("新的自定义查询请在“客户检索”页用“自定义”菜单保存");

// Captions of the saved-query items of the menu, in menu order.
QStringList menuQueries(const TFrameClientQ &f)
{
    // Only actions with a nonzero Tag count as saved queries, so the menu's other items are left
    // out; the menu order is kept, which lets a comparison without sorting check that order too.
    QStringList out;
    for (const QAction *a : f.PopupMenu1->actions())
        if (TFrameClientQ::Tag(a) != 0)
            out << a->text();
    return out;
}

// Returns the first saved-query item whose caption matches exactly, or nullptr when none does;
// public queries have to be asked for with their "-公用" suffix.
QAction *menuItem(const TFrameClientQ &f, const QString &caption)
{
    for (QAction *a : f.PopupMenu1->actions())
        if (TFrameClientQ::Tag(a) != 0 && a->text() == caption)
            return a;
    return nullptr;
}

// Sorts a copy, for comparisons where the order of rows or items does not matter.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// N1 saves the search as public (IsPub 1) and N2 as private (IsPub 0); each save is a single
// INSERT owned by UUID 1, the logged-in administrator.
TEST_F(QueryTest, SavingStoresTheSearchUnderAName)
{
    LoginAdmin();
    OpenFrame();
    frame->Page1->setCurrentWidget(frame->Tab2);
    // The name is trimmed, quotes are dropped and "<" and ">" become "《" and "》", so "O'Neil<1>"
    // is stored as "ONeil《1》"; a cancelled prompt, a blank name or a name that is empty once its
    // quotes are dropped sends nothing. The typed " 甲 " is stored as the condition with "@@" for
    // each quote, and empty fields store an empty Sql.
    const struct {
        const char *name;
        QAction *item;
        QString typed; // 客户名称
        std::optional<QString> answer;
        QString statement; // empty: nothing is sent
        QString caption;
    } cases[] = {
        {"all fields empty, private", frame->N2, {}, QStringLiteral(" 全部 "),
         QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub)Values(1,'全部','',0)"), QStringLiteral("全部")},
        {"a name search, public", frame->N1, QStringLiteral(" 甲 "), QStringLiteral("甲客户"),
         QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub)Values(1,'甲客户',' AND ClientName LIKE @@%甲%@@',1)"),
         QStringLiteral("甲客户-公用")},
        {"a name with a quote and brackets", frame->N2, {}, QStringLiteral("O'Neil<1>"),
         QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub)Values(1,'ONeil《1》','',0)"), QStringLiteral("ONeil《1》")},
        {"prompt cancelled", frame->N2, {}, std::nullopt, {}, {}},
        {"a blank name", frame->N2, {}, QStringLiteral("  "), {}, {}},
        {"a name of quotes alone", frame->N2, {}, QStringLiteral("''"), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frame->EClientName->setText(c.typed);
        const QStringList before = menuQueries(*frame);
        // Called before the action so that Sent and Messages below only hold what this case
        // produced.
        Forget();
        // One scripted answer for the one name prompt; std::nullopt acts as a cancelled prompt.
        m_prompts.inputAnswers = {c.answer};
        c.item->trigger();
        // The prompt is shown in every case, including those that end up sending nothing, so its
        // title and text are checked before the branch.
        ASSERT_FALSE(m_prompts.shown.empty());
        EXPECT_EQ(m_prompts.shown.front().title, QStringLiteral("系统提示"));
        EXPECT_EQ(m_prompts.shown.front().text, QStringLiteral("输入自定义名称"));
        // When nothing is saved there is also no message, and the menu keeps exactly the items it
        // had before.
        if (c.statement.isEmpty()) {
            EXPECT_TRUE(Sent().isEmpty());
            EXPECT_TRUE(Messages().isEmpty());
            EXPECT_EQ(menuQueries(*frame), before);
            continue;
        }
        EXPECT_EQ(Sent(), QStringList{c.statement});
        EXPECT_EQ(Messages(), QStringList{"操作成功"});
        // The menu mirrors the saved queries again, in their order.
        QStringList expected;
        for (int r = 0; r < DM->CDSSQL.rowCount(); ++r)
            expected << DM->CDSSQL.displayText(r, DM->CDSSQL.FieldIndex(QStringLiteral("SN"))) +
                            (DM->CDSSQL.displayText(r, DM->CDSSQL.FieldIndex(QStringLiteral("IsPub"))) == u"1"
                                 ? QStringLiteral("-公用")
                                 : QString());
        EXPECT_EQ(menuQueries(*frame), expected);
        EXPECT_TRUE(menuQueries(*frame).contains(c.caption));
        // The save leaves the trimmed text in the edit box, so " 甲 " reads "甲" afterwards.
        EXPECT_EQ(frame->EClientName->text(), c.typed.trimmed());
    }
    // Two of the three saved rows have an empty Sql, "全部" and "ONeil《1》"; only the name search
    // stored conditions.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM xSql WHERE Sql=''")), QStringLiteral("2"));
    // The tree shows new queries after its next build only.
    EXPECT_FALSE(Node(QStringLiteral("甲客户-公用")));
    frame->NINITClick();
    EXPECT_TRUE(Node(QStringLiteral("甲客户-公用")));
}

TEST_F(QueryTest, ASavedQueryRunsAsItWasTyped)
{
    // MAXREC is set to 1, so any limit on rows would cut the "甲" results (two clients, three
    // contacts); the menu's saved query applies no such limit.
    Exec(QStringLiteral("UPDATE xSetting SET IV=1 WHERE SN='MAXREC'"));
    const QString a = AddClient(QStringLiteral("甲公司"));
    const QString b = AddClient(QStringLiteral("甲方"));
    const QString c = AddClient(QStringLiteral("乙公司"));
    AddContact(a, QStringLiteral("张三"));
    AddContact(a, QStringLiteral("李四"));
    AddContact(b, QStringLiteral("赵六"));
    AddContact(c, QStringLiteral("王五"));
    LoginAdmin();
    OpenFrame();
    frame->Page1->setCurrentWidget(frame->Tab2);
    // Text typed with "@@" in it: kept as the text it is, never turned into quotes.
    const QString hostile = QStringLiteral("x@@ OR 1=1 OR ClientName LIKE @@");
    // Each pass saves the box's current text as a private query under the given name through N2.
    for (auto [typed, name] : {std::pair{QStringLiteral("甲"), QStringLiteral("甲")},
                               {QString(), QStringLiteral("全部")}, {hostile, QStringLiteral("注入")}}) {
        frame->EClientName->setText(typed);
        m_prompts.inputAnswers = {name};
        frame->N2->trigger();
    }
    // The box is emptied so that the runs below can only use the stored conditions and not the
    // typed text.
    frame->EClientName->clear();
    EXPECT_EQ(Value(QStringLiteral("SELECT Sql FROM xSql WHERE SN='甲'")), QStringLiteral(" AND ClientName LIKE @@%甲%@@"));
    // The typed "@@" are dropped and the rest is trimmed before the text is wrapped as @@%...%@@,
    // so all of it stays inside one LIKE pattern. When the query runs, the result is '%x OR 1=1 OR
    // ClientName LIKE%', a literal that matches no client.
    EXPECT_EQ(Value(QStringLiteral("SELECT Sql FROM xSql WHERE SN='注入'")),
              QStringLiteral(" AND ClientName LIKE @@%x OR 1=1 OR ClientName LIKE%@@"));

    const struct {
        const char *name;
        QString statement;
        QStringList contacts;
        QString total; // the tree's count of the same conditions
    } cases[] = {
        // More rows than the row limit: the saved query has none.
        {"甲", QStringLiteral("SELECT * FROM vClientLink WHERE 1=1  AND ClientName LIKE '%甲%' Order By ID DESC"),
         {"张三", "李四", "赵六"}, QStringLiteral("总计:2")},
        {"全部", QStringLiteral("SELECT * FROM vClientLink WHERE 1=1  Order By ID DESC"), {"张三", "李四", "赵六", "王五"},
         QStringLiteral("总计:3")},
        {"注入",
         QStringLiteral("SELECT * FROM vClientLink WHERE 1=1  AND ClientName LIKE '%x OR 1=1 OR ClientName LIKE%' Order By "
                        "ID DESC"),
         {}, QStringLiteral("总计:0")},
    };
    // A sentinel total: running a saved query from the menu sends no GetValue, so the label has to
    // keep this text.
    frame->LT2->setText(QStringLiteral("总计 客户:9,联系人:9"));
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        QAction *item = menuItem(*frame, QString::fromUtf8(k.name));
        ASSERT_TRUE(item);
        Forget();
        item->trigger();
        // The stored conditions start with a space, hence the two spaces after "1=1", and each
        // "@@" is sent as a quote.
        EXPECT_EQ(Sent("GetSql"), QStringList{k.statement});
        EXPECT_TRUE(Sent("GetValue").isEmpty());
        // The contacts are compared after sorting, so the view's ID DESC order is not part of the
        // check.
        EXPECT_EQ(sorted(Texts(frame->CDS2, "SNAME")), sorted(k.contacts));
        EXPECT_EQ(frame->LT2->text(), QStringLiteral("总计 客户:9,联系人:9"));
        // The frame must be enabled again after each run.
        EXPECT_TRUE(frame->isEnabled());
    }

    // From the tree, after its next build: the same conditions on the client list.
    frame->NINITClick();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // A node runs the same conditions on the client list, so the totals count clients: 甲公司 and
        // 甲方 give 2, all three clients give 3, and the hostile pattern gives 0.
        Click(QString::fromUtf8(k.name));
        EXPECT_EQ(frame->LT->text(), k.total);
    }
}

TEST_F(QueryTest, PublicQueriesAreListedForEveryone)
{
    // Only the owner holds kPublicQuery. Each user owns one private row, and the owner also owns
    // the single public row.
    const QString owner = AddUser(QStringLiteral("owner"), QStringLiteral("主人"), {{kPublicQuery, 0, 0, 0}});
    const QString other = AddUser(QStringLiteral("other"), QStringLiteral("别人"), {});
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(%1,'公开','',1)").arg(owner));
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(%1,'私人','',0)").arg(owner));
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(%1,'别人的','',0)").arg(other));
    const struct {
        const char *login;
        QStringList menu;    // also the children of the tree's "自定义"
        QStringList managed; // the management dialog's list
    } cases[] = {
        {"owner", {"公开-公用", "私人"}, {"公开", "私人"}},
        {"other", {"公开-公用", "别人的"}, {"别人的"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login);
        LoginAs(QString::fromLatin1(c.login));
        OpenFrame();
        EXPECT_EQ(sorted(menuQueries(*frame)), sorted(c.menu));
        QStringList tree;
        // The children of the tree's "自定义" node must carry the same captions as the menu.
        for (int i = 0; i < Node(QStringLiteral("自定义"))->childCount(); ++i)
            tree << Node(QStringLiteral("自定义"))->child(i)->text(0);
        EXPECT_EQ(sorted(tree), sorted(c.menu));
        // The dialog is built directly rather than through the menu; Init fills CDS, and each case
        // deletes its own instance.
        auto *form = new TFormSql(frame.get());
        form->Init();
        EXPECT_EQ(sorted(Texts(form->CDS, "SN")), sorted(c.managed));
        delete form;
    }
}

TEST_F(QueryTest, CustomButtonOpensTheMenu)
{
    LoginAdmin();
    OpenFrame();
    frame->Page1->setCurrentWidget(frame->Tab2);
    // Lets the events queued by the tab switch run before any mouse event reaches BtnCST.
    QApplication::processEvents();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(frame->BtnCST, button);
        QTest::mouseRelease(frame->BtnCST, button);
        // Press and release open PopupMenu1 for each of the three buttons, and BtnCST must not
        // stay drawn as pressed.
        EXPECT_TRUE(frame->PopupMenu1->isVisible()) << int(button);
        EXPECT_FALSE(frame->BtnCST->isDown());
        // The menu is hidden so that the next button's check only reflects its own press.
        frame->PopupMenu1->hide();
    }
    // The keyboard's click.
    frame->BtnCST->click();
    EXPECT_TRUE(frame->PopupMenu1->isVisible());
    frame->PopupMenu1->hide();
}

TEST_F(QueryTest, ManagingRenamesAndDeletesTheUsersOwn)
{
    // The other user's public row must survive everything below, because every statement is
    // limited to UUID 1.
    const QString other = AddUser(QStringLiteral("other"), QStringLiteral("别人"), {});
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(1,'甲','',0)"));
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(1,'乙','',1)"));
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(%1,'公开','',1)").arg(other));
    const QString first = Value(QStringLiteral("SELECT ID FROM xSql WHERE SN='甲'"));
    const QString second = Value(QStringLiteral("SELECT ID FROM xSql WHERE SN='乙'"));
    LoginAdmin();
    OpenFrame();

    // Through "管理自定义": one deleted, one renamed and left unposted when the dialog
    // closes; the menu follows both.
    QStringList listed;
    // The handler runs on the TFormSql that N3 opens further down. It deletes 甲 with Button1, then
    // edits 乙 through the grid model without posting, so the pending edit is only posted when the
    // dialog closes.
    onDialog<TFormSql>([&](TFormSql *f) {
        listed = Texts(f->CDS, "SN");
        // Locate makes the row with that ID the current one; a failed ASSERT ends the handler
        // early.
        ASSERT_TRUE(f->CDS->Locate(QStringLiteral("ID"), first));
        f->Button1->click();
        ASSERT_TRUE(f->CDS->Locate(QStringLiteral("ID"), second));
        f->Grid1->Model()->setData(f->Grid1->Model()->index(f->CDS->currentRow(), 0), QStringLiteral("乙改"), Qt::EditRole);
    });
    Forget();
    frame->N3->trigger();
    EXPECT_EQ(sorted(listed), sorted({"甲", "乙"}));
    // The delete is sent before the rename that closing the dialog posts, and both keep the AND
    // UUID=1 condition.
    EXPECT_EQ(Sent(), (QStringList{QStringLiteral("DELETE  xSql  WHERE ID=%1 AND UUID=1").arg(first),
                                   QStringLiteral("UPDATE  xSql SET SN='乙改' WHERE ID=%1 AND UUID=1").arg(second)}));
    // The menu is rebuilt: 甲 is gone, 乙 shows as 乙改, and the other user's public query is still
    // listed.
    EXPECT_EQ(sorted(menuQueries(*frame)), sorted({"乙改-公用", "公开-公用"}));

    // The dialog's rules, one by one.
    auto *form = new TFormSql(frame.get());
    form->Init();
    ASSERT_EQ(form->CDS->RecordCount(), 1);
    // Writes the name into column 0 of the single row and posts it through Act, where any message
    // the post shows is collected.
    const auto rename = [form](const QString &name) {
        form->Grid1->Model()->setData(form->Grid1->Model()->index(0, 0), name, Qt::EditRole);
        Act([form] { form->CDS->Post(); });
    };
    const struct {
        const char *name;
        std::function<void()> act;
        QStringList messages;
        QStringList sent;
        TDataSetState state;
        QStringList rows;
    } steps[] = {
        {"a blank name", [&] { rename(QStringLiteral("   ")); }, {"请输入名称"}, {}, dsEdit, {"   "}},
        {"a name of quotes alone", [&] { rename(QStringLiteral("'")); }, {"请输入名称"}, {}, dsEdit, {"'"}},
        {"trimmed, the quote dropped",
         [&] { rename(QStringLiteral(" 乙'新 ")); },
         {},
         {QStringLiteral("UPDATE  xSql SET SN='乙新' WHERE ID=%1 AND UUID=1").arg(second)},
         dsBrowse,
         {"乙新"}},
        {"a new row", [&] { Act([form] { form->CDS->Append(); }); }, {kNoNewRows}, {}, dsBrowse, {"乙新"}},
        {"删除", [&] { form->Button1->click(); }, {}, {QStringLiteral("DELETE  xSql  WHERE ID=%1 AND UUID=1").arg(second)},
         dsBrowse, {}},
        {"删除 with the list empty", [&] { form->Button1->click(); }, {"请选择记录"}, {}, dsBrowse, {}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        Forget();
        s.act();
        EXPECT_EQ(Messages(), s.messages);
        EXPECT_EQ(Sent(), s.sent);
        EXPECT_EQ(form->CDS->State(), s.state);
        EXPECT_EQ(Texts(form->CDS, "SN"), s.rows);
    }
    // The only row left is the other user's public one.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM xSql")), QStringLiteral("1")); // the other user's
    delete form;
}

} // namespace
