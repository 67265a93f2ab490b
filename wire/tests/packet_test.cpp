/*
 * Tests the packet writer and both readers. Recorder and BatchRecorder turn what read() and
 * readBatches() deliver back into rows of Values, so a packet made by build() can be compared with
 * its source rows. Cases cover round trips, writer reuse, every truncation, single patched header
 * or cell bytes, and the 1-based place and partial delivery reported for a bad cell.
 */
#include "wire/packet.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

using wire::Bytes;
using wire::Column;
using wire::ColumnType;
using wire::Value;

// Records what the reader delivers: cells as Values, rows as vectors.
struct Recorder : wire::CellSink {
    // Starts with one open row, and endRow() opens the next, so table() drops the last row: it is
    // empty after a clean read and holds any partial cells after an error.
    std::vector<std::vector<Value>> rows{{}};
    // Each index selects a Value alternative by position, so these indices must match Value's
    // order: Null, bool, int64, double, string, Bytes.
    void null() override { rows.back().emplace_back(std::in_place_index<0>); }
    void boolean(bool v) override { rows.back().emplace_back(std::in_place_index<1>, v); }
    void integer(std::int64_t v) override { rows.back().emplace_back(std::in_place_index<2>, v); }
    void real(double v) override { rows.back().emplace_back(std::in_place_index<3>, v); }
    void text(std::string_view v) override { rows.back().emplace_back(std::in_place_index<4>, v); }
    void bytes(std::span<const std::uint8_t> v) override {
        rows.back().emplace_back(std::in_place_index<5>, v.begin(), v.end());
    }
    void endRow() override { rows.emplace_back(); }
    std::vector<std::vector<Value>> table() const { return {rows.begin(), rows.end() - 1}; }
};

void put(wire::PacketWriter &w, const Value &v) {
    // Calls the writer method of the value's alternative; anything not matched earlier is Bytes.
    std::visit(
        [&](const auto &x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, wire::Null>)
                w.null();
            else if constexpr (std::is_same_v<T, bool>)
                w.boolean(x);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                w.integer(x);
            else if constexpr (std::is_same_v<T, double>)
                w.real(x);
            else if constexpr (std::is_same_v<T, std::string>)
                w.text(x);
            else
                w.bytes(x);
        },
        v);
}

Bytes build(const std::vector<Column> &cols, const std::vector<std::vector<Value>> &rows) {
    wire::PacketWriter w;
    w.begin(cols);
    for (const auto &row : rows) {
        for (const Value &v : row)
            put(w, v);
        w.endRow();
    }
    return w.finish();
}

const std::vector<Column> kColumns = {
    {"ID", ColumnType::Integer},   {"客户名称", ColumnType::Text}, {"金额", ColumnType::Money},
    {"比例", ColumnType::Float},   {"日期", ColumnType::Date},     {"时间", ColumnType::DateTime},
    {"有效", ColumnType::Boolean}, {"照片", ColumnType::Bytes},
};

// Row 2 holds the int64 maximum, an empty string, empty bytes and nulls in typed columns; row 3
// holds the minimum, a 300-char string and 70,000 bytes, which need wider MessagePack length tags.
const std::vector<std::vector<Value>> kRows = {
    {std::int64_t{1}, std::string("上海华东贸易有限公司"), 1250.5, 0.25, std::string("2024-03-15"),
     std::string("2024-03-15 09:30:00"), true, Bytes{1, 2, 3}},
    {std::numeric_limits<std::int64_t>::max(), std::string(), -0.01, 1e-300, wire::Null{},
     wire::Null{}, false, Bytes{}},
    {std::numeric_limits<std::int64_t>::min(), std::string(300, 'a'), wire::Null{}, 0.0,
     std::string("1899-12-30"), std::string("2099-12-31 23:59:59"), wire::Null{},
     Bytes(70'000, 0xee)},
};

TEST(PacketTest, RoundTrips) {
    struct Case {
        const char *name;
        std::vector<Column> columns;
        std::vector<std::vector<Value>> rows;
    };
    const Case cases[] = {
        {"typed rows", kColumns, kRows},
        {"columns, no rows", kColumns, {}},
        {"no columns", {}, {}},
        {"one column of nulls", {{"X", ColumnType::Text}}, {{wire::Null{}}, {wire::Null{}}}},
    };
    // Columns, row count and every cell must survive, including the packets with no rows and with
    // no columns.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packet = build(c.columns, c.rows);
        auto reader = wire::PacketReader::open(packet);
        ASSERT_TRUE(reader) << reader.error().message;
        EXPECT_EQ(reader->columns(), c.columns);
        EXPECT_EQ(reader->rowCount(), c.rows.size());
        Recorder rec;
        auto ok = reader->read(rec);
        ASSERT_TRUE(ok) << ok.error().message;
        EXPECT_EQ(rec.table(), c.rows);
    }
}

TEST(PacketTest, FinishWithoutBeginIsAnEmptyPacketAndWriterIsReusable) {
    wire::PacketWriter w;
    // finish() without begin() calls begin({}) and yields a header-only packet.
    auto empty = wire::PacketReader::open(w.finish());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->columns().empty());
    EXPECT_EQ(empty->rowCount(), 0u);

    // Two builds of the same table must be byte-identical.
    EXPECT_EQ(build(kColumns, kRows), build(kColumns, kRows));
    w.begin({{"A", ColumnType::Integer}});
    w.integer(5);
    w.endRow();
    EXPECT_EQ(w.rowCount(), 1u);
    const Bytes first = w.finish();
    // finish() resets the row count, and a second packet built after it must match the first.
    EXPECT_EQ(w.rowCount(), 0u);
    w.begin({{"A", ColumnType::Integer}});
    w.integer(5);
    w.endRow();
    EXPECT_EQ(w.finish(), first);
}

