// The storage room of TClientDataSet: the columns and their cells, reading a packet into
// them and writing them back out, and the grid's direct reads by row.

#include "data/ClientDataSetColumns.h"

#include <QDebug>

#include <algorithm>
#include <numeric>

using cdsStorage::Store;

// Stores a loaded cell whose kind is not the column's own. The cell at i must already exist:
// numbers zero, null flag clear, span unset. Numbers cross between int and double storage by
// rounding or widening, or become text in a bytes column. Text in a numeric column is parsed, and
// a failed parse leaves the cell null.
void TClientDataSet::Column::putConverted(std::size_t i, const wire::CellView &cell)
{
    using Kind = wire::CellView::Kind;
    switch (cell.kind) {
    case Kind::Null:
        // Numeric cells keep the zero the loader gave them. Only a bytes span needs a value here,
        // because the loader leaves it unset; it gets an empty arena span.
        null[i] = 1;
        if (store == Store::Bytes)
            spans[i] = {kInArena, 0};
        return;
    case Kind::Bool:
    case Kind::Int:
        if (store == Store::Int)
            ints[i] = cell.i;
        else if (store == Store::Real)
            reals[i] = double(cell.i);
        else
            setBytes(int(i), std::to_string(cell.i));
        return;
    case Kind::Float:
        if (store == Store::Int)
            ints[i] = std::llround(cell.d);
        else if (store == Store::Real)
            reals[i] = cell.d;
        else
            setBytes(int(i), cdsStorage::numberText(cell.d));
        return;
    case Kind::Text:
    case Kind::Bytes:
        break;
    }
    // A text or bytes cell in a bytes column is not copied. It is kept as an offset from
    // packetBase into the packet, which the column holds alive through its shared pointer.
    // packetBase must therefore be set before loading starts.
    if (store == Store::Bytes) {
        spans[i] = {std::uint64_t(reinterpret_cast<const char *>(cell.data) - packetBase),
                    cell.len};
        return;
    }
    // Text into a numeric column: a number that does not parse is null.
    bool ok = false;
    // fromRawData wraps the packet bytes without copying them. trimmed() then strips surrounding
    // blanks, so text like " 42 " still parses as 42.
    const QByteArray t = QByteArray::fromRawData(reinterpret_cast<const char *>(cell.data),
                                                 qsizetype(cell.len))
                             .trimmed();
    if (store == Store::Int)
        ints[i] = t.toLongLong(&ok);
    else
        reals[i] = t.toDouble(&ok);
    if (!ok)
        null[i] = 1; // the value stays 0, as the conversions answer on failure
}

