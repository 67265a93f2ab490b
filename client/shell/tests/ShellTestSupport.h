#pragma once
// Fixtures of the shell tests: a session (Global, DM, prompts) in a scratch folder against
// the qmserver of this build tree, and helpers that drive the login dialog by its control
// names.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "data/UnitTool.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/ServerFixture.h"

class QWidget;
class TFrmLogin;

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

    std::unique_ptr<QmServerProcess> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsScope> m_scope;
};
