// The main window against a real qmserver: which tabs each user sees, what a change of user
// does to the frames, the rights behind them, and the password change.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "ShellTestSupport.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmLogin.h"
#include "shell/UnitFrmMain.h"

namespace {

// Function ids of the catalogue that gate tabs.
constexpr int kFuncSettings = 1, kFuncUsers = 2, kFuncClients = 3, kFuncSms = 14, kFuncLog = 16;

QTabWidget *pages(TFrmMain &w) {
    return w.findChild<QTabWidget *>(QStringLiteral("Page1"));
}

// Collects the captions of the visible tabs in tab order; hidden tabs stay in Page1 and are
// skipped.
QStringList visibleTabs(TFrmMain &w) {
    QStringList out;
    QTabWidget *p = pages(w);
    for (int i = 0; i < p->count(); ++i)
        if (p->isTabVisible(i))
            out << p->tabText(i);
    return out;
}

// The frame a tab hosts, or nullptr.
QWidget *frameOn(TFrmMain &w, const char *tab) {
    // Takes the first direct child widget of the page named by tab, which is where that tab's
    // frame sits.
    auto *page = w.findChild<QWidget *>(QString::fromLatin1(tab));
    const auto kids = page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    return kids.isEmpty() ? nullptr : kids.first();
}

// The pages that may host a frame, looked up by object name rather than by caption.
const char *const kFramedTabs[] = {"Tab1", "TabClient", "TabSET", "TabUser", "TabSmsLog", "TabLog"};

// Answers the next modal login dialog with these credentials (or cancels it).
void answerNextLogin(const QString &login, const QString &pass, bool cancel = false) {
    // The single-shot runs once the event loop turns, which happens inside the modal login dialog
    // opened by the next click. It must therefore be scheduled before that click.
    QTimer::singleShot(0, [=] {
        auto *dlg = qobject_cast<TFrmLogin *>(QApplication::activeModalWidget());
        if (!dlg) {
            ADD_FAILURE() << "no login dialog";
            return;
        }
        if (!cancel)
            ShellTest::submitLogin(*dlg, login, pass);
        // A refused or cancelled dialog is still visible. Rejecting it ends the modal loop, so the
        // click returns instead of waiting forever.
        if (dlg->isVisible())
            dlg->reject();
    });
}

// ---- tabs after the rights ---------------------------------------------------------------

struct TabCase {
    const char *name;
    std::vector<std::array<int, 4>> funcs; // function id, add, upd, del
    QStringList tabs;
};

void PrintTo(const TabCase &c, std::ostream *os) {
    *os << c.name;
}

class MainTabs : public ShellTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(MainTabs, ShowsTheTabsOfTheRoleWithTheirFrames) {
    // addRole returns the new role's id, which addUser takes as the user's role.
    const QString role = addRole(QStringLiteral("组"), GetParam().funcs);
    addUser(QStringLiteral("u1"), QStringLiteral("用户一"), role);
    // u1 logs in before the window is built, so the window starts with u1's rights.
    ASSERT_TRUE(login(QStringLiteral("u1"), QStringLiteral("pw")));

