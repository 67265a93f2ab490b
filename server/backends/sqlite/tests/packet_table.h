/*
 * readPacket opens a PacketReader over the bytes, copies its column list, then streams the cells
 * through TableSink. TableSink appends each cell to the last row and starts a new row on endRow.
 * finish drops the empty row that scheme leaves at the end. Failures only fill the optional error
 * text and return what was read so far.
 */
#pragma once
// Test helper: a data packet read back whole into columns and rows of values.

#include <span>
#include <string>
#include <vector>

#include "wire/packet.h"
#include "wire/value.h"

namespace qm::testing {

struct PacketTable {
    std::vector<wire::Column> columns;
    std::vector<std::vector<wire::Value>> rows;

    // The first column with that name wins; -1 when none matches.
    int column(std::string_view name) const {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == name)
                return static_cast<int>(i);
        return -1;
    }
};

class TableSink : public wire::CellSink {
public:
    // A row is opened up front so the first cell has somewhere to go.
    explicit TableSink(PacketTable &table) : m_table(table) { m_table.rows.emplace_back(); }
    void null() override { row().emplace_back(wire::Null{}); }
    void integer(std::int64_t v) override { row().emplace_back(v); }
    void real(double v) override { row().emplace_back(v); }
    void boolean(bool v) override { row().emplace_back(v); }
    void text(std::string_view v) override { row().emplace_back(std::string(v)); }
    void bytes(std::span<const std::uint8_t> v) override {
        row().emplace_back(wire::Bytes(v.begin(), v.end()));
    }
    void endRow() override { m_table.rows.emplace_back(); }
    // Removes the row opened after the last endRow, or the constructor's row when the packet held
    // no rows.
    void finish() {
        if (!m_table.rows.empty() && m_table.rows.back().empty())
            m_table.rows.pop_back();
    }

private:
    std::vector<wire::Value> &row() { return m_table.rows.back(); }
    PacketTable &m_table;
};

// The packet's content; a malformed packet gives an error text in `error`.
inline PacketTable readPacket(std::span<const std::uint8_t> bytes, std::string *error = nullptr) {
    PacketTable table;
    auto reader = wire::PacketReader::open(bytes);
    // Columns and rows both stay empty when the packet cannot be opened.
    if (!reader) {
        if (error)
            *error = reader.error().message;
        return table;
    }
    table.columns = reader->columns();
    TableSink sink(table);
    // A read error keeps the rows read before it.
    if (auto r = reader->read(sink); !r && error)
        *error = r.error().message;
    sink.finish();
    return table;
}

} // namespace qm::testing
