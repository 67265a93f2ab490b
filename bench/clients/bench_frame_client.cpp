// The client data frame's first view of the day: a click on the tab "客户资料" runs the
// frame's set-up, loads the administrator's list (the newest 1,000 of 3,000 demo clients),
// the first client's six detail lists, and paints the window. The floor is the list
// statement alone through qmcli, a separate program that logs in, runs it and prints the
// rows: what any client needs at least to show that list.

#include <QApplication>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../DemoServer.h"
#include "../RatioReporter.h"
#include "clients/UnitFrameClient.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmMain.h"
#include "widgets/GridView.h"

namespace {

const char kListSql[] = "SELECT  TOP 1000 * FROM vClient WHERE 1=1   Order By ID DESC";

DemoServer *g_server = nullptr;
TFrmMain *g_main = nullptr;

void QmcliFloor(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 printed = g_server->qmcli(QString::fromLatin1(kListSql));
        if (printed < 0)
            state.SkipWithError("qmcli failed");
        benchmark::DoNotOptimize(printed);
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
    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_frame_client: qmserver did not start on a demo database\n");
        return 1;
    }
    g_server = &server;
    DemoDesk desk(server.url);
    if (!desk.loggedIn) {
        std::fprintf(stderr, "bench_frame_client: login failed\n");
        return 1;
    }
    {
        TFrmMain w;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1280, 800);
        w.show();
        g_main = &w;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double floor = reporter.Median("QmcliFloor");
        const double frame = reporter.Median("TabClickToPaintedGrid");
        if (floor > 0)
            std::printf("\n%-24s %10s %10s\n%-24s %10.1f %10.2f\n%-24s %10.1f %10.2f\n", "3,000 demo clients", "ms",
                        "x floor", "qmcli (floor)", floor, 1.0, "tab click -> painted", frame, frame / floor);
        g_main = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
