// Loading 100,000 rows into TClientDataSet against decoding the same packet into a sink that
// only touches each cell: the ratio of the two is what matters, not the absolute times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "data/ClientDataSet.h"
#include "wire/packet.h"

namespace {

// Eight columns spanning integer, text, money, date-time and date types, with multi-byte Chinese
// text in three of them, so the load pays for UTF-8 decoding as well as number parsing.
wire::Bytes MakeRows(int rows)
{
    wire::PacketWriter w;
    w.begin({{"ID", wire::ColumnType::Integer},
             {"ClientName", wire::ColumnType::Text},
             {"Province", wire::ColumnType::Text},
             {"sMoney", wire::ColumnType::Money},
             {"INDATE", wire::ColumnType::DateTime},
             {"NextDate", wire::ColumnType::Date},
             {"IsUse", wire::ColumnType::Integer},
             {"sMemo", wire::ColumnType::Text}});
    for (int i = 0; i < rows; ++i) {
        w.integer(i);
        w.text("客户名称" + std::to_string(i));
        w.text("广东省");
        w.real(i * 1.25);
        w.text("2024-03-05 08:09:10");
        // Every third row (i = 0, 3, 6, …) sends a null NextDate, so the Date column goes through
        // both its null path and its value path.
        if (i % 3)
            w.text("2024-04-01");
        else
            w.null();
        w.integer(i % 2);
        w.text("跟进中，下周回访");
        w.endRow();
    }
    return w.finish();
}

// Folds every cell into one running sum so the decoder's work cannot be optimised away. The sum
// itself means nothing.
class TouchSink final : public wire::CellSink {
public:
    void null() override { ++m_sum; }
    void integer(std::int64_t v) override { m_sum += std::uint64_t(v); }
    void real(double v) override { m_sum += std::uint64_t(v); }
    void boolean(bool v) override { m_sum += v; }
    void text(std::string_view v) override { m_sum += v.size(); }
    void bytes(std::span<const std::uint8_t> v) override { m_sum += v.size(); }
    std::uint64_t m_sum = 0;
};

// The packet is built once, on the first call, and both benchmarks share it, so encoding never
// happens inside a timed loop.
const wire::Bytes &Packet()
{
    static const wire::Bytes p = MakeRows(100000);
    return p;
}

void DecodeOnly(benchmark::State &state)
{
    for (auto _ : state) {
        auto reader = wire::PacketReader::open(Packet());
        TouchSink sink;
        (void)reader->read(sink);
        benchmark::DoNotOptimize(sink.m_sum);
    }
}
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);

void LoadDataSet(benchmark::State &state)
{
    // One dataset is reused across iterations, so each LoadFromPacket replaces the previous load
    // instead of filling a fresh object.
    TClientDataSet ds;
    for (auto _ : state) {
        (void)ds.LoadFromPacket(Packet());
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}
BENCHMARK(LoadDataSet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    (void)Packet(); // built before any timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // DecodeOnly's time is the floor, and each benchmark is printed as a multiple of it: 40 ms
    // against a 10 ms floor shows 4.00. Without a positive floor the table is skipped, which
    // avoids dividing by zero.
    const double floor = reporter.ms["DecodeOnly"];
    if (floor > 0) {
        std::printf("\n%-22s %10s %10s\n", "100,000 rows", "ms", "x decode");
        for (const auto &[name, ms] : reporter.ms)
            std::printf("%-22s %10.2f %10.2f\n", name.c_str(), ms, ms / floor);
    }
    benchmark::Shutdown();
    return 0;
}
