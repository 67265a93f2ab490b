/*
 * Runs an import from the command line with no window. RunImportCommand decides from argv[1]
 * whether the window-less mode or the help is wanted. It then parses the rest into Options and
 * works out the kind and the password. importFile sets up the process-wide Global and DM through a
 * Session, logs in, and reads the first sheet into DM->ADO1. It steps a TImportRun over every row,
 * prints the summary and writes any failed rows beside the source. Each outcome ends in one Exit
 * code; only the summary and the missing-column message go to standard output.
 */
#include "import/ImportCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <memory>

#include "data/ClientDataSet.h"
#include "data/FailedRows.h"
#include "data/ImportRows.h"
#include "data/Login.h"
#include "data/SheetReader.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"

namespace {

const char kUsage[] =
    "用法:\n"
    "  crmdesk                      启动客户端\n"
    "  crmdesk --import KIND FILE --url URL --user NAME --password PASS [--port N]\n"
    "                               不开窗口导入 FILE (.xls/.xlsx) 的第一个工作表\n"
    "      KIND        clients (客户), contacts (联系人), followups (跟进记录), sales (成单记录),\n"
    "                  users (用户)\n"
    "      --url       服务器地址, 例如 http://127.0.0.1:9911/bin\n"
    "      --user      登陆名\n"
    "      --password  密码; \"-\" 从标准输入读取; 省略时取环境变量 CRMDESK_PASSWORD\n"
    "      --port      数据库编号 (Setting.ini 的 RecNo), 默认 1\n"
    "  crmdesk --help               显示本说明\n"
    "结果 (\"成功[3],失败[1]\") 写到标准输出; 失败的行另存为 \"<文件名>-失败.xlsx\"。\n"
    "退出码: 0 导入已完成, 1 参数错误, 2 登录失败, 3 文件不能打开。\n";

// The numbers here are the process exit codes that the usage text promises and the command tests
// check (1, 2 and 3), so changing one changes the program's interface.
enum Exit { kDone = 0, kUsageError = 1, kLoginFailed = 2, kFileFailed = 3 };

// Flushes after each line, so the text reaches a pipe even though the process ends right after its
// last message.
void out(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toUtf8().constData());
    std::fflush(stream);
}

struct Options {
    QString kind, file, url, user, password, port;
    bool hasPassword = false;
};

// Reads the arguments after "--import"; an error text when they do not fit.
QString parse(const QStringList &args, Options &o)
{
    // args[0] is "--import" itself, because the caller drops only the program name, so fewer than
    // three entries means KIND or FILE is missing.
    if (args.size() < 3)
        return QStringLiteral("--import 需要 KIND 和 FILE");
    o.kind = args[1];
    o.file = args[2];
    // From index 3 on, options come as name/value pairs; a name at the end with no value is an
    // error rather than being ignored.
    for (qsizetype i = 3; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size())
            return QStringLiteral("%1 缺少值").arg(a);
        // Takes the next argument whatever it looks like, so in "--password --port" the text
        // "--port" becomes the password.
        const QString v = args[++i];
        if (a == QLatin1String("--url"))
            o.url = v;
        else if (a == QLatin1String("--user"))
            o.user = v;
        else if (a == QLatin1String("--password"))
            o.password = v, o.hasPassword = true;
        else if (a == QLatin1String("--port"))
            o.port = v;
        else
            return QStringLiteral("未知参数 %1").arg(a);
    }
    if (o.url.isEmpty() || o.user.isEmpty())
        return QStringLiteral("需要 --url 和 --user");
    return {};
}

// Global and DM for the run; freed in the reverse order.
struct Session {
    Session()
    {
        InitFormats();
        Global = new TGlobal;
    }
    ~Session()
    {
        delete DM;
        DM = nullptr;
        delete Global;
        Global = nullptr;
    }
};

int importFile(ImportKind kind, const Options &o, const QString &password)
{
    Session session;
    Global->URL = o.url;
    // An empty --port keeps the RecNo that TGlobal starts with; a value that is not a number gives
    // toInt()'s 0.
    if (!o.port.isEmpty())
        Global->RecNo = o.port.toInt();
    // DM is created only after Global has its URL and RecNo.
    DM = new TDM;

    TClientDataSet login;
    // The name and password go through the same normalising as the login dialog, so " ADMIN " logs
    // in as admin.
    switch (LoginUser(NormalLoginName(o.user), NormalPassword(password), login)) {
    case LoginResult::NoConnection:
        out(stderr, QStringLiteral("连接错误,请重试"));
        return kLoginFailed;
    case LoginResult::Refused:
        out(stderr, QStringLiteral("账号密码错误"));
        return kLoginFailed;
    case LoginResult::Ok:
        break;
    }

    // A returned error means no sheet could be read; otherwise DM->ADO1 now holds the rows.
    if (auto failed = ReadFirstSheet(o.file, DM->ADO1)) {
        out(stderr, SheetErrorMessage(*failed));
        return kFileFailed;
    }
    TImportRun run(kind, DM->ADO1);
    // A missing required column counts as a finished run: the message goes to standard output, the
    // exit code is 0, and no row is sent.
    if (const QString missing = run.MissingColumnMessage(); !missing.isEmpty()) {
        out(stdout, missing);
        return kDone;
    }
    // Runs to the end with no cancel check, since nothing here can ask the import to stop.
    while (!run.AtEnd())
        run.Step();
    out(stdout, run.Summary());
    if (run.FailedCount() > 0) {
        const QString path = FailedRowsPath(o.file);
        // A failure to save the rows is reported but still exits kDone, because the import itself
        // has taken place.
        if (auto written = WriteFailedRows(path, DM->ADO1, run.Failures()))
            out(stderr, QStringLiteral("失败的行已保存到 ") + path);
        else
            out(stderr, QStringLiteral("不能保存失败的行: ")
                            + QString::fromStdString(written.error().message));
    }
    DM->ADO1.Close();
    return kDone;
}

} // namespace

std::optional<int> RunImportCommand(int argc, char **argv)
{
    if (argc < 2)
        return std::nullopt;
    const QString first = QString::fromLocal8Bit(argv[1]);
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        return kDone;
    }
    if (first != QLatin1String("--import"))
        return std::nullopt;

    // QCoreApplication needs no window system, which is what lets this mode run without a display;
    // it also supplies arguments() decoded by Qt.
    QCoreApplication app(argc, argv);
    Options o;
    if (const QString error = parse(app.arguments().mid(1), o); !error.isEmpty()) {
        out(stderr, error);
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    const auto kind = ImportKindByName(o.kind);
    if (!kind) {
        out(stderr, QStringLiteral("未知的导入类型 %1").arg(o.kind));
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    QString password = o.password;
    // An unset CRMDESK_PASSWORD gives an empty password.
    if (!o.hasPassword) {
        password = qEnvironmentVariable("CRMDESK_PASSWORD");
    } else if (password == QLatin1String("-")) {
        QTextStream in(stdin);
        password = in.readLine();
    }
    return importFile(*kind, o, password);
}
