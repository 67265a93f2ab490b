// The login dialog against a real qmserver: what is sent, what Global and the per-user store
// hold afterwards, and what the user reads when a login is refused.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStringEncoder>

#include "ShellTestSupport.h"
#include "data/DesCipher.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmLogin.h"

namespace {

// Returns the text of the status label Linfo, which the refusal tests compare.
QString linfo(const TFrmLogin &dlg) {
    return dlg.findChild<QLabel *>(QStringLiteral("Linfo"))->text();
}

// Lists the entries of the name box EUSER in order, as the dialog fills them from the stored
// history.
QStringList historyItems(const TFrmLogin &dlg) {
    const auto *box = dlg.findChild<QComboBox *>(QStringLiteral("EUSER"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// ---- a typed name and password are cleaned up before they are sent ----------------------

struct Typed {
    const char *name;
    QString login;
    QString pass;
};

void PrintTo(const Typed &c, std::ostream *os) {
    *os << c.name;
}

class LoginTyped : public ShellTest, public ::testing::WithParamInterface<Typed> {};

TEST_P(LoginTyped, LogsInAsTheCleanedName) {
    TFrmLogin dlg;
    // If the login is refused, the status text is printed to show why.
    ASSERT_TRUE(submitLogin(dlg, GetParam().login, GetParam().pass)) << linfo(dlg).toStdString();
    // Blanks, capitals and quotes are all removed, so every case ends as the lowercase name admin
    // with the password kAdminPassword.
    EXPECT_EQ(dlg.findChild<QComboBox *>(QStringLiteral("EUSER"))->currentText(), "admin");
    EXPECT_EQ(Global->ULOGIN, "admin");
    EXPECT_EQ(Global->PASS, kAdminPassword);
    EXPECT_EQ(Global->IsAdmin, 1);
    EXPECT_FALSE(Global->UID.isEmpty());
    // InitData ran: the system settings reached Global.
    EXPECT_FALSE(Global->MAXREC.isEmpty());
    // None of these logins showed a message box.
    EXPECT_TRUE(m_prompts.shown.empty());
}

// Quotes are removed from the password as well, so "807'219" and "'807219'" both give 807219.
INSTANTIATE_TEST_SUITE_P(Shell, LoginTyped,
                         ::testing::Values(Typed{"Blanks", "  admin  ", " 807219 "},
                                           Typed{"Capitals", "ADMIN", "807219"},
                                           Typed{"QuotesDropped", "ad'min", "807'219"},
                                           Typed{"AllTogether", "  Ad'MIN ", "'807219'"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- refused logins keep the dialog open with a status text ------------------------------

struct Refusal {
    const char *name;
    QString login;
    QString pass;
    QString status;
};

void PrintTo(const Refusal &c, std::ostream *os) {
    *os << c.name;
}

class LoginRefused : public ShellTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LoginRefused, ShowsTheStatusAndKeepsTheUser) {
    // A user with isUse 0 exists in every case, so DisabledUser refuses a name the server knows.
    addUser(QStringLiteral("off"), QStringLiteral("停用者"), QStringLiteral("0"), /*isUse=*/0);
    TFrmLogin dlg;
    EXPECT_FALSE(submitLogin(dlg, GetParam().login, GetParam().pass));
    EXPECT_EQ(linfo(dlg), GetParam().status);
    // After each refusal Global->UID stays empty and no message box appears; the status label is
    // the only report.
    EXPECT_TRUE(Global->UID.isEmpty());
    EXPECT_TRUE(m_prompts.shown.empty());
}

// OnlyQuotes shows that quotes are dropped before the name is checked for emptiness. A wrong
// password, an unknown name and a disabled user all share one text, so the text does not tell
// which it was.
INSTANTIATE_TEST_SUITE_P(Shell, LoginRefused,
                         ::testing::Values(Refusal{"EmptyName", "", "x", "请输入登陆名"},
                                           Refusal{"OnlyQuotes", " '' ", "x", "请输入登陆名"},
                                           Refusal{"EmptyPassword", "admin", "  ", "请输入密码"},
                                           Refusal{"WrongPassword", "admin", "8072190",
                                                   "账号密码错误"},
                                           Refusal{"UnknownName", "nobody", "pw", "账号密码错误"},
                                           Refusal{"DisabledUser", "off", "pw", "账号密码错误"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellTest, ServerDownShowsConnectionError) {
    // Points the client at a local port where the test expects no server to answer.
    Global->URL = QStringLiteral("http://127.0.0.1:%1/bin").arg(FreePort());
    TFrmLogin dlg;
    EXPECT_FALSE(submitLogin(dlg, QStringLiteral("admin"), kAdminPassword));
    // A failed connection is reported by exactly one message box, and the status label keeps its
    // initial prompt.
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].title, "信息");
    EXPECT_EQ(m_prompts.shown[0].text, "连接错误,请重试");
    EXPECT_EQ(linfo(dlg), "输入登录信息");
    EXPECT_TRUE(Global->UID.isEmpty());
}

TEST_F(ShellTest, FailedChangeOfUserKeepsThePreviousUser) {
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    const QString uid = Global->UID;
    // A refused second login leaves the UID and PASS of the first session in place.
    EXPECT_FALSE(login(QStringLiteral("admin"), QStringLiteral("wrong")));
    EXPECT_EQ(Global->UID, uid);
    EXPECT_EQ(Global->PASS, kAdminPassword);
}

// ---- the per-user store ------------------------------------------------------------------

TEST_F(ShellTest, HistoryAppendsOnlyNewNames) {
    addUser(QStringLiteral("sales"), QStringLiteral("销售甲"), QStringLiteral("0"));
    // Before anyone has logged in, regValue reports the missing value as <no key>.
    EXPECT_EQ(regValue(QStringLiteral("History")), "<no key>");

    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    EXPECT_EQ(regValue(QStringLiteral("History")), "admin");
    // " ADMIN" is cleaned to admin, which is already listed, so History does not change.
    ASSERT_TRUE(login(QStringLiteral(" ADMIN"), kAdminPassword));
    EXPECT_EQ(regValue(QStringLiteral("History")), "admin");
    ASSERT_TRUE(login(QStringLiteral("sales"), QStringLiteral("pw")));
    // A new name is appended after a comma, and LastLogin follows the most recent login.
    EXPECT_EQ(regValue(QStringLiteral("History")), "admin,sales");
    EXPECT_EQ(regValue(QStringLiteral("LastLogin")), "sales");

    // A fresh dialog lists the history in order and preselects the last login.
    TFrmLogin next;
    EXPECT_EQ(next.windowTitle(), "客户管理系统[1.0.0.1]--登陆");
    EXPECT_EQ(historyItems(next), (QStringList{"admin", "sales"}));
    EXPECT_EQ(next.findChild<QComboBox *>(QStringLiteral("EUSER"))->currentText(), "sales");
}

struct SaveCase {
    const char *name;
    bool save;
    QString savePass;
    QString shownNext;
};

void PrintTo(const SaveCase &c, std::ostream *os) {
    *os << c.name;
}

class SavePassword : public ShellTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SavePassword, StoresAndShowsThePasswordOnlyWhenTicked) {
    // The case decides whether the password is saved with this login.
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword, GetParam().save));
    // SavePass is stored in both cases, as 1 or 0.
    EXPECT_EQ(regValue(QStringLiteral("SavePass")), GetParam().savePass);
    const QString stored = regValue(QStringLiteral("Pass"));
    if (GetParam().save) {
        // Ciphered, never the password itself.
        EXPECT_NE(stored, kAdminPassword);
        // DesStr with false deciphers using Global->sKey, and the result must be the bytes of the
        // password.
        EXPECT_EQ(DesStr(stored.toLatin1(), Global->sKey, false), kAdminPassword.toLatin1());
    } else {
        // An unticked box stores an empty Pass rather than leaving the value missing.
        EXPECT_EQ(stored, "");
    }

    // A new dialog refills EPASS with the saved password and ticks CheckBox1 only when the
    // password was saved.
    TFrmLogin next;
    EXPECT_EQ(next.findChild<QLineEdit *>(QStringLiteral("EPASS"))->text(), GetParam().shownNext);
    EXPECT_EQ(next.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked(),
              GetParam().save);
}

INSTANTIATE_TEST_SUITE_P(Shell, SavePassword,
                         ::testing::Values(SaveCase{"Ticked", true, "1", "807219"},
                                           SaveCase{"Unticked", false, "0", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

// The saved password is ciphered over its bytes in the Chinese ANSI code page (GBK), as the
// stores written by earlier installations hold it; UTF-8 bytes would give another text.
TEST_F(ShellTest, SavedPasswordIsCipheredOverItsAnsiBytes) {
    // Chinese characters make the GBK bytes differ from the UTF-8 bytes, so the encoding used can
    // be told apart.
    const QString password = QStringLiteral("密码12");
    addUser(QStringLiteral("cn"), QStringLiteral("中文"), QStringLiteral("0"), 1, 0, password);
    ASSERT_TRUE(login(QStringLiteral("cn"), password, /*savePass=*/true));
    QStringEncoder gbk("GBK");
    ASSERT_TRUE(gbk.isValid());
    // The stored text, taken as Latin-1 bytes, must equal the cipher of the password's GBK bytes.
    EXPECT_EQ(regValue(QStringLiteral("Pass")).toLatin1(),
              DesStr(QByteArray(gbk(password)), Global->sKey, true));
    TFrmLogin next;
    // The next dialog deciphers the stored value back into the Chinese password.
    EXPECT_EQ(next.findChild<QLineEdit *>(QStringLiteral("EPASS"))->text(), password);
}

TEST_F(ShellTest, SavedPasswordThatDoesNotDecipherShowsEmpty) {
    // Writes SavePass and an undecipherable Pass straight into the Setting key, with no login
    // involved.
    Global->Reg->OpenKey(Global->RootKey + QStringLiteral("Setting\\"), true);
    Global->Reg->WriteString(QStringLiteral("SavePass"), QStringLiteral("1"));
    Global->Reg->WriteString(QStringLiteral("Pass"), QStringLiteral("%%not base64%%"));
    Global->Reg->CloseKey();
    TFrmLogin dlg;
    // When the stored value cannot be deciphered, the password field stays empty.
    EXPECT_EQ(dlg.findChild<QLineEdit *>(QStringLiteral("EPASS"))->text(), "");
}

// ---- the proxy panel ---------------------------------------------------------------------

TEST_F(ShellTest, ProxyBoxGrowsAndShrinksTheDialogByThePanel) {
    // A proxy login is set so that the refill on click can be seen.
    Global->ProxyLogin = QStringLiteral("puser");
    TFrmLogin dlg;
    auto *box = dlg.findChild<QCheckBox *>(QStringLiteral("CheckBox2"));
    auto *panel = dlg.findChild<QFrame *>(QStringLiteral("Panel1"));
    auto *edit1 = dlg.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    const int closed = dlg.height();
    // With a zero panel height, the height checks below would pass without proving anything.
    ASSERT_GT(dlg.ProxyPanelHeight(), 0);
    EXPECT_TRUE(panel->isHidden());

    // Text typed before the click is overwritten by the refill.
    edit1->setText(QStringLiteral("typed"));
    box->click();
    // Opening the panel grows the dialog by exactly the panel height, and closing it takes that
    // height back.
    EXPECT_EQ(dlg.height(), closed + dlg.ProxyPanelHeight());
    EXPECT_FALSE(panel->isHidden());
    // The fields are refilled from the settings on every click.
    EXPECT_EQ(edit1->text(), "puser");

    box->click();
    EXPECT_EQ(dlg.height(), closed);
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(ShellTest, ProxySettingOpensThePanelAtCreation) {
    // The closed height is taken from a dialog built before Proxy is set.
    const int closed = TFrmLogin().height();
    Global->Proxy = QStringLiteral("1");
    Global->ProxyLogin = QStringLiteral("puser");
    TFrmLogin dlg;
    // With Proxy set to "1", the panel is open at creation, the dialog is taller by the panel
    // height, and Edit1 already holds the proxy login.
    EXPECT_FALSE(dlg.findChild<QFrame *>(QStringLiteral("Panel1"))->isHidden());
    EXPECT_EQ(dlg.height(), closed + dlg.ProxyPanelHeight());
    EXPECT_EQ(dlg.findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), "puser");
}

} // namespace
