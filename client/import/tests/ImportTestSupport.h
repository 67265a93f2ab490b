#pragma once
// The session of the import tests: a real qmserver on loopback (one per test program), Global
// and DM logged in as a user of it, scripted prompts, the statements sent recorded, and
// spreadsheets written with the project's writers.

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testsupport/ScriptedPrompts.h"

class QmServerProcess;

class ImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Logs in anew (the session of the previous login ends).
    void login(const QString &user, const QString &password);
    // Runs statements as the administrator's session in place; fails the test when refused.
    void exec(const QString &sql);
    QString value(const QString &sql);
    // Adds a user with password "pw"; answers its id.
    QString addUser(const QString &login, const QString &name, int isAdmin);

    // A sheet of text cells in the temporary folder; .xls or .xlsx by the name.
    QString sheet(const QString &name, const QStringList &captions,
                  const std::vector<QStringList> &rows);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The ExecSql requests sent since the last call, each as its statements (an import sends
    // a batch of rows as one request, one statement a line).
    std::vector<QStringList> takeRequests();

    static std::unique_ptr<QmServerProcess> s_server;
    static QString s_failure;
    QTemporaryDir m_dir;
    ScriptedPrompts m_prompts;
    QStringList m_statements;
    QString m_adminId;

private:
    std::unique_ptr<PromptsScope> m_scope;
};

// Every row of a sheet file as read (captions first); empty when it cannot be read.
std::vector<QStringList> ReadBack(const QString &path);
