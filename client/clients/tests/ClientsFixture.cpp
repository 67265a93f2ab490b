/*
 * Prepares and releases each clients test and gives it helpers. SetUp starts the server, makes a
 * scratch home for Global, hooks DM's channel so each request is recorded, installs the scripted
 * prompts and logs an administrator in on a second channel. Exec and Value run on that channel.
 * The Add helpers build users, clients and contacts through them, each answering the new row's id.
 */
#include "ClientsFixture.h"

#include "data/ClientDataSet.h"
#include "data/QmServer_Intf.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"

void ClientsTest::SetUp()
{
    QString why;
    ASSERT_TRUE(m_server.Start(why)) << why.toStdString();
    // QTemporaryDir replaces XXXXXX with a unique suffix, so each test gets its own folder under
    // CRM_TEST_TMP, removed when m_home is destroyed.
    m_home = std::make_unique<QTemporaryDir>(QStringLiteral(CRM_TEST_TMP "/clients-XXXXXX"));
    ASSERT_TRUE(m_home->isValid());
    Global = new TGlobal(m_home->filePath(QStringLiteral("crmdesk")),
                         m_home->filePath(QStringLiteral("registry.ini")));
    Global->URL = m_server.Url();
    DM = new TDM;
    // Each request of the session is stored as its operation name and SQL, in sending order;
    // Sent() filters this list.
    DM->HTTPChannel.OnRequest = [this](const wire::Request &r) {
        m_sent.emplace_back(QString::fromUtf8(wire::operationName(r.operation)), QString::fromStdString(r.sql));
    };
    m_scope = std::make_unique<PromptsScope>(m_prompts);

    m_admin = std::make_unique<TServiceChannel>(DM->HTTPChannel.Options());
    auto login = IDService1(*m_admin).GetProc(QStringLiteral("PP_Login"),
                                              QVariantList{QStringLiteral("admin"), QStringLiteral("807219")},
                                              1, 1);
    ASSERT_TRUE(login && login->sErr == wire::kOk);
}

void ClientsTest::TearDown()
{
    // Released in the reverse order of SetUp, with the server stopped last; Global and DM go back
    // to null so no pointer of this test outlives it.
    m_scope.reset();
    m_admin.reset();
    delete DM;
    DM = nullptr;
    delete Global;
    Global = nullptr;
    m_server.Stop();
}

void ClientsTest::LoginAs(const QString &login, const QString &password)
{
    TClientDataSet row;
    DoGetProc(QStringLiteral("PP_Login"), QVariantList{login, password}, &row, 1);
    ASSERT_TRUE(ApplyLoginRow(row, password)) << login.toStdString() << " cannot log in";
    // InitData loads the reference data, and Forget then drops the requests and prompts it caused,
    // so a test sees only what follows the login.
    DM->InitData();
    Forget();
}

void ClientsTest::Exec(const QString &sql)
{
    auto r = IDService1(*m_admin).ExecSql(sql, 1);
    ASSERT_TRUE(r && r->sErr == wire::kOk) << sql.toStdString() << ": "
                                           << (r ? r->sErr : r.error().message);
}

QString ClientsTest::Value(const QString &sql)
{
    auto r = IDService1(*m_admin).GetValue(sql, 1);
    if (!r || r->sErr != wire::kOk)
        return QStringLiteral("<error>");
    const QVariant v = FromWireValue(r->ret);
    return v.isValid() ? v.toString() : QString();
}

QString ClientsTest::AddUser(const QString &login, const QString &name, const std::vector<Grant> &grants,
                             int isUse)
{
    const QString role = QStringLiteral("角色%1").arg(++m_roles);
    Exec(QStringLiteral("INSERT xRole(RoleName) Values('%1')").arg(role));
    const QString roleId = Value(QStringLiteral("SELECT ID FROM xRole WHERE RoleName='%1'").arg(role));
    // One xRoleFunc row per grant; the arguments follow the column order IsAdd, IsDel, IsUpd,
    // which differs from the field order of Grant.
    for (const Grant &g : grants)
        Exec(QStringLiteral("INSERT xRoleFunc(RoleID,FuncID,IsAdd,IsDel,IsUpd) Values(%1,%2,%3,%4,%5)")
                 .arg(roleId)
                 .arg(g.func)
                 .arg(g.add)
                 .arg(g.del)
                 .arg(g.upd));
    // The stored hash is of 'pw', the default password of LoginAs. arg(login, name) fills %1 and
    // %2, and each single arg then fills the lowest marker left: isUse %3, roleId %4.
    Exec(QStringLiteral("INSERT INTO UserInfo(ULOGIN,UNAME,Pwd,Sex,sLevel,Born,InDate,TEL,Phone,"
                        "OutDate,sMemo,IsAdmin,IsSearchAll,IsSearchOrg,IsUse,OrgID,RoleID,SRoleID) "
                        "values('%1','%2',hashbytes('md5','pw'),'男','',null,null,'','',null,'',"
                        "'0','0','0','%3','0','%4','0')")
             .arg(login, name)
             .arg(isUse)
             .arg(roleId));
    return Value(QStringLiteral("SELECT ID FROM UserInfo WHERE ULOGIN='%1'").arg(login));
}

QString ClientsTest::AddClient(const QString &name, const QString &owner)
{
    // Every client starts in 浙江, 杭州 at level 跟进中, values the update and owner tests expect. The id
    // is looked up by name, so names must be unique within a test.
    Exec(QStringLiteral("INSERT INTO Client(UUID,ClientName,Province,City,sLevel) "
                        "values(%1,'%2','浙江','杭州','跟进中')")
             .arg(owner, name));
    return Value(QStringLiteral("SELECT ID FROM Client WHERE ClientName='%1'").arg(name));
}

QString ClientsTest::AddContact(const QString &cid, const QString &name, const QString &phone)
{
    Exec(QStringLiteral("INSERT INTO ClientLink(CID,SNAME,Phone) values(%1,'%2','%3')")
             .arg(cid, name, phone));
    return Value(QStringLiteral("SELECT ID FROM ClientLink WHERE CID=%1 AND SNAME='%2'").arg(cid, name));
}

QStringList ClientsTest::Sent(const char *operation) const
{
    QStringList out;
    for (const auto &[op, sql] : m_sent)
        if (op == QLatin1String(operation))
            out << sql;
    return out;
}
