// Wire costs on CRM-shaped data: packet encode/decode per cell against
// msgpack-cxx on the same table, envelope seal/open per size, zstd levels.
// Prints ratios against the baselines of the same run at the end.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <msgpack.hpp>
#include <zstd.h>

#include "wire/envelope.h"
#include "wire/packet.h"

namespace {

using wire::Bytes;
using wire::ColumnType;
using wire::Value;

// Thirty columns by 1,000 rows gives the 30,000 cells that the per-cell counters and the printed
// ns/cell figures divide by.
constexpr std::size_t kRows = 1000;

// A client list as the query screen loads it: 30 columns of ids, names,
// phones, dates, amounts, flags and custom fields, some of them empty.
struct Table {
    // Order and types of the columns. Each row of cells must follow this order exactly.
    std::vector<wire::Column> columns;
    // Holds kRows times columns.size() values. encodePacket and packMsgpack cut rows by counting
    // cells, so the size must stay a whole multiple of the column count.
    std::vector<Value> cells; // row-major
};

// Built on the first call and shared by every benchmark, so generation stays out of the timings
// and all benchmarks see identical data.
const Table &table() {
    static const Table t = [] {
        static const char *surnames[] = {"王", "李", "张", "刘", "陈",
                                         "杨", "赵", "黄", "周", "吴"};
        static const char *given[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军"};
        static const char *cities[] = {"上海", "北京", "广州", "深圳", "杭州", "成都", "武汉"};
        static const char *trades[] = {"贸易", "科技", "实业", "电子", "物流", "建材"};
        Table t;
        const std::pair<const char *, ColumnType> cols[] = {
            {"ID", ColumnType::Integer},       {"SNAME", ColumnType::Text},
            {"客户名称", ColumnType::Text},    {"联系人", ColumnType::Text},
            {"手机", ColumnType::Text},        {"电话", ColumnType::Text},
            {"省份", ColumnType::Text},        {"城市", ColumnType::Text},
            {"地址", ColumnType::Text},        {"行业", ColumnType::Text},
            {"来源", ColumnType::Text},        {"状态", ColumnType::Integer},
            {"UID", ColumnType::Integer},      {"部门", ColumnType::Integer},
            {"建档日期", ColumnType::Date},    {"更新时间", ColumnType::DateTime},
            {"下次联系", ColumnType::Date},    {"成交金额", ColumnType::Money},
            {"待收款", ColumnType::Money},     {"折扣", ColumnType::Float},
            {"重要", ColumnType::Boolean},     {"共享", ColumnType::Boolean},
            {"备注", ColumnType::Text},        {"邮箱", ColumnType::Text},
            {"FLD1", ColumnType::Text},        {"FLD2", ColumnType::Text},
            {"FLD3", ColumnType::Text},        {"跟进次数", ColumnType::Integer},
            {"销售次数", ColumnType::Integer}, {"QQ", ColumnType::Text},
        };
        for (const auto &[name, type] : cols)
            t.columns.push_back({name, type});
        // Xorshift32 from a fixed seed. The table comes out the same on every run, so the results
        // of different runs can be compared.
        std::uint32_t x = 12345;
        auto rnd = [&] {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            return x;
        };
        // Picks one entry of a fixed array by modulo. std::size works here because the arrays are
        // passed by reference and keep their length.
        auto pick = [&](const auto &arr) { return std::string(arr[rnd() % std::size(arr)]); };
        auto date = [&] {
            char buf[16];
            // Text in the form YYYY-MM-DD. The day stops at 28, so no month yields an impossible
            // day.
            std::snprintf(buf, sizeof buf, "20%02u-%02u-%02u", 15 + rnd() % 10, 1 + rnd() % 12,
                          1 + rnd() % 28);
            return std::string(buf);
        };
        // One row per pass. The emplace_back calls below must stay in the order of cols, 30 per
        // row, or every later cell lands under the wrong column.
        for (std::size_t r = 0; r < kRows; ++r) {
            const std::string city = pick(cities);
            const std::string person = pick(surnames) + pick(given);
            char phone[16], tel[20], mail[40], qq[16];
            // Buffers are sized for the widest output. For example, the phone is "13" plus 9
            // digits plus the terminator, which is 12 of 16 bytes.
            std::snprintf(phone, sizeof phone, "13%09u", rnd() % 1000000000);
            std::snprintf(tel, sizeof tel, "021-%08u", rnd() % 100000000);
            std::snprintf(mail, sizeof mail, "c%u@example.com", rnd() % 100000);
            std::snprintf(qq, sizeof qq, "%u", 10000 + rnd() % 900000000);
            auto &c = t.cells;
            c.emplace_back(std::int64_t(100000 + r));
            c.emplace_back(std::string("KH") + std::to_string(r));
            c.emplace_back(city + pick(surnames) + "氏" + pick(trades) + "有限公司");
            c.emplace_back(person);
            c.emplace_back(std::string(phone));
            // About one row in three gets a null phone. Together with the empty strings and nulls
            // further down, this mixes absent values into the data.
            c.emplace_back(rnd() % 3 ? Value(std::string(tel)) : Value(wire::Null{}));
            c.emplace_back(std::string("江苏省"));
            c.emplace_back(city);
            c.emplace_back(city + "市中山路" + std::to_string(rnd() % 999) + "号");
            c.emplace_back(pick(trades));
            c.emplace_back(std::string(rnd() % 2 ? "展会" : "网络推广"));
            c.emplace_back(std::int64_t(rnd() % 5));
            c.emplace_back(std::int64_t(100 + rnd() % 200));
            c.emplace_back(std::int64_t(rnd() % 30));
            c.emplace_back(date());
            c.emplace_back(date() + " 09:" + std::to_string(10 + rnd() % 50) + ":00");
            c.emplace_back(rnd() % 4 ? Value(date()) : Value(wire::Null{}));
            c.emplace_back(double(rnd() % 10000000) / 100);
            // The second draw happens only when the first is odd, so the number of draws per row
            // varies. The sequence is still fixed by the seed.
            c.emplace_back(rnd() % 2 ? Value(double(rnd() % 100000) / 100) : Value(0.0));
            c.emplace_back(0.85);
            c.emplace_back(rnd() % 7 == 0);
            c.emplace_back(false);
            c.emplace_back(rnd() % 3 ? Value(std::string("客户要求下周再联系，报价已发"))
                                     : Value(std::string()));
            c.emplace_back(std::string(mail));
            c.emplace_back(std::string());
            c.emplace_back(wire::Null{});
            c.emplace_back(std::string("A类"));
            c.emplace_back(std::int64_t(rnd() % 40));
            c.emplace_back(std::int64_t(rnd() % 10));
            c.emplace_back(std::string(qq));
        }
        return t;
    }();
    return t;
}

// Feeds the packet writer one call per cell, chosen by the variant index (0 null, 1 bool, 2 int64,
// 3 double, 4 string, 5 bytes, as the get_if types show). It closes a row after every
// columns.size() cells, and finish returns the whole packet.
Bytes encodePacket(const Table &t) {
    wire::PacketWriter w;
    w.begin(t.columns);
    const std::size_t cols = t.columns.size();
    std::size_t col = 0;
    for (const Value &v : t.cells) {
        switch (v.index()) {
        case 0:
            w.null();
            break;
        case 1:
            w.boolean(*std::get_if<bool>(&v));
            break;
        case 2:
            w.integer(*std::get_if<std::int64_t>(&v));
            break;
        case 3:
            w.real(*std::get_if<double>(&v));
            break;
        case 4:
            w.text(*std::get_if<std::string>(&v));
            break;
        case 5:
            w.bytes(*std::get_if<Bytes>(&v));
            break;
        }
        // With 30 columns, endRow follows cells 30, 60, and so on up to 30,000, and col resets to
        // 0 each time.
        if (++col == cols)
            w.endRow(), col = 0;
    }
    return w.finish();
}

// The baseline: msgpack-cxx packing the same cells (rows as arrays).
void packMsgpack(const Table &t, msgpack::sbuffer &buf) {
    // Writes an array of rows, each an array of 30 values, into buf. The packer appends, so each
    // run passes a fresh buffer.
    msgpack::packer<msgpack::sbuffer> pk(buf);
    const std::size_t cols = t.columns.size();
    // Row count by integer division: 30,000 / 30 = 1,000.
    pk.pack_array(static_cast<std::uint32_t>(t.cells.size() / cols));
    std::size_t col = 0;
    for (const Value &v : t.cells) {
        // A new row-array header goes out before the first cell of each row, as counted by col.
        if (col == 0)
            pk.pack_array(static_cast<std::uint32_t>(cols));
        switch (v.index()) {
        case 0:
            pk.pack_nil();
            break;
        case 1:
            *std::get_if<bool>(&v) ? pk.pack_true() : pk.pack_false();
            break;
        case 2:
            // pack_int64 picks the smallest msgpack integer form, so non-negative values come back
            // as POSITIVE_INTEGER. That is why walk handles both integer kinds.
            pk.pack_int64(*std::get_if<std::int64_t>(&v));
            break;
        case 3:
            pk.pack_double(*std::get_if<double>(&v));
            break;
        case 4: {
            const auto &s = *std::get_if<std::string>(&v);
            // A length header, then the bytes. The binary case below uses the same two steps.
            pk.pack_str(static_cast<std::uint32_t>(s.size()));
            pk.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
            break;
        }
        case 5: {
            const auto &b = *std::get_if<Bytes>(&v);
            pk.pack_bin(static_cast<std::uint32_t>(b.size()));
            pk.pack_bin_body(reinterpret_cast<const char *>(b.data()),
                             static_cast<std::uint32_t>(b.size()));
            break;
        }
        }
        if (++col == cols)
            col = 0;
    }
}

// What a dataset load does at the least: look at every cell once.
struct CountingSink : wire::CellSink {
    // Each override folds its value into n so the compiler cannot drop the reads; the total itself
    // has no meaning. For example, text adds its byte length and integer adds its low bit.
    std::size_t n = 0;
    void null() override { ++n; }
    void integer(std::int64_t v) override { n += static_cast<std::size_t>(v & 1); }
    void real(double v) override { n += v > 0; }
    void boolean(bool v) override { n += v; }
    void text(std::string_view v) override { n += v.size(); }
    void bytes(std::span<const std::uint8_t> v) override { n += v.size(); }
};

// Visits the unpacked tree in the layout packMsgpack writes, an array of row arrays, and hands
// each cell to the sink. Types packMsgpack never writes fall to the default case and are ignored.
void walk(const msgpack::object &o, CountingSink &sink) {
    for (const msgpack::object &row : std::span(o.via.array.ptr, o.via.array.size)) {
        for (const msgpack::object &c : std::span(row.via.array.ptr, row.via.array.size)) {
            switch (c.type) {
            case msgpack::type::NIL:
                sink.null();
                break;
            case msgpack::type::BOOLEAN:
                sink.boolean(c.via.boolean);
                break;
            case msgpack::type::POSITIVE_INTEGER:
                sink.integer(static_cast<std::int64_t>(c.via.u64));
                break;
            case msgpack::type::NEGATIVE_INTEGER:
                sink.integer(c.via.i64);
                break;
            case msgpack::type::FLOAT64:
                sink.real(c.via.f64);
                break;
            case msgpack::type::STR:
                sink.text({c.via.str.ptr, c.via.str.size});
                break;
            case msgpack::type::BIN:
                sink.bytes({reinterpret_cast<const std::uint8_t *>(c.via.bin.ptr), c.via.bin.size});
                break;
            default:
                break;
            }
        }
        // CountingSink leaves endRow to the base CellSink.
        sink.endRow();
    }
}

// Reports items as cells and bytes as the encoded size, both per iteration, so each row shows
// cells per second and bytes per second. The byte figure is the packet or msgpack size, not the
// table's memory.
void cellCounters(benchmark::State &state, std::size_t bytes) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table().cells.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PacketEncode(benchmark::State &state) {
    const Table &t = table();
    // Size of the last packet built. Every packet has the same size because the table never
    // changes.
    std::size_t size = 0;
    for (auto _ : state) {
        Bytes p = encodePacket(t);
        size = p.size();
        benchmark::DoNotOptimize(p.data());
    }
    cellCounters(state, size);
}
BENCHMARK(BM_PacketEncode);

void BM_MsgpackPack(benchmark::State &state) {
    const Table &t = table();
    std::size_t size = 0;
    for (auto _ : state) {
        msgpack::sbuffer buf;
        packMsgpack(t, buf);
        size = buf.size();
        benchmark::DoNotOptimize(buf.data());
    }
    cellCounters(state, size);
}
BENCHMARK(BM_MsgpackPack);

void BM_PacketDecode(benchmark::State &state) {
    // Encoded once outside the loop, so only opening and reading are timed.
    const Bytes p = encodePacket(table());
    for (auto _ : state) {
        CountingSink sink;
        auto reader = wire::PacketReader::open(p);
        // A failed open or read marks the run with an error, which also keeps it out of the ratios
        // printed at the end.
        if (!reader || !reader->read(sink))
            state.SkipWithError("packet did not read");
        benchmark::DoNotOptimize(sink.n);
    }
    cellCounters(state, p.size());
}
BENCHMARK(BM_PacketDecode);

void BM_MsgpackUnpack(benchmark::State &state) {
    msgpack::sbuffer buf;
    packMsgpack(table(), buf);
    for (auto _ : state) {
        CountingSink sink;
        // unpack builds a full object tree on each pass and the walk then visits it. This row is
        // therefore compared with a packet read that pushes cells straight into the sink.
        msgpack::object_handle oh = msgpack::unpack(buf.data(), buf.size());
        walk(oh.get(), sink);
        benchmark::DoNotOptimize(sink.n);
    }
    cellCounters(state, buf.size());
}
BENCHMARK(BM_MsgpackUnpack);

// Message sizes: the real packet, and its head for the small cases.
Bytes message(std::size_t size) {
    // Built once. An argument of 0, or one at least as large as the packet, stands for the whole
    // packet; any other argument takes the packet's first size bytes.
    static const Bytes packet = encodePacket(table());
    if (size == 0 || size >= packet.size())
        return packet;
    return Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(size));
}

// Built once at start-up from the default key and shared by every seal and open below.
const wire::ChannelKey kKey = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);

