// The client data frame's first view of the day: a click on the tab "客户资料" runs the
// frame's set-up, loads the administrator's list (the newest 1,000 of 3,000 demo clients),
// the first client's six detail lists, and paints the window. The floor is the list
// statement alone through qmcli, a separate program that logs in, runs it and prints the
// rows: what any client needs at least to show that list.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../RatioReporter.h"
#include "clients/UnitFrameClient.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmMain.h"
#include "widgets/GridView.h"

namespace {

const char kListSql[] = "SELECT  TOP 1000 * FROM vClient WHERE 1=1   Order By ID DESC";

struct Server {
    QTemporaryDir dir;
    QProcess serve;
    QString url;
    int port = 0;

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
    ~Server()
    {
        serve.terminate();
        serve.waitForFinished(5000);
    }
};

Server *g_server = nullptr;
TFrmMain *g_main = nullptr;

void QmcliFloor(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess cli;
        cli.start(QStringLiteral(QMCLI_BIN), {"--url", g_server->url, "--user", "admin", "--password",
                                              "807219", "--tsv", "getsql", QString::fromLatin1(kListSql)});
        if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
            state.SkipWithError("qmcli failed");
        benchmark::DoNotOptimize(cli.readAllStandardOutput().size());
    }
}

void TabClickToPaintedGrid(benchmark::State &state)
{
    auto *pages = g_main->findChild<QTabWidget *>(QStringLiteral("Page1"));
    auto *tab = g_main->findChild<QWidget *>(QStringLiteral("TabClient"));
    auto *home = g_main->findChild<QWidget *>(QStringLiteral("Tab1"));
    for (auto _ : state) {
        state.PauseTiming();
        pages->setCurrentWidget(home);
        QApplication::processEvents();
        state.ResumeTiming();
        pages->setCurrentWidget(tab); // the frame's Init
        g_main->repaint();
        auto *frame = tab->findChild<TFrameClient *>();
        if (!frame || frame->CDS->RecordCount() != 1000)
            state.SkipWithError("the list did not load");
    }
}

} // namespace

BENCHMARK(QmcliFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(TabClickToPaintedGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitFormats();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_frame_client: qmserver did not start on a demo database\n");
        return 1;
    }
    g_server = &server;
    QTemporaryDir home;
    Global = new TGlobal(home.filePath(QStringLiteral("crmdesk")), home.filePath(QStringLiteral("registry.ini")));
    Global->URL = server.url;
    DM = new TDM;
    TClientDataSet login;
    DoGetProc(QStringLiteral("PP_Login"), QVariantList{QStringLiteral("admin"), QStringLiteral("807219")}, &login, 1);
    if (!ApplyLoginRow(login, QStringLiteral("807219"))) {
        std::fprintf(stderr, "bench_frame_client: login failed\n");
        return 1;
    }
    DM->InitData();
    {
        TFrmMain w;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1280, 800);
        w.show();
        g_main = &w;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Repeated runs are reported under "name/repeats:N".
        auto median = [&reporter](const std::string &name) {
            for (const auto &[key, ms] : reporter.ms)
                if (key == name || key.rfind(name + "/", 0) == 0)
                    return ms;
            return 0.0;
        };
        const double floor = median("QmcliFloor");
        const double frame = median("TabClickToPaintedGrid");
        if (floor > 0)
            std::printf("\n%-24s %10s %10s\n%-24s %10.1f %10.2f\n%-24s %10.1f %10.2f\n", "3,000 demo clients", "ms",
                        "x floor", "qmcli (floor)", floor, 1.0, "tab click -> painted", frame, frame / floor);
        g_main = nullptr;
    }
    delete DM;
    delete Global;
    benchmark::Shutdown();
    return 0;
}
