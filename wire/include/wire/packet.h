#pragma once
// Data packet: the answer of GetSql and GetProc. Typed columns, then the cells
// row by row. The writer is fed straight from a database cursor and the
// reader feeds a sink straight into the client's dataset; neither builds an
// intermediate tree.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/result.h"
#include "wire/value.h"

namespace wire {

enum class ColumnType : std::uint8_t {
    Integer = 1,
    Float = 2,
    Money = 3,
    Text = 4,
    Date = 5,     // cell is text "yyyy-MM-dd"
    DateTime = 6, // cell is text "yyyy-MM-dd hh:mm:ss"
    Boolean = 7,
    Bytes = 8,
};

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    bool operator==(const Column &) const = default;
};

class PacketWriter {
public:
    PacketWriter();
    // Must be called once, before the first cell.
    void begin(std::vector<Column> columns);
    const std::vector<Column> &columns() const { return m_columns; }

    // Cells in row-major order; after the last cell of a row call endRow().
    void null();
    void integer(std::int64_t v);
    void real(double v);
    void boolean(bool v);
    void text(std::string_view v);
    void bytes(std::span<const std::uint8_t> v);
    void endRow();

    std::size_t rowCount() const { return m_rows; }
    // The finished packet; the writer is empty afterwards.
    Bytes finish();

private:
    std::vector<Column> m_columns;
    Bytes m_buf;
    std::size_t m_pos = 0; // end of the written bytes; m_buf runs ahead of it
    std::size_t m_rowCountAt = 0;
    std::size_t m_rows = 0;
    std::size_t m_cellsInRow = 0;
    bool m_begun = false;
};

// Receives the cells of a packet in row-major order.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void null() = 0;
    virtual void integer(std::int64_t v) = 0;
    virtual void real(double v) = 0;
    virtual void boolean(bool v) = 0;
    virtual void text(std::string_view v) = 0;
    virtual void bytes(std::span<const std::uint8_t> v) = 0;
    virtual void endRow() {}
};

// One cell as the batch reader hands it over. Text and bytes cells point into
// the packet given to PacketReader::open(), so a reader that keeps that buffer
// alive can keep the views instead of copying them.
struct CellView {
    enum class Kind : std::uint8_t { Null, Bool, Int, Float, Text, Bytes };
    Kind kind = Kind::Null;
    std::uint32_t len = 0; // Text / Bytes
    union {
        std::int64_t i = 0; // Int; Bool as 0 / 1
        double d;           // Float
        const std::uint8_t *data; // Text / Bytes
    };
    std::string_view text() const { return {reinterpret_cast<const char *>(data), len}; }
};

// Receives the cells of a packet a batch of whole rows at a time: one call per
// batch instead of one per cell, and the receiver can walk a batch column by
// column.
class RowBatchSink {
public:
    virtual ~RowBatchSink() = default;
    // `cells` holds `rows` rows in row-major order, one cell per column.
    virtual void rows(std::span<const CellView> cells, std::size_t rows) = 0;
};

class PacketReader {
public:
    // Validates the header; the span must outlive the reader.
    static Result<PacketReader> open(std::span<const std::uint8_t> packet);

    const std::vector<Column> &columns() const { return m_columns; }
    std::size_t rowCount() const { return m_rows; }

    // Feeds every cell to the sink. A malformed body answers an error after
    // the cells read so far.
    Result<void> read(CellSink &sink) const;
    // The same cells, a batch of up to `batchRows` rows per call. A malformed
    // body answers an error after the whole rows before the faulty one.
    Result<void> readBatches(RowBatchSink &sink, std::size_t batchRows = 128) const;

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_bodyOffset = 0;
    std::vector<Column> m_columns;
    std::size_t m_rows = 0;
};

} // namespace wire