void BM_Seal(benchmark::State &state) {
    const Bytes m = message(static_cast<std::size_t>(state.range(0)));
    std::size_t sealed = 0;
    for (auto _ : state) {
        // A fresh wire::seal per body, to set against BM_CodecSeal, which keeps one codec.
        Bytes body = wire::seal(kKey, m);
        sealed = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size()));
    // Sealed size over input size. For example, a 4,096-byte message sealed to 2,048 bytes shows
    // 0.50.
    state.counters["ratio"] = double(sealed) / double(m.size());
}
BENCHMARK(BM_Seal)->Arg(256)->Arg(4096)->Arg(0);

void BM_Open(benchmark::State &state) {
    const Bytes m = message(static_cast<std::size_t>(state.range(0)));
    // Sealed once outside the loop, so only opening is timed.
    const Bytes body = wire::seal(kKey, m);
    for (auto _ : state) {
        auto opened = wire::open(kKey, body);
        benchmark::DoNotOptimize(opened.ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size()));
}
BENCHMARK(BM_Open)->Arg(256)->Arg(4096)->Arg(0);

// The same with one codec kept across bodies, as the channel and server do.
void BM_CodecSeal(benchmark::State &state) {
    const Bytes m = message(static_cast<std::size_t>(state.range(0)));
    // Constructed once outside the loop, so its setup is paid once rather than per body.
    wire::EnvelopeCodec codec(kKey);
    for (auto _ : state) {
        Bytes body = codec.seal(m);
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size()));
}
BENCHMARK(BM_CodecSeal)->Arg(256)->Arg(4096)->Arg(0);

