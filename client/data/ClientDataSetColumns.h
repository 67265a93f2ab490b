#pragma once
// The column storage of TClientDataSet, private to the dataset's own files. Each column is
// one vector of its storage kind (integers, doubles, or byte spans for text, dates and
// bytes) with a null flag per cell; loaded text cells are views into the packet, cells
// written later live in the column's arena.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/ClientDataSet.h"
#include "data/FormatSettings.h"
#include "wire/packet.h"

namespace cdsStorage {

enum class Store { Int, Real, Bytes };

inline Store storeOf(TFieldType t)
{
    switch (t) {
    case ftInteger:
    case ftBoolean:
        return Store::Int;
    case ftFloat:
    case ftCurrency:
        return Store::Real;
    default:
        return Store::Bytes;
    }
}

inline TFieldType fieldTypeOf(wire::ColumnType t)
{
    switch (t) {
    case wire::ColumnType::Integer: return ftInteger;
    case wire::ColumnType::Float: return ftFloat;
    case wire::ColumnType::Money: return ftCurrency;
    case wire::ColumnType::Text: return ftString;
    case wire::ColumnType::Date: return ftDate;
    case wire::ColumnType::DateTime: return ftDateTime;
    case wire::ColumnType::Boolean: return ftBoolean;
    case wire::ColumnType::Bytes: return ftBlob;
    }
    return ftString;
}

inline wire::ColumnType columnTypeOf(TFieldType t)
{
    switch (t) {
    case ftInteger: return wire::ColumnType::Integer;
    case ftFloat: return wire::ColumnType::Float;
    case ftCurrency: return wire::ColumnType::Money;
    case ftDate: return wire::ColumnType::Date;
    case ftDateTime: return wire::ColumnType::DateTime;
    case ftBoolean: return wire::ColumnType::Boolean;
    case ftBlob: return wire::ColumnType::Bytes;
    default: return wire::ColumnType::Text;
    }
}

inline std::string numberText(double v) { return FloatToStr(v).toStdString(); }

} // namespace cdsStorage

struct TClientDataSet::Column {
    using Store = cdsStorage::Store;
    TFieldType type = ftString;
    Store store = Store::Bytes;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    // Bytes kinds: a cell as loaded is a view into the packet, which the column keeps alive
    // (shared with the other columns and with copies of the dataset); a cell written later
    // gets room at the end of the arena and the span says so. The old bytes stay until the
    // next load.
    struct Span {
        // Left unset: the loader writes every span of a batch, so growing the vector need
        // not zero it first.
        Span() {}
        Span(std::uint64_t o, std::uint32_t l) : off(o), len(l) {}
        std::uint64_t off; // kInArena set: into arena, else into the packet
        std::uint32_t len;
    };
    static constexpr std::uint64_t kInArena = std::uint64_t(1) << 63;
    std::vector<Span> spans;
    std::string arena;
    std::shared_ptr<const wire::Bytes> packet;
    const char *packetBase = nullptr;
    std::vector<std::uint8_t> null;

    explicit Column(TFieldType t) : type(t), store(cdsStorage::storeOf(t)) {}

    void reserve(std::size_t n)
    {
        null.reserve(n);
        switch (store) {
        case Store::Int: ints.reserve(n); break;
        case Store::Real: reals.reserve(n); break;
        case Store::Bytes: spans.reserve(n); break;
        }
    }
    void clear()
    {
        ints.clear();
        reals.clear();
        spans.clear();
        arena.clear();
        null.clear();
        packet.reset();
        packetBase = nullptr;
    }
    void pushNull()
    {
        null.push_back(1);
        switch (store) {
        case Store::Int: ints.push_back(0); break;
        case Store::Real: reals.push_back(0); break;
        case Store::Bytes: spans.push_back({kInArena, 0}); break;
        }
    }
    // Loading: the cell at storage row i, whose room the loader has made (numbers zero, not
    // null; spans unset), gets a value of another kind than the column's own.
    void putConverted(std::size_t i, const wire::CellView &cell);
    std::string_view bytesAt(int s) const
    {
        const Span &sp = spans[std::size_t(s)];
        const char *base = (sp.off & kInArena) ? arena.data() : packetBase;
        return std::string_view(base + (sp.off & ~kInArena), sp.len);
    }
    void setBytes(int s, std::string_view v)
    {
        spans[std::size_t(s)] = {kInArena | arena.size(), std::uint32_t(v.size())};
        arena.append(v);
        null[std::size_t(s)] = 0;
    }
};

// The cells of one row, to put back on Cancel (and to leave an unposted edit out of a copy).
struct TClientDataSet::RowSnapshot {
    int storage = -1;
    std::vector<std::uint8_t> null;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> bytes;

    static std::unique_ptr<RowSnapshot> take(const std::vector<std::unique_ptr<Column>> &columns,
                                             int storage);
    // Writes the cells back into the row they were taken from.
    void restore(std::vector<std::unique_ptr<Column>> &columns) const;
};
