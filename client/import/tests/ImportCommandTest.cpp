// crmdesk --import: the window-less mode run as a process, against the same server, and
// the templates the build puts beside the program.
#include <QDir>
#include <QFile>
#include <QProcess>

#include "ImportTestSupport.h"
#include "testsupport/ServerFixture.h"
#include "data/ClientDataSet.h"
#include "data/ImportRows.h"
#include "data/Login.h"

namespace {

// The result of one run of the program: its exit code (-1 when it did not exit normally) and both
// output streams, trimmed.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

class ImportCommand : public ImportTest {
protected:
    // Runs the built program as a child process. It writes input to the child's standard input and
    // then closes it, so a "--password -" read ends there.
    Outcome crmdesk(const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        // HOME and XDG_CONFIG_HOME point into the test directory, keeping the run off the user's
        // own settings. Removing CRMDESK_PASSWORD leaves the arguments as the only source of the
        // password.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.path()); // the per-user store of the run
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM"); // no window system at all: none is needed
        env.remove("CRMDESK_PASSWORD");
        p.setProcessEnvironment(env);
        p.start(CRMDESK_BIN, args);
        p.write(input);
        p.closeWriteChannel();
        // Waits up to a minute; on timeout the test fails, but whatever output was produced is
        // still returned.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }
    QStringList importArgs(const QString &kind, const QString &file, const QString &user,
                           const QString &password)
    {
        // Always passes --password, so these runs never fall back to the environment.
        return {"--import", kind, file, "--url", s_server->Url(), "--user", user, "--password",
                password};
    }
};

} // namespace

TEST_F(ImportCommand, ImportsLikeTheMenu)
{
    const QString file = sheet("命令行.xlsx", {"客户名称", "省份"},
                               {{"命令行甲", "浙江"}, {"命令行乙", ""}, {"命令行甲", ""}});
    // The login name is taken as the dialog takes it: trimmed, in lower case.
    const Outcome r = crmdesk(importArgs("clients", file, " ADMIN ", "807219"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Of three rows, the third repeats the first name, so two are stored and one fails.
    EXPECT_EQ(r.out, "成功[2],失败[1]");
    EXPECT_TRUE(r.err.contains(path("命令行-失败.xlsx"))) << r.err.toStdString();
    // The first of the two 命令行甲 rows is the one stored, with its province.
    EXPECT_EQ(value("SELECT Province FROM Client WHERE ClientName='命令行甲'"), "浙江");
    const std::vector<QStringList> failed = ReadBack(path("命令行-失败.xlsx"));
    ASSERT_EQ(failed.size(), 2u);
    // Row 0 of the saved file holds the captions; a failed row keeps its cells and gets the reason
    // as one more column.
    EXPECT_EQ(failed[1], QStringList({"命令行甲", "", "客户名称重复"}));

    // The password from standard input, and a database chosen by --port.
    const QString sales = sheet("无列.xls", {"日期"}, {{"2024-01-01"}});
    // "-" makes the program read the password from the input passed to crmdesk below.
    QStringList args = importArgs("sales", sales, "admin", "-");
    args << "--port" << "3";
    const Outcome fromStdin = crmdesk(args, "807219\n");
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err.toStdString();
    // The sales sheet has no 客户名称 column, so nothing is imported and the message comes out on
    // standard output with exit code 0.
    EXPECT_EQ(fromStdin.out, "客户名称列不存在");
}

TEST_F(ImportCommand, UsersLikeTheButton)
{
    const QString file = sheet("用户命令行.xls", {"登陆名", "姓名", "密码"},
                               {{" cli_user ", "命令行用户", "p<1>"}, {"cli_nobody", ""}});
    const Outcome r = crmdesk(importArgs("users", file, "admin", "807219"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "成功[1],失败[0]");
    // The login name was given as " cli_user " and is found without its spaces.
    EXPECT_EQ(value("SELECT UNAME FROM UserInfo WHERE ULOGIN='cli_user'"), "命令行用户");
    TClientDataSet cds;
    // The imported password works for a login, so it was stored as written, including the < and >.
    EXPECT_EQ(LoginUser("cli_user", "p<1>", cds), LoginResult::Ok);

    const Outcome noName = crmdesk(importArgs("users", sheet("无姓名.xls", {"登陆名"}, {{"x"}}),
                                              "admin", "807219"));
    EXPECT_EQ(noName.exitCode, 0) << noName.err.toStdString();
    // A user import needs the 姓名 column, and its absence is reported in the same way as a missing
    // client name column.
    EXPECT_EQ(noName.out, "姓名列不存在");
}

TEST_F(ImportCommand, FailuresExitWithTheirMessage)
{
    const QString file = sheet("失败.xls", {"客户名称"}, {{"不该导入"}});
    struct Case {
        QStringList args;
        int exitCode;
        const char *err;
    };
    // Each case must exit with its code, begin standard error with its message and print nothing
    // on standard output.
    const Case cases[] = {
        {importArgs("clients", file, "admin", "wrong"), 2, "账号密码错误"},
        {importArgs("clients", path("没有.xlsx"), "admin", "807219"), 3,
         "不能打开文件，请确保文件没被其他程序打开"},
        {importArgs("orders", file, "admin", "807219"), 1, "未知的导入类型 orders"},
        {{"--import", "clients", file, "--user", "admin"}, 1, "需要 --url 和 --user"},
        {{"--import", "clients", file, "--url", "http://127.0.0.1:" + QString::number(FreePort()) + "/bin",
          "--user", "admin", "--password", "807219"},
         2, "连接错误,请重试"},
    };
    for (const Case &c : cases) {
        const Outcome r = crmdesk(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // None of the failing runs stored the row.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Client WHERE ClientName='不该导入'"), "0");

    const Outcome help = crmdesk({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // --help prints the usage on standard output and exits 0.
    EXPECT_TRUE(help.out.contains("--import KIND FILE --url URL --user NAME --password PASS [--port N]"));
}

TEST(ImportTemplates, HoldTheCaptionsTheImportsRead)
{
    // CRM_TEMPLATE_DIR must hold exactly one template per kind; each is a single caption row equal
    // to what that import reads.
    const QDir dir(CRM_TEMPLATE_DIR);
    const std::vector<std::pair<QString, QStringList>> templates{
        {ImportTemplateName(ImportKind::Clients), ImportCaptions(ImportKind::Clients)},
        {ImportTemplateName(ImportKind::Contacts), ImportCaptions(ImportKind::Contacts)},
        {ImportTemplateName(ImportKind::FollowUps), ImportCaptions(ImportKind::FollowUps)},
        {ImportTemplateName(ImportKind::Sales), ImportCaptions(ImportKind::Sales)},
        {kUserImportTemplate, UserImportCaptions()},
    };
    // The file count must match the five templates, so no extra file can sit in the directory.
    EXPECT_EQ(dir.entryList(QDir::Files).size(), qsizetype(templates.size()));
    for (const auto &[name, captions] : templates) {
        const std::vector<QStringList> rows = ReadBack(dir.filePath(name));
        ASSERT_EQ(rows.size(), 1u) << name.toStdString(); // the captions, no data
        EXPECT_EQ(rows[0], captions) << name.toStdString();
        // Every template except the user one has the 客户名称 column that the imports require.
        EXPECT_TRUE(rows[0].contains("客户名称") || name == kUserImportTemplate);
    }
}