    TFrmMain w;
    w.show();
    EXPECT_EQ(visibleTabs(w), GetParam().tabs);
    // The title carries the user's display name, not the login name.
    EXPECT_EQ(w.windowTitle(), "客户管理系统[1.0.0.1]---用户:用户一");
    EXPECT_EQ(pages(w)->currentWidget()->objectName(), "Tab1");
    // Exactly the visible tabs host a frame.
    QTabWidget *p = pages(w);
    // For each framed page, a frame exists exactly when its tab is visible; hidden tabs get no
    // frame at all.
    for (const char *tab : kFramedTabs) {
        const int i = p->indexOf(w.findChild<QWidget *>(QString::fromLatin1(tab)));
        EXPECT_EQ(frameOn(w, tab) != nullptr, p->isTabVisible(i)) << tab;
    }
}

// 客户查询 and 其他 appear in every case, even with no functions. In EveryGate, kFuncClients is granted
// with no rights and its tab still appears.
INSTANTIATE_TEST_SUITE_P(
    Shell, MainTabs,
    ::testing::Values(
        TabCase{"NoFunctions", {}, {"客户查询", "其他"}},
        TabCase{"ClientsOnly", {{kFuncClients, 1, 1, 1}}, {"客户查询", "客户资料", "其他"}},
        // A function granted without any of the three rights still shows its tab.
        TabCase{"LogWithoutRights", {{kFuncLog, 0, 0, 0}}, {"客户查询", "日志", "其他"}},
        TabCase{"EveryGate",
                {{kFuncSettings, 1, 1, 1},
                 {kFuncUsers, 1, 1, 1},
                 {kFuncClients, 0, 0, 0},
                 {kFuncSms, 1, 1, 1},
                 {kFuncLog, 1, 1, 1}},
                {"客户查询", "客户资料", "系统设置", "用户管理", "短信记录", "日志", "其他"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellTest, AdministratorSeesEveryTab) {
    // The administrator needs no role to see every tab.
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    w.show();
    EXPECT_EQ(visibleTabs(w), (QStringList{"客户查询", "客户资料", "系统设置", "用户管理",
                                           "短信记录", "日志", "其他"}));
}

// ---- change of user ----------------------------------------------------------------------

TEST_F(ShellTest, ChangeOfUserRebuildsTheTabsAndFreesTheFormerFrames) {
    const QString role = addRole(QStringLiteral("销售"), {{kFuncClients, 1, 1, 1}});
    addUser(QStringLiteral("sales"), QStringLiteral("销售甲"), role);
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    w.show();

    // A QPointer turns null when its widget is deleted, so these record whether each former frame
    // survives the change.
    std::vector<QPointer<QWidget>> before;
    for (const char *tab : kFramedTabs)
        before.emplace_back(frameOn(w, tab));

    // sales logs in through the dialog that BtnChgUser opens.
    answerNextLogin(QStringLiteral("sales"), QStringLiteral("pw"));
    w.findChild<QPushButton *>(QStringLiteral("BtnChgUser"))->click();

    EXPECT_EQ(Global->ULOGIN, "sales");
    EXPECT_EQ(visibleTabs(w), (QStringList{"客户查询", "客户资料", "其他"}));
    EXPECT_EQ(w.windowTitle(), "客户管理系统[1.0.0.1]---用户:销售甲");
    // Every former frame is freed, including those on Tab1 and TabClient, which sales still sees.
    // Those tabs get new frames instead of keeping the administrator's.
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(before[i].isNull()) << kFramedTabs[i] << " kept its former frame";
    // Pages that sales may not see are left without any frame.
    for (const char *tab : {"TabSET", "TabUser", "TabSmsLog", "TabLog"})
        EXPECT_EQ(frameOn(w, tab), nullptr) << tab;
    EXPECT_NE(frameOn(w, "TabClient"), nullptr);
    EXPECT_NE(frameOn(w, "Tab1"), nullptr);
}

TEST_F(ShellTest, CancelledChangeOfUserKeepsEverything) {
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    w.show();
    // The log frame exists only for a user who has the log tab, so it shows whether the frames
    // were rebuilt.
    QPointer<QWidget> log = frameOn(w, "TabLog");

    answerNextLogin({}, {}, /*cancel=*/true);
    w.findChild<QPushButton *>(QStringLiteral("BtnChgUser"))->click();

    EXPECT_EQ(Global->ULOGIN, "admin");
    EXPECT_FALSE(log.isNull());
    // All seven tabs of the administrator stay visible.
    EXPECT_EQ(visibleTabs(w).size(), 7);
}

// ---- rights ------------------------------------------------------------------------------

TEST_F(ShellTest, RoleRowGivesItsRightBits) {
    // IsAdd 1, IsUpd 0, IsDel 1.
    const QString role =
        addRole(QStringLiteral("录入"), {{kFuncClients, 1, 0, 1}, {kFuncLog, 0, 0, 0}});
    addUser(QStringLiteral("clerk"), QStringLiteral("录入员"), role);
    ASSERT_TRUE(login(QStringLiteral("clerk"), QStringLiteral("pw")));
    // CheckAuth returns a bit sum. With add 1, upd 0 and del 1 the result 5 is 1 + 4, so add is
    // bit 1 and delete is bit 4; 7 means all three rights.
    EXPECT_EQ(DM->CheckAuth(QStringLiteral("客户资料")), 5);
    // A function granted without any right gives 0, and a function not granted at all gives -1.
    EXPECT_EQ(DM->CheckAuth(QStringLiteral("日志")), 0);
    EXPECT_EQ(DM->CheckAuth(QStringLiteral("用户管理")), -1);

    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    // For the administrator every name gives 7, even a name that matches no function.
    EXPECT_EQ(DM->CheckAuth(QStringLiteral("no such function")), 7);
}

TEST_F(ShellTest, UserWithoutRoleDoesNotInheritThePreviousRights) {
    const QString role =
        addRole(QStringLiteral("全权"), {{kFuncClients, 1, 1, 1}, {kFuncLog, 1, 1, 1}});
    addUser(QStringLiteral("full"), QStringLiteral("全权者"), role);
    // Role "0" leaves bare without any role.
    addUser(QStringLiteral("bare"), QStringLiteral("无组者"), QStringLiteral("0"));

    ASSERT_TRUE(login(QStringLiteral("full"), QStringLiteral("pw")));
    TFrmMain w;
    w.show();
    EXPECT_EQ(DM->CheckAuth(QStringLiteral("日志")), 7);

    answerNextLogin(QStringLiteral("bare"), QStringLiteral("pw"));
    w.findChild<QPushButton *>(QStringLiteral("BtnChgUser"))->click();
    ASSERT_EQ(Global->ULOGIN, "bare");
    // bare's rights are looked up afresh, so the full rights of the previous user are dropped
    // rather than merged.
    EXPECT_EQ(DM->CheckAuth(QStringLiteral("日志")), -1);
    EXPECT_EQ(DM->CheckAuth(QStringLiteral("客户资料")), -1);
    // Without a role, only the two tabs that every user sees remain.
    EXPECT_EQ(visibleTabs(w), (QStringList{"客户查询", "其他"}));
}

// ---- password change ---------------------------------------------------------------------

struct PassCase {
    const char *name;
    QString old, fresh, again;
    QString message;
    const char *focus;
};

void PrintTo(const PassCase &c, std::ostream *os) {
    *os << c.name;
}

class PasswordRefused : public ShellTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PasswordRefused, NamesTheFirstFault) {
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    w.show();
    // The three fields hold the old password, the new one and its repetition.
    w.findChild<QLineEdit *>(QStringLiteral("EPASS1"))->setText(GetParam().old);
    w.findChild<QLineEdit *>(QStringLiteral("EPASS2"))->setText(GetParam().fresh);
    w.findChild<QLineEdit *>(QStringLiteral("EPASS3"))->setText(GetParam().again);
    w.findChild<QPushButton *>(QStringLiteral("BtnChgPass"))->click();

    // Each refusal shows exactly one message and moves focus to the field named in the case.
    EXPECT_EQ(m_prompts.messages(), QStringList{GetParam().message});
    ASSERT_NE(w.focusWidget(), nullptr);
    EXPECT_EQ(w.focusWidget()->objectName(), GetParam().focus);
    // Nothing reached the server: the old password still logs in.
    EXPECT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
}

// Fields holding only blanks count as empty, as NoOld and NoCheck show.
INSTANTIATE_TEST_SUITE_P(
    Shell, PasswordRefused,
    ::testing::Values(PassCase{"NoOld", " ", "a", "a", "请输入原密码", "EPASS1"},
                      PassCase{"NoNew", "807219", "", "a", "请输入新密码", "EPASS2"},
                      PassCase{"NoCheck", "807219", "a", " ", "请输入密码验证", "EPASS3"},
                      PassCase{"WrongOld", "807218", "a", "a", "原密码错误", "EPASS1"},
                      PassCase{"Mismatch", "807219", "a", "b", "密码验证错误", "EPASS3"},
                      // The old password is checked before the new ones are compared.
                      PassCase{"WrongOldBeforeMismatch", "x", "a", "b", "原密码错误", "EPASS1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellTest, PasswordChangeStoresTheDigestOfTheQuotedForm) {
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    w.show();
    // The old password is accepted with blanks around it, and the repetition matches despite a
    // trailing blank, so both are trimmed before use.
    w.findChild<QLineEdit *>(QStringLiteral("EPASS1"))->setText(QStringLiteral(" 807219 "));
    w.findChild<QLineEdit *>(QStringLiteral("EPASS2"))->setText(QStringLiteral("n'e<w>"));
    w.findChild<QLineEdit *>(QStringLiteral("EPASS3"))->setText(QStringLiteral("n'e<w> "));
    w.findChild<QPushButton *>(QStringLiteral("BtnChgPass"))->click();
    EXPECT_EQ(m_prompts.messages(), QStringList{"操作成功"});

    // The session is still the administrator's (the stored password itself is never read).
    EXPECT_EQ(DoGetValue(QStringLiteral("SELECT COUNT(*) FROM UserInfo WHERE ULOGIN='admin'")).toInt(), 1);
    // The password that logs in afterwards is the cleaned form. The quote is dropped and < >
    // become 《 》, so "n'e<w>" becomes ne《w》.
    EXPECT_FALSE(login(QStringLiteral("admin"), kAdminPassword));
    EXPECT_TRUE(login(QStringLiteral("admin"), QStringLiteral("ne《w》")));
}

TEST_F(ShellTest, SecondPasswordChangeIsCheckedAgainstTheNewPassword) {
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    w.show();
    auto change = [&](const QString &old, const QString &fresh) {
        w.findChild<QLineEdit *>(QStringLiteral("EPASS1"))->setText(old);
        w.findChild<QLineEdit *>(QStringLiteral("EPASS2"))->setText(fresh);
        w.findChild<QLineEdit *>(QStringLiteral("EPASS3"))->setText(fresh);
        w.findChild<QPushButton *>(QStringLiteral("BtnChgPass"))->click();
    };
    change(kAdminPassword, QStringLiteral("second"));
    // The second change still names the login's password and is refused. The third names the
    // password set by the first change and succeeds.
    change(kAdminPassword, QStringLiteral("third"));
    change(QStringLiteral("second"), QStringLiteral("third"));
    EXPECT_EQ(m_prompts.messages(), (QStringList{"操作成功", "原密码错误", "操作成功"}));
    EXPECT_TRUE(login(QStringLiteral("admin"), QStringLiteral("third")));
}


// A new user meets empty password fields, whatever the previous one typed there; within
// one user's session they keep their text.
TEST_F(ShellTest, PasswordFieldsAreClearedWhenTheUserChanges) {
    const QString role = addRole(QStringLiteral("销售"), {{kFuncClients, 1, 1, 1}});
    addUser(QStringLiteral("sales"), QStringLiteral("销售甲"), role);
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    w.show();
    const char *const edits[] = {"EPASS1", "EPASS2", "EPASS3"};
    for (const char *e : edits)
        w.findChild<QLineEdit *>(QString::fromLatin1(e))->setText(QStringLiteral("typed"));
    // A tab change is no change of user.
    pages(w)->setCurrentIndex(1);
    // Moving to the second tab and then to the last leaves the typed text in place.
    pages(w)->setCurrentIndex(pages(w)->count() - 1);
    for (const char *e : edits)
        EXPECT_EQ(w.findChild<QLineEdit *>(QString::fromLatin1(e))->text(), "typed") << e;

    answerNextLogin(QStringLiteral("sales"), QStringLiteral("pw"));
    w.findChild<QPushButton *>(QStringLiteral("BtnChgUser"))->click();
    ASSERT_EQ(Global->ULOGIN, "sales");
    for (const char *e : edits)
        EXPECT_TRUE(w.findChild<QLineEdit *>(QString::fromLatin1(e))->text().isEmpty()) << e;
}

// Where nothing maximises it, the window opens large enough for the frames and centred.
TEST_F(ShellTest, MainWindowOpensAtAUsableSizeCentred) {
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    TFrmMain w;
    // A window that has never been shown may lack a valid normalGeometry, in which case its
    // geometry is used.
    const QRect normal = w.normalGeometry().isValid() ? w.normalGeometry() : w.geometry();
    EXPECT_GE(normal.width(), 1024);
    EXPECT_GE(normal.height(), 700);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on each axis where the screen is large enough, else from its edge.
    const auto expectAxis = [](int start, int length, int areaStart, int areaLength) {
        // The centres may differ by 1 because of integer halving. For example, a 1024-wide window
        // on a 1920-wide area at x 0 starts at 448, since 448 + 512 = 960.
        if (areaLength >= length)
            EXPECT_LE(std::abs(start + length / 2 - (areaStart + areaLength / 2)), 1);
        else
            EXPECT_EQ(start, areaStart);
    };
    expectAxis(normal.x(), normal.width(), area.x(), area.width());
    expectAxis(normal.y(), normal.height(), area.y(), area.height());
}

} // namespace
