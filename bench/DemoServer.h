#pragma once
// qmserver as its own process on a fresh demo database (3,000 clients), for the benchmarks
// that measure a screen from the user's click to the painted window; qmcli, the floor they
// are measured against (a separate program that logs in, runs one statement and prints the
// rows: what any client needs at least to show that list); and the desk (Global and DM)
// logged in to it as the administrator.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"

struct DemoServer {
    QTemporaryDir dir;
    QProcess serve;
    QString url;
    int port = 0;

    // Initialises the demo database and serves it on a free loopback port; false when the
    // server could not be made or never answered.
    bool start()
    {
        const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("crm.sqlite"));
        for (const QStringList &args : {QStringList{"init", "--db", db, "--admin-password", "807219"},
                                        QStringList{"demo", "--db", db}}) {
            QProcess p;
            p.start(QStringLiteral(QMSERVER_BIN), args);
            if (!p.waitForFinished(300000) || p.exitCode() != 0)
                return false;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        serve.setStandardOutputFile(QProcess::nullDevice());
        serve.setStandardErrorFile(QProcess::nullDevice());
        serve.start(QStringLiteral(QMSERVER_BIN),
                    {"serve", "--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--db", db});
        url = QStringLiteral("http://127.0.0.1:%1/bin").arg(port);
        for (int i = 0; i < 100; ++i) {
            QProcess cli;
            cli.start(QStringLiteral(QMCLI_BIN), {"--url", url, "--user", "admin", "--password", "807219",
                                                  "getvalue", "SELECT 1"});
            if (cli.waitForFinished(5000) && cli.exitCode() == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The floor: qmcli logs in as the administrator, runs the statement and prints its rows as
    // tab-separated text; the size of what it printed, or -1 when it failed.
    qint64 qmcli(const QString &sql) const
    {
        QProcess cli;
        cli.start(QStringLiteral(QMCLI_BIN),
                  {"--url", url, "--user", "admin", "--password", "807219", "--tsv", "getsql", sql});
        if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
            return -1;
        return cli.readAllStandardOutput().size();
    }

    ~DemoServer()
    {
        serve.terminate();
        serve.waitForFinished(5000);
    }
};

// Global and DM in a scratch folder, logged in to url as the administrator with the reference
// data loaded (as the login dialog leaves them); freed again at the end.
struct DemoDesk {
    QTemporaryDir home;
    bool loggedIn = false;

    explicit DemoDesk(const QString &url)
    {
        Global = new TGlobal(home.filePath(QStringLiteral("crmdesk")), home.filePath(QStringLiteral("registry.ini")));
        Global->URL = url;
        DM = new TDM;
        TClientDataSet login;
        DoGetProc(QStringLiteral("PP_Login"), QVariantList{QStringLiteral("admin"), QStringLiteral("807219")}, &login, 1);
        loggedIn = ApplyLoginRow(login, QStringLiteral("807219"));
        if (loggedIn)
            DM->InitData();
    }
    ~DemoDesk()
    {
        delete DM;
        DM = nullptr;
        delete Global;
        Global = nullptr;
    }
    DemoDesk(const DemoDesk &) = delete;
    DemoDesk &operator=(const DemoDesk &) = delete;
};