// Reads a packet to the end; an error at open() or read() counts as refused.
bool readsWhole(const Bytes &packet) {
    auto reader = wire::PacketReader::open(packet);
    if (!reader)
        return false;
    Recorder rec;
    return reader->read(rec).ok();
}

// Every prefix, from empty to one byte short, must fail at open() or at read().
TEST(PacketTest, EveryTruncationRefused) {
    const Bytes packet = build(kColumns, {kRows[0], kRows[1]});
    for (std::size_t n = 0; n < packet.size(); ++n)
        EXPECT_FALSE(readsWhole({packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(n)}))
            << "cut at " << n;
}

TEST(PacketTest, MalformedPacketsRefused) {
    const std::vector<Column> cols = {{"A", ColumnType::Integer}, {"B", ColumnType::Text}};
    const Bytes good = build(cols, {{std::int64_t{1}, std::string("x")}});
    ASSERT_TRUE(readsWhole(good));
    // Offsets in `good`: magic 0-3, column count 4-7, "A" 8-9, type 10,
    // "B" 11-12, type 13, row count 14-21, cells from 22.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::memcpy(b.data() + at, bytes.begin(), bytes.size());
        return b;
    };
    auto appended = [&](std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        b.insert(b.end(), bytes);
        return b;
    };
    struct Case {
        const char *name;
        Bytes packet;
    };
    // The row count limits follow from the body size. Two columns and 3 cell bytes allow at most 3
    // / 2 = 1 row, so open() refuses 2, while 0 leaves the cells unread and fails as bytes after
    // the last row.
    const Case cases[] = {
        {"magic", patched(0, {'X'})},
        {"version", patched(3, {0x02})},
        {"column count beyond data", patched(4, {0xff, 0xff, 0xff, 0x7f})},
        {"column name not a string", patched(8, {0x01})},
        {"unknown column type", patched(10, {0x09})},
        {"column type zero", patched(13, {0x00})},
        {"row count beyond data", patched(14, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
        {"row count one too many", patched(14, {2})},
        {"row count one too few", patched(14, {0})},
        {"cell is an array", patched(22, {0x90})},
        {"cell is a map", patched(22, {0x80})},
        {"cell is an ext", patched(22, {0xd4})},
        {"cell string longer than data", patched(23, {0xa5})},
        {"bytes after the last row", appended({0xc0})},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(readsWhole(c.packet)) << c.name;
}

TEST(PacketTest, NoColumnsButRowsRefused) {
    // 0 columns and a huge row count would otherwise loop endRow() forever.
    Bytes b = build({}, {});
    // With no columns the header is 8 bytes, so byte 8 is the low byte of the row count; open()
    // must refuse 255 rows of zero cells.
    b[8] = 0xff;
    EXPECT_FALSE(wire::PacketReader::open(b));
}

TEST(PacketTest, ErrorAfterCellsNamesThePlace) {
    const std::vector<Column> cols = {{"A", ColumnType::Integer}};
    Bytes b = build(cols, {{std::int64_t{1}}, {std::int64_t{2}}});
    // The last byte is row 2's only cell; 0xc1 is the tag MessagePack never uses.
    b.back() = 0xc1;
    auto reader = wire::PacketReader::open(b);
    ASSERT_TRUE(reader);
    Recorder rec;
    auto ok = reader->read(rec);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().message, "packet: cell 1 of row 2: unsupported MessagePack type");
    // Row 1 reached the sink before the error; the failing row was never ended.
    EXPECT_EQ(rec.table().size(), 1u);
}

// ---- batch reader -----------------------------------------------------------

// Turns batches back into rows of Values, remembering the batch sizes.
struct BatchRecorder : wire::RowBatchSink {
    std::size_t columns;
    std::vector<std::vector<Value>> table;
    std::vector<std::size_t> batches;
    explicit BatchRecorder(std::size_t cols) : columns(cols) {}
    // Checks that each batch holds rows times columns cells, then rebuilds the rows so the whole
    // table can be compared with the source.
    void rows(std::span<const wire::CellView> cells, std::size_t rows) override {
        EXPECT_EQ(cells.size(), rows * columns);
        batches.push_back(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            auto &row = table.emplace_back();
            for (const wire::CellView &c : cells.subspan(r * columns, columns)) {
                using K = wire::CellView::Kind;
                switch (c.kind) {
                case K::Null: row.emplace_back(std::in_place_index<0>); break;
                case K::Bool: row.emplace_back(std::in_place_index<1>, c.i != 0); break;
                case K::Int: row.emplace_back(std::in_place_index<2>, c.i); break;
                case K::Float: row.emplace_back(std::in_place_index<3>, c.d); break;
                case K::Text: row.emplace_back(std::in_place_index<4>, c.text()); break;
                case K::Bytes: row.emplace_back(std::in_place_index<5>, c.data, c.data + c.len); break;
                }
            }
        }
    }
};

TEST(PacketBatchTest, DeliversTheCellsOfReadInBatchesOfWholeRows) {
    // Every tag the writer uses: fixint, negative and wide integers, float64, fixstr,
    // str8/16, bin8/16/32, nil, bools.
    std::vector<std::vector<Value>> rows = kRows;
    // Row 4 adds a negative integer, a 40-char string past fixstr and 300 bytes. Row 5 adds
    // 70,000, which takes decodeCell's uint32 path, and a 31-char string, the longest fixstr.
    rows.push_back({std::int64_t{-5}, std::string(40, 'b'), 3.5, wire::Null{}, wire::Null{},
                    wire::Null{}, true, Bytes(300, 7)});
    rows.push_back({std::int64_t{70'000}, std::string(31, 'c'), wire::Null{}, -2.0,
                    std::string(), wire::Null{}, false, Bytes{}});
    const Bytes packet = build(kColumns, rows);
    auto reader = wire::PacketReader::open(packet);
    ASSERT_TRUE(reader);
    struct Case {
        std::size_t batchRows;
        std::vector<std::size_t> batches;
    } cases[] = {{1, {1, 1, 1, 1, 1}}, {3, {3, 2}}, {128, {5}}, {0, {1, 1, 1, 1, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batchRows);
        BatchRecorder rec(kColumns.size());
        auto ok = reader->readBatches(rec, c.batchRows);
        ASSERT_TRUE(ok) << ok.error().message;
        EXPECT_EQ(rec.table, rows);
        EXPECT_EQ(rec.batches, c.batches);
    }
    // Text and bytes are views into the packet itself.
    struct Views : wire::RowBatchSink {
        const Bytes *packet;
        bool inside = true;
        // Checks that each text or bytes view lies wholly inside the packet buffer.
        void rows(std::span<const wire::CellView> cells, std::size_t) override {
            for (const auto &c : cells)
                if (c.kind == wire::CellView::Kind::Text || c.kind == wire::CellView::Kind::Bytes)
                    inside = inside && c.data >= packet->data() &&
                             c.data + c.len <= packet->data() + packet->size();
        }
    } views;
    views.packet = &packet;
    ASSERT_TRUE(reader->readBatches(views));
    EXPECT_TRUE(views.inside);
}

TEST(PacketBatchTest, RefusesWhatReadRefuses) {
    const Bytes packet = build(kColumns, {kRows[0], kRows[1]});
    // Prefixes that open() already refuses are skipped; every other prefix must fail while
    // decoding.
    for (std::size_t n = 0; n < packet.size(); ++n) {
        const Bytes cut(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(n));
        auto reader = wire::PacketReader::open(cut);
        if (!reader)
            continue;
        BatchRecorder rec(kColumns.size());
        EXPECT_FALSE(reader->readBatches(rec)) << "cut at " << n;
    }
    const std::vector<Column> cols = {{"A", ColumnType::Integer}};
    struct Case {
        std::uint8_t last;
        const char *message;
    } cases[] = {
        {0xc1, "packet: cell 1 of row 3: unsupported MessagePack type"},
        {0x90, "packet: cell 1 of row 3: not a scalar"},
        {0x81, "packet: cell 1 of row 3: not a scalar"},
        {0xa3, "packet: cell 1 of row 3: truncated"},
    };
    // Replaces the third row's only cell. 0xc1 is refused by the general reader, 0x90 and 0x81 are
    // an empty array and an empty map, and 0xa3 is a fixstr claiming three missing bytes, which
    // the general reader reports as truncated.
    for (const Case &c : cases) {
        Bytes b = build(cols, {{std::int64_t{1}}, {std::int64_t{2}}, {std::int64_t{3}}});
        b.back() = c.last;
        auto reader = wire::PacketReader::open(b);
        ASSERT_TRUE(reader);
        BatchRecorder rec(1);
        auto ok = reader->readBatches(rec, 128);
        ASSERT_FALSE(ok);
        EXPECT_EQ(ok.error().message, c.message);
        // The two whole rows before the faulty one still arrive.
        EXPECT_EQ(rec.table.size(), 2u);
    }
    // One extra nil after the only row must be refused, even though every row decodes.
    Bytes extra = build(cols, {{std::int64_t{1}}});
    extra.push_back(0xc0);
    auto reader = wire::PacketReader::open(extra);
    ASSERT_TRUE(reader);
    BatchRecorder rec(1);
    EXPECT_FALSE(reader->readBatches(rec));
}

} // namespace