namespace {

using cdsStorage::Store;

// Feeds packet cells straight into the column vectors, a batch of rows at a time and column
// by column. Each column grows by the batch first (zero, not null) and the cells are written
// through plain pointers: with push_back the byte-wide null flags would make the compiler
// reload every vector's bounds after each store.
class ColumnSink final : public wire::RowBatchSink {
public:
    // Keeps a reference to the dataset's column list. The columns must exist, one per packet
    // column and in packet order, before the first batch arrives.
    explicit ColumnSink(std::vector<std::unique_ptr<TClientDataSet::Column>> &cols) : m_cols(cols) {}
    // cells holds the batch row by row: the cell for row r and column c sits at r * n + c, so each
    // column walks it with a stride of n. Example: with 3 columns and 2 rows, column 1 reads cells
    // 1 and 4.
    void rows(std::span<const wire::CellView> cells, std::size_t rows) override
    {
        using Kind = wire::CellView::Kind;
        const std::size_t n = m_cols.size();
        const std::size_t base = m_rows;
        for (std::size_t c = 0; c < n; ++c) {
            TClientDataSet::Column &col = *m_cols[c];
            // Growing null first gives every new row a clear flag. putConverted sets the flag only
            // for null cells and failed parses.
            col.null.resize(base + rows);
            const wire::CellView *cell = cells.data() + c;
            switch (col.store) {
            case Store::Int: {
                col.ints.resize(base + rows);
                std::int64_t *out = col.ints.data() + base;
                for (std::size_t r = 0; r < rows; ++r, cell += n) {
                    // Bool takes the integer path because booleans are stored as 0 or 1 in ints.
                    if (cell->kind == Kind::Int || cell->kind == Kind::Bool)
                        out[r] = cell->i;
                    else
                        col.putConverted(base + r, *cell);
                }
                break;
            }
            case Store::Real: {
                col.reals.resize(base + rows);
                double *out = col.reals.data() + base;
                for (std::size_t r = 0; r < rows; ++r, cell += n) {
                    if (cell->kind == Kind::Float)
                        out[r] = cell->d;
                    else
                        col.putConverted(base + r, *cell);
                }
                break;
            }
            case Store::Bytes: {
                col.spans.resize(base + rows);
                TClientDataSet::Column::Span *out = col.spans.data() + base;
                // Offsets are measured from the column's packetBase, which readPacket sets to the
                // start of the buffer the reader walks.
                const char *packet = col.packetBase;
                for (std::size_t r = 0; r < rows; ++r, cell += n) {
                    if (cell->kind == Kind::Text || cell->kind == Kind::Bytes)
                        out[r] = {std::uint64_t(reinterpret_cast<const char *>(cell->data) - packet),
                                  cell->len};
                    else
                        col.putConverted(base + r, *cell);
                }
                break;
            }
            }
        }
        // m_rows counts rows across all batches. The next batch takes it as base and appends after
        // this one.
        m_rows += rows;
    }
    std::size_t rows() const { return m_rows; }

private:
    std::vector<std::unique_ptr<TClientDataSet::Column>> &m_cols;
    std::size_t m_rows = 0;
};

} // namespace

// ---- row snapshots ---------------------------------------------------------------------

std::unique_ptr<TClientDataSet::RowSnapshot>
TClientDataSet::RowSnapshot::take(const std::vector<std::unique_ptr<Column>> &columns, int storage)
{
    // Copies the cell at the given storage row from every column into parallel vectors indexed by
    // column. Slots that don't match a column's store hold 0 or an empty string, so one index
    // works across all four vectors. Bytes are copied out, since later writes move the span into
    // the arena.
    auto snap = std::make_unique<RowSnapshot>();
    snap->storage = storage;
    const auto s = std::size_t(storage);
    for (const auto &c : columns) {
        snap->null.push_back(c->null[s]);
        snap->ints.push_back(c->store == Store::Int ? c->ints[s] : 0);
        snap->reals.push_back(c->store == Store::Real ? c->reals[s] : 0);
        snap->bytes.emplace_back(c->store == Store::Bytes ? std::string(c->bytesAt(storage))
                                                          : std::string());
    }
    return snap;
}

// Assumes the same columns, in the same order, as when the snapshot was taken. Bytes go back
// through setBytes, which appends to the arena even when the text is unchanged.
void TClientDataSet::RowSnapshot::restore(std::vector<std::unique_ptr<Column>> &columns) const
{
    const auto s = std::size_t(storage);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        Column &col = *columns[c];
        if (col.store == Store::Int)
            col.ints[s] = ints[c];
        else if (col.store == Store::Real)
            col.reals[s] = reals[c];
        else
            col.setBytes(storage, bytes[c]);
        // This must come after the value write. setBytes clears the flag, so without this a text
        // cell that was null would come back as non-null.
        col.null[s] = null[c];
    }
}

// ---- cells -----------------------------------------------------------------------------

bool TClientDataSet::cellNull(int s, int c) const
{
    // s is a storage row, not a grid row. Neither index is checked here.
    return m_columns[std::size_t(c)]->null[std::size_t(s)] != 0;
}

// Reads any store as an integer. Doubles are rounded with qRound64; text is trimmed and parsed,
// and text that does not parse gives 0. The null flag is not consulted, so integerAt checks it
// first.
qint64 TClientDataSet::cellInt(int s, int c) const
{
    const Column &col = *m_columns[std::size_t(c)];
    switch (col.store) {
    case Store::Int: return col.ints[std::size_t(s)];
    case Store::Real: return qRound64(col.reals[std::size_t(s)]);
    case Store::Bytes: break;
    }
    return QByteArray::fromRawData(col.bytesAt(s).data(), qsizetype(col.bytesAt(s).size()))
        .trimmed()
        .toLongLong();
}

