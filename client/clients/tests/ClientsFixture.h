#pragma once
// The fixture of the client records tests: a real qmserver over fresh SQLite databases, a
// session (Global, DM, scripted prompts) in a scratch folder, every statement the client
// sends recorded, and an administrator's side channel that prepares rows and reads back
// what the database holds without touching the session under test.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "testsupport/ServerFixture.h"
#include "testsupport/ScriptedPrompts.h"

#include "data/QmServer_Intf.h"

// Readable failures: texts as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Function ids of the catalogue.
enum Func {
    kClients = 3, kContacts = 4, kFollowUps = 5, kSales = 7, kShares = 8, kImport = 12,
    kExport = 13, kBatch = 15
};

struct Grant {
    int func, add, upd, del;
};

class ClientsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in through PP_Login and loads the reference data, as the login dialog does.
    void LoginAs(const QString &login, const QString &password = QStringLiteral("pw"));
    void LoginAdmin() { LoginAs(QStringLiteral("admin"), QStringLiteral("807219")); }
    // A user with a role of these grants (password "pw"); answers the user's id.
    QString AddUser(const QString &login, const QString &name, const std::vector<Grant> &grants,
                    int isUse = 1);
    // A client of the owner; answers its id.
    QString AddClient(const QString &name, const QString &owner = QStringLiteral("1"));
    QString AddContact(const QString &cid, const QString &name, const QString &phone = {});

    // Runs statements as the administrator on the side channel; fails the test when refused.
    void Exec(const QString &sql);
    // A single value read as the administrator ("" for null).
    QString Value(const QString &sql);

    // Statements the session under test sent since the last Forget(), by operation.
    QStringList Sent(const char *operation = "ExecSql") const;
    void Forget() { m_sent.clear(); m_prompts.clear(); }
    QStringList Messages() const { return m_prompts.messages(); }

    QmServerProcess m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    ScriptedPrompts m_prompts;

private:
    std::unique_ptr<PromptsScope> m_scope;
    std::unique_ptr<TServiceChannel> m_admin;
    std::vector<std::pair<QString, QString>> m_sent; // operation, statement
    int m_roles = 0;
};
