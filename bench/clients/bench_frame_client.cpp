// The client data frame's first view of the day: a click on the tab "客户资料" runs the
// frame's set-up, loads the administrator's list (the newest 1,000 of 3,000 demo clients),
// the first client's six detail lists, and paints the window. The floor is the list
// statement alone through qmcli, a separate program that logs in, runs it and prints the
// rows: what any client needs at least to show that list.

#include <QApplication>
#include <QTabWidget>

#include <benchmark/benchmark.h>


#include "../FrameBench.h"
#include "clients/UnitFrameClient.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmMain.h"
#include "widgets/GridView.h"

namespace {

const char kListSql[] = "SELECT  TOP 1000 * FROM vClient WHERE 1=1   Order By ID DESC";

void TabClickToPaintedGrid(benchmark::State &state)
{
    auto *pages = frameBench().main->findChild<QTabWidget *>(QStringLiteral("Page1"));
    auto *tab = frameBench().main->findChild<QWidget *>(QStringLiteral("TabClient"));
    auto *home = frameBench().main->findChild<QWidget *>(QStringLiteral("Tab1"));
    for (auto _ : state) {
        state.PauseTiming();
        pages->setCurrentWidget(home);
        QApplication::processEvents();
        state.ResumeTiming();
        pages->setCurrentWidget(tab); // the frame's Init
        frameBench().main->repaint();
        auto *frame = tab->findChild<TFrameClient *>();
        if (!frame || frame->CDS->RecordCount() != 1000)
            state.SkipWithError("the list did not load");
    }
}

} // namespace

BENCHMARK(TabClickToPaintedGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    RegisterQmcliFloor(kListSql);
    return RunFrameBench(argc, argv, "bench_frame_client", "TabClickToPaintedGrid", "tab click -> painted");
}