// Reads any store as a double. Text is trimmed and parsed, and text that does not parse gives 0.
// The null flag is not consulted.
double TClientDataSet::cellFloat(int s, int c) const
{
    const Column &col = *m_columns[std::size_t(c)];
    switch (col.store) {
    case Store::Int: return double(col.ints[std::size_t(s)]);
    case Store::Real: return col.reals[std::size_t(s)];
    case Store::Bytes: break;
    }
    return QByteArray::fromRawData(col.bytesAt(s).data(), qsizetype(col.bytesAt(s).size()))
        .trimmed()
        .toDouble();
}

// Chooses the format by field type rather than by store. A null cell gives an empty string.
QString TClientDataSet::cellText(int s, int c) const
{
    const Column &col = *m_columns[std::size_t(c)];
    if (col.null[std::size_t(s)])
        return {};
    switch (col.type) {
    case ftInteger: return QString::number(col.ints[std::size_t(s)]);
    case ftBoolean: return col.ints[std::size_t(s)] ? QStringLiteral("1") : QStringLiteral("0");
    case ftFloat:
    case ftCurrency: return FloatToStr(col.reals[std::size_t(s)]);
    case ftDate:
    // Date text of 10 characters is shown as it is. A 19-character value ending in a zero time
    // keeps only its first 10 characters; any other 19-character value is shown raw. Other lengths
    // are parsed and reformatted with DateTimeToStr, and fall back to the raw text if parsing
    // fails.
    case ftDateTime: {
        std::string_view b = col.bytesAt(s);
        if (b.size() == 10)
            return QString::fromLatin1(b.data(), qsizetype(b.size()));
        if (b.size() == 19 && b.substr(10) == " 00:00:00")
            return QString::fromLatin1(b.data(), 10);
        const QString raw = QString::fromUtf8(b.data(), qsizetype(b.size()));
        if (b.size() == 19)
            return raw;
        QDateTime dt;
        return TryStrToDateTime(raw, dt) ? DateTimeToStr(dt) : raw;
    }
    default: {
        std::string_view b = col.bytesAt(s);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    }
}

// Gives the typed value for value() and TField::Value(). Dates are rebuilt from cellText, so date
// text that doesn't parse becomes an invalid QVariant rather than a string.
QVariant TClientDataSet::cellValue(int s, int c) const
{
    const Column &col = *m_columns[std::size_t(c)];
    if (col.null[std::size_t(s)])
        return {};
    switch (col.type) {
    case ftInteger: return QVariant::fromValue<qlonglong>(col.ints[std::size_t(s)]);
    case ftBoolean: return QVariant(col.ints[std::size_t(s)] != 0);
    case ftFloat:
    case ftCurrency: return QVariant(col.reals[std::size_t(s)]);
    case ftDate: {
        QDateTime dt;
        return TryStrToDateTime(cellText(s, c), dt) ? QVariant(dt.date()) : QVariant();
    }
    case ftDateTime: {
        QDateTime dt;
        return TryStrToDateTime(cellText(s, c), dt) ? QVariant(dt) : QVariant();
    }
    case ftBlob: {
        std::string_view b = col.bytesAt(s);
        // This QByteArray constructor copies the bytes, so the variant never points into the
        // packet or the arena.
        return QByteArray(b.data(), qsizetype(b.size()));
    }
    default: return cellText(s, c);
    }
}

// Clears the value as well as setting the flag, so a reader that skips the flag sees 0 or empty
// text. A bytes cell keeps its offset and only loses its length.
void TClientDataSet::setCellNull(int s, int c)
{
    Column &col = *m_columns[std::size_t(c)];
    col.null[std::size_t(s)] = 1;
    if (col.store == Store::Int)
        col.ints[std::size_t(s)] = 0;
    else if (col.store == Store::Real)
        col.reals[std::size_t(s)] = 0;
    else
        col.spans[std::size_t(s)].len = 0;
}

void TClientDataSet::setCellInt(int s, int c, qint64 v)
{
    Column &col = *m_columns[std::size_t(c)];
    // Writes ints without checking the store. In SetValue it is reached only for ftInteger and
    // ftBoolean, whose store is Int.
    col.ints[std::size_t(s)] = v;
    col.null[std::size_t(s)] = 0;
}

void TClientDataSet::setCellFloat(int s, int c, double v)
{
    Column &col = *m_columns[std::size_t(c)];
    col.reals[std::size_t(s)] = v;
    col.null[std::size_t(s)] = 0;
}

void TClientDataSet::setCellBytes(int s, int c, std::string_view v)
{
    // Each write appends to the end of the arena. The old bytes stay there until the column is
    // cleared.
    m_columns[std::size_t(c)]->setBytes(s, v);
}

// ---- packets ---------------------------------------------------------------------------

wire::Result<void> TClientDataSet::readPacket(std::shared_ptr<wire::Bytes> buf)
{
    // The reader works over *buf, and loaded text cells become offsets into it. For that reason
    // buf is shared with every column and kept in m_packet.
    auto reader = wire::PacketReader::open(*buf);
    if (!reader)
        return reader.error();
    std::vector<TFieldDef> defs;
    defs.reserve(reader->columns().size());
    for (const auto &c : reader->columns())
        defs.push_back({QString::fromUtf8(c.name.data(), qsizetype(c.name.size())),
                        cdsStorage::fieldTypeOf(c.type)});
    // Runs before the loop below and before the sink, both of which work on m_columns as it stands
    // after this call.
    rebuildFields(defs);
    for (auto &c : m_columns) {
        // Reserving the row count up front lets the sink's resize calls grow the vectors in place.
        c->reserve(reader->rowCount());
        c->packet = buf;
        c->packetBase = reinterpret_cast<const char *>(buf->data());
    }

    ColumnSink sink(m_columns);
    auto read = reader->readBatches(sink);
    m_packet = std::move(buf);
    // On a failed read, resetContent drops the partly filled columns and the packet is released.
    // No span is left pointing into the dropped buffer.
    if (!read) {
        resetContent();
        m_packet.reset();
        return read.error();
    }
    m_storageRows = sink.rows();
    m_order.resize(m_storageRows);
    // The order starts as 0, 1, … rows-1, so grid row r is storage row r.
    std::iota(m_order.begin(), m_order.end(), 0);
    return {};
}

wire::Bytes TClientDataSet::SaveToPacket() const
{
    wire::PacketWriter w;
    std::vector<wire::Column> cols;
    for (const auto &f : m_fields)
        cols.push_back({f->FieldName().toStdString(), cdsStorage::columnTypeOf(f->DataType())});
    w.begin(std::move(cols));
    // A row being inserted but not yet posted is left out of the packet. Otherwise pending is -1,
    // which matches no storage row.
    const int pending = State() == dsInsert ? curStorage() : -1;
    for (int s : m_order) {
        if (s == pending)
            continue;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const Column &col = *m_columns[c];
            // A null cell is written as null whatever the column type.
            if (col.null[std::size_t(s)]) {
                w.null();
                continue;
            }
            switch (col.type) {
            case ftInteger: w.integer(col.ints[std::size_t(s)]); break;
            case ftBoolean: w.boolean(col.ints[std::size_t(s)] != 0); break;
            case ftFloat:
            case ftCurrency: w.real(col.reals[std::size_t(s)]); break;
            case ftBlob: {
                auto b = col.bytesAt(s);
                w.bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(b.data()),
                                                      b.size()));
                break;
            }
            // Every other type, dates included because they are stored as text, is written as
            // text.
            default: w.text(col.bytesAt(s)); break;
            }
        }
        w.endRow();
    }
    return w.finish();
}

