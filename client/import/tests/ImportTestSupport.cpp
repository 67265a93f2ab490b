/*
 * Shared fixture for the import tests. One qmserver process serves the whole suite. Each test gets
 * a Setting.ini pointing at it, a fresh Global and DM, a hook that records every ExecSql
 * statement, scoped prompt answers and a login as admin. Helpers run SQL, read values, add users,
 * write sheets and hand back the recorded statements. ReadBack reads a written sheet through the
 * same ReadFirstSheet the import uses.
 */
#include "ImportTestSupport.h"

#include <QFile>

#include "testsupport/ServerFixture.h"
#include "data/ClientDataSet.h"
#include "data/ImportTable.h"
#include "data/Login.h"
#include "data/SheetReader.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "testsupport/TextSheet.h"

std::unique_ptr<QmServerProcess> ImportTest::s_server;
QString ImportTest::s_failure;

void ImportTest::SetUpTestSuite()
{
    s_server = std::make_unique<QmServerProcess>();
    // If the server fails to start, it is dropped and the reason kept, so each test then fails in
    // SetUp with that reason.
    if (!s_server->Start(s_failure))
        s_server.reset();
}

void ImportTest::TearDownTestSuite() { s_server.reset(); }

void ImportTest::SetUp()
{
    ASSERT_TRUE(s_server) << s_failure.toStdString();
    QFile ini(m_dir.filePath("Setting.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Setting]\nURL=%1\nRecNo=1\n").arg(s_server->Url()).toUtf8());
    ini.close();
    // Both of Global's paths lie inside the test directory.
    Global = new TGlobal(m_dir.filePath("crmdesk"), m_dir.filePath("registry.ini"));
    DM = new TDM;
    // Only ExecSql requests are recorded; one request may carry several statements separated by
    // newlines, which takeRequests splits.
    DM->HTTPChannel.OnRequest = [this](const wire::Request &r) {
        if (r.operation == "ExecSql")
            m_statements << QString::fromStdString(r.sql);
    };
    m_scope = std::make_unique<PromptsScope>(m_prompts);
    // Each test starts logged in as admin, and m_adminId holds that user's ID, the owner expected
    // for rows admin imports without a known 所属人员.
    login("admin", "807219");
    m_adminId = Global->UID;
}

void ImportTest::TearDown()
{
    // Teardown drops the prompts scope first, then DM before Global.
    m_scope.reset();
    delete DM;
    DM = nullptr;
    delete Global;
    Global = nullptr;
}

void ImportTest::login(const QString &user, const QString &password)
{
    TClientDataSet cds;
    ASSERT_EQ(LoginUser(user, password, cds), LoginResult::Ok) << user.toStdString();
}

void ImportTest::exec(const QString &sql)
{
    QString error;
    ASSERT_GE(DoExecSql(sql, error), 0) << sql.toStdString() << ": " << error.toStdString();
    // Drops the statement just sent, so the recorded list keeps only what the import itself sends.
    m_statements.removeLast();
}

QString ImportTest::value(const QString &sql)
{
    return DoGetValue(sql).toString();
}

QString ImportTest::addUser(const QString &login, const QString &name, int isAdmin)
{
    // The password is stored as the md5 hash of "pw", which is the password tests pass to login
    // for these users.
    exec(QStringLiteral("INSERT INTO UserInfo(ULOGIN,UNAME,Pwd,IsAdmin,IsSearchAll,IsSearchOrg,IsUse,"
                        "OrgID,RoleID,SRoleID) values('%1','%2',hashbytes('md5','pw'),'%3','0','0',"
                        "'1','0','0','0')")
             .arg(login, name)
             .arg(isAdmin));
    return value(QStringLiteral("SELECT ID FROM UserInfo WHERE ULOGIN='%1'").arg(login));
}

QString ImportTest::sheet(const QString &name, const QStringList &captions,
                          const std::vector<QStringList> &rows)
{
    const QString file = path(name);
    const QString error = WriteTextSheet(file, captions, rows);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return file;
}

std::vector<QStringList> ImportTest::takeRequests()
{
    std::vector<QStringList> out;
    for (const QString &sql : std::exchange(m_statements, {}))
        out.push_back(sql.split(u'\n', Qt::SkipEmptyParts));
    return out;
}

std::vector<QStringList> ReadBack(const QString &path)
{
    TImportTable t;
    // An unreadable file gives an empty list; otherwise the first entry is the captions and the
    // data rows follow in order.
    if (ReadFirstSheet(path, t))
        return {};
    std::vector<QStringList> rows{t.Captions()};
    for (QStringList &row : ImportTableRows(t))
        rows.push_back(std::move(row));
    return rows;
}
