// Grid benchmark. The floor is decoding the packet into a sink that drops
// the cells: no dataset can load faster than the packet can be read.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "../RatioReporter.h"
#include "DemoData.h"
#include "GridModel.h"
#include "GridView.h"
#include "data/ClientDataSet.h"
#include "wire/packet.h"

namespace {

// Row count of the demo packet that every benchmark here reads; the table main prints carries it
// as its caption.
constexpr int kRows = 100000;

// Built once, on the first call, as a function-local static and shared by all benchmarks; main
// calls it before any run, so no timing includes making the packet.
const wire::Bytes &packet()
{
    static const wire::Bytes p = MakeDemoPacket(kRows);
    return p;
}

// Counts the cells instead of storing them, so decoding produces a result that DoNotOptimize can
// hold on to while nothing is kept.
class DropSink final : public wire::CellSink {
public:
    std::size_t cells = 0;
    void null() override { ++cells; }
    void integer(std::int64_t) override { ++cells; }
    void real(double) override { ++cells; }
    void boolean(bool) override { ++cells; }
    void text(std::string_view v) override { cells += v.size() > 0; }
    void bytes(std::span<const std::uint8_t>) override { ++cells; }
};

// Opens a fresh reader on the shared packet each round; main divides every other figure by this
// benchmark's time.
void DecodeFloor(benchmark::State &state)
{
    for (auto _ : state) {
        auto reader = wire::PacketReader::open(packet());
        DropSink sink;
        if (!reader.ok() || !reader->read(sink).ok())
            state.SkipWithError("bad packet");
        benchmark::DoNotOptimize(sink.cells);
    }
}

// The batch reader the dataset loads through, into a sink that drops the
// cells: the floor of that road.
class DropBatches final : public wire::RowBatchSink {
public:
    // Adds the size of each batch's span of cell views, so the count depends on every batch
    // delivered.
    std::size_t cells = 0;
    void rows(std::span<const wire::CellView> c, std::size_t) override { cells += c.size(); }
};

void DecodeBatchFloor(benchmark::State &state)
{
    for (auto _ : state) {
        auto reader = wire::PacketReader::open(packet());
        DropBatches sink;
        if (!reader.ok() || !reader->readBatches(sink).ok())
            state.SkipWithError("bad packet");
        benchmark::DoNotOptimize(sink.cells);
    }
}

// A grid with the demo's columns over a loaded dataset.
struct Grid {
    // Declared before view, so the dataset is built first and destroyed last, while the view holds
    // its address from SetDataSet.
    TClientDataSet ds;
    TGridView view;
    TGridColumn *name, *city, *money;
    Grid()
    {
        name = view.AddColumn("ClientName", "客户名称");
        view.AddColumn("OrgName", "所属部门");
        city = view.AddColumn("City", "城市");
        view.AddColumn("sLevel", "客户等级");
        view.AddColumn("INDATE", "登记日期");
        money = view.AddColumn("NoGetMoney", "待收款");
        view.AddColumn("IsKP", "是否开票");
        name->SetFooterSummary(TSummaryKind::Count, "合计 #");
        money->SetFooterSummary(TSummaryKind::Sum, "0.00");
        money->SetGroupSummary(TSummaryKind::Sum, "金额合计:#");
        view.SetDataSet(&ds);
        (void)ds.LoadFromPacket(packet());
    }
};

// One Grid is built outside the loop. Each round reloads the same packet into its dataset with the
// view attached, then reads the money column's footer text, so the round ends on a value taken
// from the loaded data.
void LoadDataSetAndGrid(benchmark::State &state)
{
    Grid g; // columns and view built once; each round loads the packet again
    for (auto _ : state) {
        if (!g.ds.LoadFromPacket(packet()).ok())
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(g.view.FooterText(g.money));
    }
}

// The dataset alone, for the split of the load figure.
void LoadDataSetOnly(benchmark::State &state)
{
    // The same reload as LoadDataSetAndGrid but with no view attached; the gap between the two
    // figures is the grid's share of a load.
    TClientDataSet ds;
    for (auto _ : state)
        if (!ds.LoadFromPacket(packet()).ok())
            state.SkipWithError("load failed");
}

void SortText(benchmark::State &state)
{
    Grid g;
    // Flipped before use, so the first round sorts descending and each later round reverses the
    // previous order rather than repeating it.
    bool desc = false;
    for (auto _ : state) {
        g.view.SortBy(g.name, (desc = !desc) ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

void SortNumber(benchmark::State &state)
{
    Grid g;
    bool desc = false;
    for (auto _ : state)
        g.view.SortBy(g.money, (desc = !desc) ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FilterOneCity(benchmark::State &state)
{
    Grid g;
    // Switching between two cities makes every round apply a filter that differs from the one
    // already set.
    bool on = false;
    for (auto _ : state) {
        if ((on = !on))
            g.view.SetColumnFilter(g.city, {QStringLiteral("北京")});
        else
            g.view.SetColumnFilter(g.city, {QStringLiteral("上海")});
    }
}

void GroupByCity(benchmark::State &state)
{
    Grid g;
    bool on = false;
    for (auto _ : state) {
        // Grouping and ungrouping in turn: each round is one full regroup.
        if ((on = !on))
            g.view.GroupBy({g.city});
        else
            g.view.GroupBy({});
    }
}

} // namespace

BENCHMARK(DecodeFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBatchFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDataSetOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDataSetAndGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(SortText)->Unit(benchmark::kMillisecond);
BENCHMARK(SortNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterOneCity)->Unit(benchmark::kMillisecond);
BENCHMARK(GroupByCity)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)packet(); // built before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] adds a 0 entry when DecodeFloor did not run; the floor > 0 test then skips the
    // table.
    const double floor = reporter.ms["DecodeFloor"];
    if (floor > 0) {
        std::printf("\n%-22s %10s %10s\n", "100,000 rows", "ms", "x floor");
        // std::map iterates by name, so rows come in alphabetical order rather than registration
        // order, with DecodeFloor among them at 1.00.
        for (const auto &[name, ms] : reporter.ms)
            std::printf("%-22s %10.1f %10.2f\n", name.c_str(), ms, ms / floor);
    }
    benchmark::Shutdown();
    return 0;
}