// ---- direct access ---------------------------------------------------------------------

int TClientDataSet::storageRow(int row) const
{
    // Maps a grid row to its storage row through view(). An out-of-range row gives -1, which each
    // direct reader below treats as empty, null or 0.
    if (row < 0 || row >= int(view().size()))
        return -1;
    return view()[std::size_t(row)];
}

int TClientDataSet::rowOfStorage(int storage) const
{
    const auto &v = view();
    // This is a linear search, so each call costs time in proportion to the number of rows in the
    // view.
    auto it = std::find(v.begin(), v.end(), storage);
    return it == v.end() ? -1 : int(it - v.begin());
}

QVariant TClientDataSet::value(int row, int col) const
{
    int s = storageRow(row);
    return s < 0 ? QVariant() : cellValue(s, col);
}

QString TClientDataSet::displayText(int row, int col) const
{
    int s = storageRow(row);
    return s < 0 ? QString() : cellText(s, col);
}

bool TClientDataSet::isNull(int row, int col) const
{
    int s = storageRow(row);
    // A missing row counts as null.
    return s < 0 || cellNull(s, col);
}

qint64 TClientDataSet::integerAt(int row, int col) const
{
    int s = storageRow(row);
    // Null cells and missing rows both read as 0.
    return (s < 0 || cellNull(s, col)) ? 0 : cellInt(s, col);
}