void BM_CodecOpen(benchmark::State &state) {
    const Bytes m = message(static_cast<std::size_t>(state.range(0)));
    wire::EnvelopeCodec codec(kKey);
    // Sealed with the same codec that opens it, once, outside the timed loop.
    const Bytes body = codec.seal(m);
    for (auto _ : state) {
        auto opened = codec.open(body);
        benchmark::DoNotOptimize(opened.ok());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size()));
}
BENCHMARK(BM_CodecOpen)->Arg(256)->Arg(4096)->Arg(0);

// Why the envelope uses level 1: time and ratio of the candidate levels.
void BM_ZstdLevel(benchmark::State &state) {
    const Bytes m = message(0);
    // ZSTD_compressBound gives the largest possible compressed size, so one buffer allocated
    // before the loop fits every run.
    Bytes out(ZSTD_compressBound(m.size()));
    std::size_t n = 0;
    for (auto _ : state) {
        // The level comes from the argument, 1 or 3. n keeps the compressed size of the last run
        // for the ratio.
        n = ZSTD_compress(out.data(), out.size(), m.data(), m.size(),
                          static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size()));
    state.counters["ratio"] = double(n) / double(m.size());
}
BENCHMARK(BM_ZstdLevel)->Arg(1)->Arg(3);

// Keeps each run's real time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps only per-iteration runs without errors, so aggregates and failed runs never enter the
    // ratios. Times are keyed by full name, e.g. "BM_Seal/0", and the console then prints as
    // usual.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Looks up pairs by full benchmark name, argument included. If either side is missing, because
    // it was filtered out by the command line or failed, that line prints nothing.
    void printRatios() const {
        const double cells = static_cast<double>(table().cells.size());
        auto ratio = [&](const char *label, const char *num, const char *den) {
            auto a = m_times.find(num), b = m_times.find(den);
            if (a == m_times.end() || b == m_times.end())
                return;
            // Per-cell times divide by the 30,000 cells, so 600,000 ns per run gives 20.00
            // ns/cell. The last figure is the plain ratio of the two times.
            std::printf("%-34s %6.2f ns/cell vs %6.2f ns/cell  ratio %.2f\n", label,
                        a->second / cells, b->second / cells, a->second / b->second);
        };
        std::printf("\n");
        ratio("encode / msgpack-cxx pack", "BM_PacketEncode", "BM_MsgpackPack");
        ratio("decode / msgpack-cxx unpack+walk", "BM_PacketDecode", "BM_MsgpackUnpack");
        auto stage = [&](const char *label, const char *name, const char *den) {
            auto a = m_times.find(name), b = m_times.find(den);
            if (a != m_times.end() && b != m_times.end())
                std::printf("%-34s ratio %.2f\n", label, a->second / b->second);
        };
        stage("seal(packet) / encode(packet)", "BM_Seal/0", "BM_PacketEncode");
        stage("open(packet) / decode(packet)", "BM_Open/0", "BM_PacketDecode");
        // The argument 0 means the whole packet, so it is labelled "packet" rather than "0 B".
        for (const char *arg : {"256", "4096", "0"}) {
            const std::string a = arg;
            const std::string what = a == "0" ? "packet" : a + " B";
            stage(("codec seal / fresh seal, " + what).c_str(), ("BM_CodecSeal/" + a).c_str(),
                  ("BM_Seal/" + a).c_str());
            stage(("codec open / fresh open, " + what).c_str(), ("BM_CodecOpen/" + a).c_str(),
                  ("BM_Open/" + a).c_str());
        }
        stage("zstd level 3 / level 1 time", "BM_ZstdLevel/3", "BM_ZstdLevel/1");
    }

private:
    std::map<std::string, double> m_times; // in the run's time unit
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments that benchmark::Initialize did not consume end the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Encodes once more only to print the size; this falls outside every timed run.
    std::printf("packet: %zu rows x %zu columns, %zu bytes\n", kRows, table().columns.size(),
                encodePacket(table()).size());
    // Runs through the custom reporter, so it has seen every run before printRatios is called.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
