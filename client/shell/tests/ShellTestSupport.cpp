#include "ShellTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "data/ClientDataSet.h"
#include "data/RegistryStore.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmLogin.h"

// ---- prompts -----------------------------------------------------------------------------

void RecordingPrompts::showMessage(const QString &title, const QString &text) {
    messages.emplace_back(title, text);
}

int RecordingPrompts::confirm(const QString &title, const QString &text) {
    messages.emplace_back(title, text);
    return 1;
}

std::optional<QString> RecordingPrompts::inputText(const QString &, const QString &,
                                                   const QString &) {
    return std::nullopt;
}

QStringList RecordingPrompts::texts() const {
    QStringList out;
    for (const auto &m : messages)
        out << m.second;
    return out;
}

// ---- the server --------------------------------------------------------------------------

namespace {

int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool runTool(const QStringList &args, QString *why) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QMSERVER_PATH), args);
    if (!p.waitForFinished(60'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QStringLiteral("qmserver %1 failed: %2")
                   .arg(args.join(u' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool accepting(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

} // namespace

std::unique_ptr<QmServer> QmServer::start(QString *why) {
    std::unique_ptr<QmServer> s(new QmServer);
    const QString db = QStringLiteral("sqlite:") + s->m_dir.filePath(QStringLiteral("crm.sqlite"));
    if (!runTool({QStringLiteral("init"), QStringLiteral("--db"), db,
                  QStringLiteral("--admin-password"), kAdminPassword},
                 why))
        return nullptr;
    // The server's ports are picked by probing, so a clash with another test started at the
    // same moment is possible; a second port is tried before giving up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        s->m_port = freePort();
        // The request log stays beside the database, out of the test output.
        s->m_process.setStandardOutputFile(s->m_dir.filePath(QStringLiteral("server.log")),
                                           QIODevice::Append);
        s->m_process.setStandardErrorFile(s->m_dir.filePath(QStringLiteral("server.log")),
                                          QIODevice::Append);
        s->m_process.start(QStringLiteral(QMSERVER_PATH),
                           {QStringLiteral("serve"), QStringLiteral("--listen"),
                            QStringLiteral("127.0.0.1:%1").arg(s->m_port), QStringLiteral("--db"),
                            db, QStringLiteral("--threads"), QStringLiteral("4")});
        if (!s->m_process.waitForStarted(10'000))
            continue;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15'000 && s->m_process.state() == QProcess::Running) {
            if (accepting(s->m_port))
                return s;
            QThread::msleep(50);
        }
        s->m_process.kill();
        s->m_process.waitForFinished(5'000);
    }
    *why = QStringLiteral("qmserver did not start listening");
    return nullptr;
}

QmServer::~QmServer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5'000)) {
            m_process.kill();
            m_process.waitForFinished(5'000);
        }
    }
}

QString QmServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1/bin").arg(m_port);
}

QString DeadUrl() {
    return QStringLiteral("http://127.0.0.1:%1/bin").arg(freePort());
}

// ---- the session -------------------------------------------------------------------------

void ShellTest::SetUp() {
    QString why;
    // Without the server program (a tree where it is not built yet) there is nothing to log
    // in to; a server that is built but does not start is a failure.
    if (!QFile::exists(QStringLiteral(QMSERVER_PATH)))
        GTEST_SKIP() << "qmserver is not built (" QMSERVER_PATH ")";
    m_server = QmServer::start(&why);
    ASSERT_TRUE(m_server) << why.toStdString();

    m_home = std::make_unique<QTemporaryDir>(QStringLiteral(CRM_TEST_TMP "/shell-XXXXXX"));
    ASSERT_TRUE(m_home->isValid());
    // Setting.ini and the per-user store live in the scratch folder, as beside a program
    // called crmdesk.
    Global = new TGlobal(m_home->filePath(QStringLiteral("crmdesk")),
                         m_home->filePath(QStringLiteral("registry.ini")));
    Global->Title = QStringLiteral("客户管理系统[1.0.0.1]");
    Global->URL = m_server->url();
    DM = new TDM;
    m_scope = std::make_unique<PromptsScope>(m_prompts);
}

void ShellTest::TearDown() {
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
    if (!reg.OpenKey(Global->RootKey + QStringLiteral("Setting\\"), false))
        return QStringLiteral("<no key>");
    const QString value = reg.ReadString(name);
    reg.CloseKey();
    return value;
}