double TClientDataSet::floatAt(int row, int col) const
{
    int s = storageRow(row);
    return (s < 0 || cellNull(s, col)) ? 0 : cellFloat(s, col);
}

namespace {

// Folds the non-null numbers of one column over grid rows: one loop per storage kind, so the
// work per cell is a flag test and a load. `rows` calls its argument with each grid row.
template <class Column, class Rows, class TextValue>
TNumberStats foldNumbers(const Column &c, const std::vector<int> &view, Rows rows,
                         TextValue textValue)
{
    TNumberStats st;
    const std::uint8_t *null = c.null.data();
    const int *storage = view.data();
    const int n = int(view.size());
    // run takes the per-store reader as an argument, so the store is switched on once per column
    // instead of once per cell.
    auto run = [&](auto valueOf) {
        // The minimum and maximum start from a fresh TNumberStats, and each counted cell can only
        // move them outward.
        double sum = 0, lo = st.Min, hi = st.Max;
        int count = 0;
        rows([&](int r) {
            // Grid rows outside the view are skipped quietly, so callers may pass rows past the
            // end.
            if (r < 0 || r >= n)
                return;
            const auto s = std::size_t(storage[r]);
            if (null[s])
                return;
            const double x = valueOf(s);
            sum += x;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            ++count;
        });
        // If every visited cell is null, the result is sum 0 and count 0, with Min and Max as in a
        // fresh TNumberStats.
        st = {sum, lo, hi, count};
    };
    switch (c.store) {
    case Store::Int: run([p = c.ints.data()](std::size_t s) { return double(p[s]); }); break;
    case Store::Real: run([p = c.reals.data()](std::size_t s) { return p[s]; }); break;
    // Text columns go through cellFloat, so text that does not parse counts as 0 instead of being
    // skipped.
    case Store::Bytes: run(textValue); break;
    }
    return st;
}

} // namespace

// Computes stats over a list of grid rows. A row listed twice is counted twice. A column out of
// range gives empty stats.
TNumberStats TClientDataSet::numberStats(int col, std::span<const int> rows) const
{
    if (col < 0 || col >= FieldCount())
        return {};
    return foldNumbers(
        *m_columns[std::size_t(col)], view(),
        [rows](auto f) {
            for (int r : rows)
                f(r);
        },
        [this, col](std::size_t s) { return cellFloat(int(s), col); });
}

TNumberStats TClientDataSet::numberStats(int col, int firstRow, int endRow) const
{
    if (col < 0 || col >= FieldCount())
        return {};
    return foldNumbers(
        *m_columns[std::size_t(col)], view(),
        [firstRow, endRow](auto f) {
            // firstRow is clamped at 0 and endRow is exclusive. Example: firstRow -5 and endRow 3
            // visit rows 0, 1 and 2. Rows past the end of the view are dropped inside foldNumbers.
            for (int r = std::max(firstRow, 0); r < endRow; ++r)
                f(r);
        },
        [this, col](std::size_t s) { return cellFloat(int(s), col); });
}
