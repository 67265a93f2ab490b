#pragma once
// Fixtures of the shell tests: a real qmserver on loopback over a fresh SQLite database, a
// session (Global, DM, prompts) in a scratch folder, and helpers that drive the login dialog
// by its control names.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "data/UnitTool.h"

class QWidget;
class TFrmLogin;

// Answers every prompt (OK to confirmations) and remembers the messages shown.
class RecordingPrompts : public TPrompts {
public:
    void showMessage(const QString &title, const QString &text) override;
    int confirm(const QString &title, const QString &text) override;
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override;
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }

    std::vector<std::pair<QString, QString>> messages; // title, text
    QStringList texts() const;
};

// qmserver serving a database made by "init" (administrator admin / 807219).
class QmServer {
public:
    // Empty when the server cannot be built or started; *why says what failed.
    static std::unique_ptr<QmServer> start(QString *why);
    ~QmServer();

    QString url() const;

private:
    QmServer() = default;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A URL on loopback where nothing listens.
QString DeadUrl();

inline const QString kAdminPassword = QStringLiteral("807219");

// One session against a fresh server: Global (settings and per-user store in a scratch
// folder), DM, the recording prompts.
class ShellTest : public ::testing::Test {
public:
    // Fills the login dialog as a user would and presses "登陆"; true when it accepted.
    static bool submitLogin(TFrmLogin &dlg, const QString &login, const QString &pass,
                            bool savePass = false);

protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh dialog, filled and submitted.
    bool login(const QString &name, const QString &pass, bool savePass = false);
    // As the administrator, runs statements needed by a test; fails the test when refused.
    void adminExec(const QString &sql);
    // Adds a role with the given rows (function id, add, upd, del) and answers its id.
    QString addRole(const QString &name, const std::vector<std::array<int, 4>> &funcs);
    // Adds a user (password "pw" unless given); answers its id.
    QString addUser(const QString &login, const QString &name, const QString &roleId, int isUse = 1,
                    int isAdmin = 0, const QString &password = QStringLiteral("pw"));
    // A value of the per-user store under Setting.
    QString regValue(const QString &name) const;

    std::unique_ptr<QmServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    RecordingPrompts m_prompts;
    std::unique_ptr<PromptsScope> m_scope;
};
