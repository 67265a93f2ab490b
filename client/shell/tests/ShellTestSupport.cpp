/*
 * Runs each shell test against a freshly started server. SetUp starts it, builds Global with
 * settings and per-user store in a scratch folder, creates DM and routes prompts to the recorded
 * ones; TearDown undoes this in reverse order. The helpers drive the login dialog through its
 * control names and add roles and users by statements run as the administrator.
 */
#include "ShellTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/ClientDataSet.h"
#include "data/RegistryStore.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmLogin.h"

// ---- the session -------------------------------------------------------------------------

void ShellTest::SetUp() {
    QString why;
    m_server = std::make_unique<QmServerProcess>();
    // A fatal assertion ends SetUp here; TearDown still runs and copes, since deleting a null
    // Global or DM and resetting empty pointers do nothing.
    ASSERT_TRUE(m_server->Start(why)) << why.toStdString();

    m_home = std::make_unique<QTemporaryDir>(QStringLiteral(CRM_TEST_TMP "/shell-XXXXXX"));
    ASSERT_TRUE(m_home->isValid());
    // Setting.ini and the per-user store live in the scratch folder, as beside a program
    // called crmdesk.
    Global = new TGlobal(m_home->filePath(QStringLiteral("crmdesk")),
                         m_home->filePath(QStringLiteral("registry.ini")));
    Global->Title = QStringLiteral("客户管理系统[1.0.0.1]");
    Global->URL = m_server->Url();
    DM = new TDM;
    m_scope = std::make_unique<PromptsScope>(m_prompts);
}

void ShellTest::TearDown() {
    // The prompts scope is dropped first, while DM and Global still exist, and the server stops
    // only after DM is gone.
    m_scope.reset();
    delete DM;
    DM = nullptr;
    delete Global;
    Global = nullptr;
    m_server.reset();
}

bool ShellTest::submitLogin(TFrmLogin &dlg, const QString &login, const QString &pass,
                            bool savePass) {
    dlg.findChild<QComboBox *>(QStringLiteral("EUSER"))->setCurrentText(login);
    dlg.findChild<QLineEdit *>(QStringLiteral("EPASS"))->setText(pass);
    dlg.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(savePass);
    dlg.findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
    return dlg.result() == QDialog::Accepted;
}

bool ShellTest::login(const QString &name, const QString &pass, bool savePass) {
    TFrmLogin dlg;
    return submitLogin(dlg, name, pass, savePass);
}

void ShellTest::adminExec(const QString &sql) {
    TClientDataSet row;
    // Each statement is preceded by a PP_Login as admin, and only a single returned row lets it
    // run.
    DoGetProc(QStringLiteral("PP_Login"), QVariantList{QStringLiteral("admin"), kAdminPassword},
              &row, 1);
    ASSERT_TRUE(row.Active() && row.RecordCount() == 1) << "administrator login failed";
    ASSERT_GE(DoExecSql(sql), 0) << sql.toStdString();
}

QString ShellTest::addRole(const QString &name, const std::vector<std::array<int, 4>> &funcs) {
    adminExec(QStringLiteral("INSERT xRole(RoleName) Values('%1')").arg(name));
    const QString id =
        DoGetValue(QStringLiteral("SELECT ID FROM xRole WHERE RoleName='%1'").arg(name)).toString();
    EXPECT_FALSE(id.isEmpty());
    QString batch;
    // Each row maps IsAdd, IsDel, IsUpd to f[1], f[3], f[2]; for example {5,1,0,1} gives function
    // 5 add 1, del 1, upd 0. No rows leaves the role without functions.
    for (const auto &f : funcs)
        batch += QStringLiteral("INSERT xRoleFunc(RoleID,FuncID,IsAdd,IsDel,IsUpd) "
                                "Values(%1,%2,%3,%4,%5)")
                     .arg(id)
                     .arg(f[0])
                     .arg(f[1])
                     .arg(f[3])
                     .arg(f[2]);
    if (!batch.isEmpty())
        adminExec(batch);
    return id;
}

QString ShellTest::addUser(const QString &login, const QString &name, const QString &roleId,
                           int isUse, int isAdmin, const QString &password) {
    // Placeholders fill lowest number first: login and name take %1 and %2, isAdmin %3, isUse %4,
    // roleId and password %5 and %6.
    adminExec(QStringLiteral("INSERT INTO UserInfo(ULOGIN,UNAME,Pwd,Sex,sLevel,Born,InDate,TEL,"
                             "Phone,OutDate,sMemo,IsAdmin,IsSearchAll,IsSearchOrg,IsUse,OrgID,"
                             "RoleID,SRoleID) values('%1','%2',hashbytes('md5','%6'),'男','',"
                             "null,null,'','',null,'','%3','0','0','%4','0','%5','0')")
                  .arg(login, name)
                  .arg(isAdmin)
                  .arg(isUse)
                  .arg(roleId, password));
    const QString id =
        DoGetValue(QStringLiteral("SELECT ID FROM UserInfo WHERE ULOGIN='%1'").arg(login))
            .toString();
    EXPECT_FALSE(id.isEmpty());
    return id;
}

QString ShellTest::regValue(const QString &name) const {
    TRegistry &reg = *Global->Reg;
    // The key is opened without being created, and a missing one answers "<no key>" so a test can
    // tell it from an empty value.
    if (!reg.OpenKey(Global->RootKey + QStringLiteral("Setting\\"), false))
        return QStringLiteral("<no key>");
    const QString value = reg.ReadString(name);
    reg.CloseKey();
    return value;
}
