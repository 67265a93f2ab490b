// The query frame's everyday click: "全部客户" in the tree of "客户查询" runs the group query
// (the administrator's newest 1,000 of 3,000 demo clients, the row limit), its count, the
// first client's five detail lists, and the window is painted. The floor is the list
// statement alone through qmcli, a separate program that logs in, runs it and prints the
// rows.

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>


#include "../FrameBench.h"
#include "query/UnitFrameClientQ.h"
#include "shell/UnitFrmMain.h"

namespace {

const char kListSql[] = "SELECT TOP 1000 * FROM vClient WHERE 1=1  Order By ID DESC";

QTreeWidgetItem *topNode(TFrameClientQ *q, const QString &caption)
{
    const auto found = q->Tree1->findItems(caption, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void GroupClickToPaintedGrid(benchmark::State &state)
{
    auto *q = frameBench().main->findChild<TFrameClientQ *>();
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
        frameBench().main->repaint();
        if (q->CDS1->RecordCount() != 1000)
            state.SkipWithError("the list did not load");
    }
}

} // namespace

BENCHMARK(GroupClickToPaintedGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    RegisterQmcliFloor(kListSql);
    return RunFrameBench(argc, argv, "bench_frame_query", "GroupClickToPaintedGrid", "\"全部客户\" -> painted");
}
