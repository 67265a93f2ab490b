// The query frame's everyday click: "全部客户" in the tree of "客户查询" runs the group query
// (the administrator's newest 1,000 of 3,000 demo clients, the row limit), its count, the
// first client's five detail lists, and the window is painted. The floor is the list
// statement alone through qmcli, a separate program that logs in, runs it and prints the
// rows.

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "../DemoServer.h"
#include "../RatioReporter.h"
#include "query/UnitFrameClientQ.h"
#include "shell/UnitFrmMain.h"

namespace {

const char kListSql[] = "SELECT TOP 1000 * FROM vClient WHERE 1=1  Order By ID DESC";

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

QTreeWidgetItem *topNode(TFrameClientQ *q, const QString &caption)
{
    const auto found = q->Tree1->findItems(caption, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void GroupClickToPaintedGrid(benchmark::State &state)
{
    auto *q = g_main->findChild<TFrameClientQ *>();
    QTreeWidgetItem *mine = q ? topNode(q, QStringLiteral("我的客户")) : nullptr;
    QTreeWidgetItem *all = q ? topNode(q, QStringLiteral("全部客户")) : nullptr;
    if (!mine || !all) {
        state.SkipWithError("no query frame");
        return;
    }
    for (auto _ : state) {
        // Another group first, so that the click on "全部客户" queries (a group clicked
        // twice in a row queries once).
        state.PauseTiming();
        q->Tree1->setCurrentItem(mine);
        q->Tree1Click();
        QApplication::processEvents();
        state.ResumeTiming();
        q->Tree1->setCurrentItem(all);
        q->Tree1Click();
        g_main->repaint();
        if (q->CDS1->RecordCount() != 1000)
            state.SkipWithError("the list did not load");
    }
}

} // namespace

BENCHMARK(QmcliFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(GroupClickToPaintedGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitFormats();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_frame_query: qmserver did not start on a demo database\n");
        return 1;
    }
    g_server = &server;
    DemoDesk desk(server.url);
    if (!desk.loggedIn) {
        std::fprintf(stderr, "bench_frame_query: login failed\n");
        return 1;
    }
    {
        TFrmMain w;
        w.setWindowState(Qt::WindowNoState);
        w.resize(1280, 800);
        w.show(); // builds the tabs and runs the query frame's Init
        g_main = &w;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double floor = reporter.Median("QmcliFloor");
        const double click = reporter.Median("GroupClickToPaintedGrid");
        if (floor > 0)
            std::printf("\n%-26s %10s %10s\n%-26s %10.1f %10.2f\n%-26s %10.1f %10.2f\n", "3,000 demo clients", "ms",
                        "x floor", "qmcli (floor)", floor, 1.0, "\"全部客户\" -> painted", click, click / floor);
        g_main = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
