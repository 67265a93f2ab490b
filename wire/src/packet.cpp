// Layout: "QMP" 0x01 | column count (u32 LE) | per column: name (msgpack str),
// type (1 byte) | row count (u64 LE, patched by finish()) | cells as msgpack
// scalars, row by row.

#include "wire/packet.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "msgpack_io.h"

namespace wire {
namespace {

// Writes and reads a table packet of typed columns whose cells are MessagePack scalars.
// PacketWriter writes the header in begin(), then takes one call per cell and endRow() after each
// row; finish() patches the row count into the eight bytes reserved for it, hands back the buffer
// and resets the writer, and begin() may not run again before finish(). PacketReader::open()
// checks the header, bounds the claimed counts by the data size and keeps a view of the packet
// bytes. read() delivers each cell to a CellSink through mp::Reader, while readBatches() uses a
// faster decoder and hands a RowBatchSink arrays of CellView in groups of whole rows. Both refuse
// non-scalar cells and any bytes after the last row.
constexpr std::uint8_t kMagic[4] = {'Q', 'M', 'P', 0x01};
// Width of the row-count field that begin() fills with zeros and finish() overwrites in place.
constexpr std::size_t kRowCountSize = 8;

// Column type codes 1 through 8 are accepted; open() refuses 0 and anything above 8.
bool knownType(std::uint8_t t) {
    return t >= 1 && t <= 8;
}

// memcpy loads the bytes with no alignment demand on p, since header fields sit at arbitrary
// offsets.
std::uint32_t le32(const std::uint8_t *p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // the build targets little-endian machines only
}

std::uint64_t le64(const std::uint8_t *p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Positions in the message are 1-based: row 0, column 0 reads "cell 1 of row 1".
Error cellError(std::size_t row, std::size_t col, const char *what) {
    return fail("packet: cell " + std::to_string(col + 1) + " of row " + std::to_string(row + 1) +
                ": " + what);
}

} // namespace

PacketWriter::PacketWriter() = default;

// Writes the whole header at once: magic, column count, each name with its type byte, then eight
// zero bytes for the row count, whose offset is kept in m_rowCountAt. The assert catches a second
// begin() before finish(), since only finish() clears m_begun.
void PacketWriter::begin(std::vector<Column> columns) {
    assert(!m_begun && "begin() once per packet");
    m_columns = std::move(columns);
    m_buf.clear();
    m_pos = 0;
    m_rows = 0;
    m_cellsInRow = 0;
    // Each cell method builds its own mp::Writer over the same m_buf and m_pos, so the write
    // position lives in the member and advances across calls.
    mp::Writer w(m_buf, m_pos);
    w.raw(kMagic, sizeof kMagic);
    // The count is stored as a raw 4-byte integer, not as a MessagePack value, which is how open()
    // reads it back with le32().
    const auto count = static_cast<std::uint32_t>(m_columns.size());
    w.raw(&count, 4);
    for (const Column &c : m_columns) {
        w.str(c.name);
        w.byte(static_cast<std::uint8_t>(c.type));
    }
    // Taken before the placeholder is written, so finish() patches exactly these eight bytes.
    m_rowCountAt = m_pos;
    const std::uint64_t zero = 0;
    w.raw(&zero, kRowCountSize);
    m_begun = true;
}

// Each cell method only appends and counts; endRow() checks the count against the columns.
void PacketWriter::null() {
    assert(m_begun);
    mp::Writer(m_buf, m_pos).nil();
    ++m_cellsInRow;
}

void PacketWriter::integer(std::int64_t v) {
    assert(m_begun);
    mp::Writer(m_buf, m_pos).integer(v);
    ++m_cellsInRow;
}

void PacketWriter::real(double v) {
    assert(m_begun);
    mp::Writer(m_buf, m_pos).real(v);
    ++m_cellsInRow;
}

void PacketWriter::boolean(bool v) {
    assert(m_begun);
    mp::Writer(m_buf, m_pos).boolean(v);
    ++m_cellsInRow;
}

void PacketWriter::text(std::string_view v) {
    assert(m_begun);
    mp::Writer(m_buf, m_pos).str(v);
    ++m_cellsInRow;
}

void PacketWriter::bytes(std::span<const std::uint8_t> v) {
    assert(m_begun);
    mp::Writer(m_buf, m_pos).bin(v);
    ++m_cellsInRow;
}

void PacketWriter::endRow() {
    // A short or long row would shift every later cell into the wrong column
    // while the total count could still come out right.
    assert(m_cellsInRow == m_columns.size() && "row must have one cell per column");
    m_cellsInRow = 0;
    // Rows of a packet without columns carry nothing and are not counted.
    if (!m_columns.empty())
        ++m_rows;
}

// A writer that never began still yields a valid packet with no columns and zero rows. After the
// row count is patched, the buffer is moved out and every field reset, so the same writer can
// begin() a new packet.
Bytes PacketWriter::finish() {
    if (!m_begun)
        begin({});
    const std::uint64_t rows = m_rows;
    std::memcpy(m_buf.data() + m_rowCountAt, &rows, kRowCountSize);
    // Trims the buffer to the bytes written up to m_pos.
    m_buf.resize(m_pos);
    Bytes out = std::move(m_buf);
    // A moved-from vector has no guaranteed state, so it is reset before reuse.
    m_buf = {};
    m_columns.clear();
    m_pos = m_rowCountAt = m_rows = m_cellsInRow = 0;
    m_begun = false;
    return out;
}

// Validates the whole header and checks the row count against the remaining size, but decodes no
// cells. The reader keeps a span over packet, so those bytes must outlive it.
Result<PacketReader> PacketReader::open(std::span<const std::uint8_t> packet) {
    // Smallest packet: 4 magic + 4 count + 8 row count = 16 bytes, the header of a packet without
    // columns.
    if (packet.size() < sizeof kMagic + 4 + kRowCountSize)
        return fail("packet: truncated header");
    if (std::memcmp(packet.data(), kMagic, sizeof kMagic) != 0)
        return fail("packet: not a data packet");
    // The reader starts past the magic and the count; the count itself is read raw with le32().
    mp::Reader in(packet.subspan(sizeof kMagic + 4));
    const std::uint32_t columnCount = le32(packet.data() + sizeof kMagic);
    // A column takes at least two bytes (empty name, type).
    if (columnCount > in.remaining() / 2)
        return fail("packet: column count beyond the data");

    PacketReader r;
    // The check above bounds this reservation by half the remaining size: a 30-byte packet has 22
    // bytes after the count and reserves at most 11 columns.
    r.m_columns.reserve(columnCount);
    for (std::uint32_t i = 0; i < columnCount; ++i) {
        mp::Item name;
        if (in.next(name) != mp::Status::Ok || name.kind != mp::Kind::Str)
            return fail("packet: bad name of column " + std::to_string(i + 1));
        if (in.remaining() < 1)
            return fail("packet: truncated header");
        // The type is a bare byte, not a MessagePack item, so it is read directly and the reader
        // is rebuilt one byte further on.
        const std::uint8_t type = *in.position();
        if (!knownType(type))
            return fail("packet: unknown type of column " + std::to_string(i + 1));
        in = mp::Reader(std::span(in.position() + 1, in.remaining() - 1));
        r.m_columns.push_back({std::string(reinterpret_cast<const char *>(name.data), name.len),
                               static_cast<ColumnType>(type)});
    }
    if (in.remaining() < kRowCountSize)
        return fail("packet: truncated header");
    // Read raw like the column count, right after the last column.
    const std::uint64_t rows = le64(in.position());
    const std::size_t body = in.remaining() - kRowCountSize;
    // Every cell takes at least one byte, so the claimed count is checked
    // against the data before anything trusts it.
    if (columnCount == 0 ? rows != 0 : rows > body / columnCount)
        return fail("packet: row count beyond the data");
    r.m_data = packet;
    // Offset of the first cell. Columns "A" and "B" take 3 bytes each (fixstr tag, letter, type),
    // so 8 + 6 + 8 for the row count puts the cells at 22.
    r.m_bodyOffset = packet.size() - body;
    r.m_rows = static_cast<std::size_t>(rows);
    return r;
}

// Decodes cells row by row and column by column, and passes each to the sink by its MessagePack
// kind; the declared column type is not consulted. On a bad cell it stops and reports the 1-based
// place. Rows already ended stay delivered, and cells of the unfinished row that already reached
// the sink get no endRow().
Result<void> PacketReader::read(CellSink &sink) const {
    mp::Reader in(m_data.subspan(m_bodyOffset));
    const std::size_t cols = m_columns.size();
    mp::Item item;
    for (std::size_t row = 0; row < m_rows; ++row) {
        for (std::size_t col = 0; col < cols; ++col) {
            if (mp::Status s = in.next(item); s != mp::Status::Ok)
                return cellError(row, col, mp::describe(s));
            switch (item.kind) {
            case mp::Kind::Nil:
                sink.null();
                break;
            case mp::Kind::Bool:
                sink.boolean(item.b);
                break;
            case mp::Kind::Int:
                sink.integer(item.i);
                break;
            case mp::Kind::Float:
                sink.real(item.d);
                break;
            case mp::Kind::Str:
                sink.text({reinterpret_cast<const char *>(item.data), item.len});
                break;
            case mp::Kind::Bin:
                sink.bytes({item.data, item.len});
                break;
            case mp::Kind::Array:
            case mp::Kind::Map:
                return cellError(row, col, "not a scalar");
            }
        }
        sink.endRow();
    }
    // The row count comes from the header, so bytes left here mean count and data disagree, as
    // when the count is one too few.
    if (in.remaining() != 0)
        return fail("packet: bytes after the last row");
    return {};
}

namespace {

// Decodes one cell at `p`. The tags a data packet is mostly made of are decoded here; the
// rest go through the general reader. Answers the position after the cell, or null with
// `error` set. `p` is before `end`.
inline const std::uint8_t *decodeCell(const std::uint8_t *p, const std::uint8_t *end,
                                      CellView &cell, const char *&error) {
    // Fast paths cover positive fixint, fixstr, nil, uint32 and float64. Any other tag, or a
    // fixstr whose bytes run past end, falls through to mp::Reader, which also supplies the error
    // messages.
    const std::uint8_t t = *p;
    if (t < 0x80) {
        cell.kind = CellView::Kind::Int, cell.i = t;
        return p + 1;
    }
    if ((t & 0xe0) == 0xa0) {
        // Fixstr holds its length in the low five bits: 0xa3 means three bytes follow.
        const std::uint32_t len = t & 0x1f;
        // Counts only the bytes after the tag; a short fixstr is left to the general reader so
        // that it reports the truncation.
        if (static_cast<std::size_t>(end - p - 1) >= len) {
            cell.kind = CellView::Kind::Text, cell.len = len, cell.data = p + 1;
            return p + 1 + len;
        }
    } else if (t == 0xc0) {
        cell.kind = CellView::Kind::Null;
        return p + 1;
    } else if (t == 0xce && end - p >= 5) { // ids past 65535
        std::uint32_t v;
        std::memcpy(&v, p + 1, 4);
        // MessagePack stores multi-byte numbers big-endian; the swap relies on a little-endian
        // host, as le32() does.
        cell.kind = CellView::Kind::Int, cell.i = __builtin_bswap32(v);
        return p + 5;
    } else if (t == 0xcb && end - p >= 9) {
        std::uint64_t bits;
        std::memcpy(&bits, p + 1, 8);
        bits = __builtin_bswap64(bits);
        // Copying the bits into the double reinterprets them without converting the value.
        cell.kind = CellView::Kind::Float, std::memcpy(&cell.d, &bits, 8);
        return p + 9;
    }
    // The general reader sees only [p, end), so it cannot read past the packet.
    mp::Reader in(std::span(p, end));
    mp::Item item;
    if (const mp::Status s = in.next(item); s != mp::Status::Ok) {
        error = mp::describe(s);
        return nullptr;
    }
    switch (item.kind) {
    case mp::Kind::Nil:
        cell.kind = CellView::Kind::Null;
        break;
    case mp::Kind::Bool:
        // Booleans share the integer field: true is 1, false is 0.
        cell.kind = CellView::Kind::Bool, cell.i = item.b ? 1 : 0;
        break;
    case mp::Kind::Int:
        cell.kind = CellView::Kind::Int, cell.i = item.i;
        break;
    case mp::Kind::Float:
        cell.kind = CellView::Kind::Float, cell.d = item.d;
        break;
    case mp::Kind::Str:
    case mp::Kind::Bin:
        // MessagePack lengths are 32 bits wide: the cast keeps them whole.
        cell.kind = item.kind == mp::Kind::Str ? CellView::Kind::Text : CellView::Kind::Bytes;
        cell.len = static_cast<std::uint32_t>(item.len);
        cell.data = item.data;
        break;
    case mp::Kind::Array:
    case mp::Kind::Map:
        error = "not a scalar";
        return nullptr;
    }
    // Where the general reader stopped, just after the cell.
    return in.position();
}

} // namespace

// Decodes with decodeCell into one reused vector of CellView and hands the sink whole rows,
// batchRows at a time. Text and bytes cells point into the packet, not into copies. The vector is
// overwritten by the next batch, so a sink must take what it needs before returning.
Result<void> PacketReader::readBatches(RowBatchSink &sink, std::size_t batchRows) const {
    const std::size_t cols = m_columns.size();
    // Clamped to at least one row and at most the packet's rows: 0 becomes 1, and 128 becomes 5
    // for a 5-row packet. A packet without rows gets an empty batch, and the loop never runs.
    batchRows = std::min(std::max<std::size_t>(batchRows, 1), m_rows);
    std::vector<CellView> batch(batchRows * cols);
    const std::uint8_t *p = m_data.data() + m_bodyOffset;
    const std::uint8_t *const end = m_data.data() + m_data.size();
    std::size_t row = 0;
    while (row < m_rows) {
        // The last batch may be short: 5 rows in batches of 3 give 3, then 2.
        const std::size_t n = std::min(batchRows, m_rows - row);
        CellView *cell = batch.data();
        for (std::size_t r = 0; r < n; ++r) {
            for (std::size_t col = 0; col < cols; ++col, ++cell) {
                const char *error = nullptr;
                // Reaching end before all cells are read leaves both next and error null, so the
                // message falls back to Truncated.
                const std::uint8_t *next = p < end ? decodeCell(p, end, *cell, error) : nullptr;
                if (!next) {
                    // The whole rows decoded so far still reach the sink.
                    if (r > 0)
                        sink.rows(std::span(batch.data(), r * cols), r);
                    return cellError(row + r, col,
                                     error ? error : mp::describe(mp::Status::Truncated));
                }
                p = next;
            }
        }
        sink.rows(std::span(batch.data(), n * cols), n);
        row += n;
    }
    // Every row has already reached the sink; bytes before end are still refused.
    if (p != end)
        return fail("packet: bytes after the last row");
    return {};
}

} // namespace wire
