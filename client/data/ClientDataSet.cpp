#include "data/ClientDataSet.h"

#include "data/FilterExpr.h"
#include "data/FormatSettings.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numeric>

// ---- storage ---------------------------------------------------------------------------

namespace {

enum class Store { Int, Real, Bytes };

Store storeOf(TFieldType t)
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

TFieldType fieldTypeOf(wire::ColumnType t)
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

wire::ColumnType columnTypeOf(TFieldType t)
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

std::string numberText(double v) { return FloatToStr(v).toStdString(); }

} // namespace

struct TClientDataSet::Column {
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

    explicit Column(TFieldType t) : type(t), store(storeOf(t)) {}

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
    void putConverted(std::size_t i, const wire::CellView &cell)
    {
        using Kind = wire::CellView::Kind;
        switch (cell.kind) {
        case Kind::Null:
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
                setBytes(int(i), numberText(cell.d));
            return;
        case Kind::Text:
        case Kind::Bytes:
            break;
        }
        if (store == Store::Bytes) {
            spans[i] = {std::uint64_t(reinterpret_cast<const char *>(cell.data) - packetBase),
                        cell.len};
            return;
        }
        // Text into a numeric column: a number that does not parse is null.
        bool ok = false;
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

// The cells of one row, to put back on Cancel.
struct TClientDataSet::RowSnapshot {
    int storage = -1;
    std::vector<std::uint8_t> null;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> bytes;
};

namespace {

// Feeds packet cells straight into the column vectors, a batch of rows at a time and column
// by column. Each column grows by the batch first (zero, not null) and the cells are written
// through plain pointers: with push_back the byte-wide null flags would make the compiler
// reload every vector's bounds after each store.
class ColumnSink final : public wire::RowBatchSink {
public:
    explicit ColumnSink(std::vector<std::unique_ptr<TClientDataSet::Column>> &cols) : m_cols(cols) {}
    void rows(std::span<const wire::CellView> cells, std::size_t rows) override
    {
        using Kind = wire::CellView::Kind;
        const std::size_t n = m_cols.size();
        const std::size_t base = m_rows;
        for (std::size_t c = 0; c < n; ++c) {
            TClientDataSet::Column &col = *m_cols[c];
            col.null.resize(base + rows);
            const wire::CellView *cell = cells.data() + c;
            switch (col.store) {
            case Store::Int: {
                col.ints.resize(base + rows);
                std::int64_t *out = col.ints.data() + base;
                for (std::size_t r = 0; r < rows; ++r, cell += n) {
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
        m_rows += rows;
    }
    std::size_t rows() const { return m_rows; }

private:
    std::vector<std::unique_ptr<TClientDataSet::Column>> &m_cols;
    std::size_t m_rows = 0;
};

} // namespace

// ---- TField ----------------------------------------------------------------------------

bool TField::IsNull() const
{
    int s = m_ds->curStorage();
    return s < 0 || m_ds->cellNull(s, m_index);
}

QString TField::AsString() const
{
    int s = m_ds->curStorage();
    return s < 0 ? QString() : m_ds->cellText(s, m_index);
}

qint64 TField::AsLargeInt() const
{
    int s = m_ds->curStorage();
    if (s < 0 || m_ds->cellNull(s, m_index))
        return 0;
    switch (storeOf(m_type)) {
    case Store::Int: return m_ds->cellInt(s, m_index);
    case Store::Real: return qRound64(m_ds->cellFloat(s, m_index));
    case Store::Bytes: break;
    }
    bool ok = false;
    qint64 v = m_ds->cellText(s, m_index).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

double TField::AsFloat() const
{
    int s = m_ds->curStorage();
    if (s < 0 || m_ds->cellNull(s, m_index))
        return 0;
    if (storeOf(m_type) != Store::Bytes)
        return m_ds->cellFloat(s, m_index);
    bool ok = false;
    double v = m_ds->cellText(s, m_index).trimmed().toDouble(&ok);
    return ok ? v : 0;
}

bool TField::AsBoolean() const
{
    int s = m_ds->curStorage();
    if (s < 0 || m_ds->cellNull(s, m_index))
        return false;
    if (storeOf(m_type) != Store::Bytes)
        return m_ds->cellFloat(s, m_index) != 0;
    const QString t = m_ds->cellText(s, m_index).trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

QDateTime TField::AsDateTime() const
{
    QDateTime dt;
    if (!IsNull())
        TryStrToDateTime(AsString(), dt);
    return dt;
}

QVariant TField::Value() const
{
    int s = m_ds->curStorage();
    return s < 0 ? QVariant() : m_ds->cellValue(s, m_index);
}

void TField::SetAsString(const QString &v) { SetValue(v); }
void TField::SetAsInteger(qint64 v) { SetValue(QVariant::fromValue<qlonglong>(v)); }
void TField::SetAsFloat(double v) { SetValue(v); }
void TField::SetAsBoolean(bool v) { SetValue(v); }
void TField::SetAsDateTime(const QDateTime &v) { SetValue(v); }
void TField::Clear() { SetValue(QVariant()); }

void TField::SetValue(const QVariant &v)
{
    if (!m_ds->fieldWritable(*this))
        return;
    const int s = m_ds->curStorage();
    const bool isText = v.typeId() == QMetaType::QString;
    const QString text = isText ? v.toString() : QString();
    if (!v.isValid() || v.isNull()) {
        m_ds->setCellNull(s, m_index);
    } else {
        switch (m_type) {
        case ftInteger: {
            bool ok = false;
            qint64 i = 0;
            if (isText) {
                i = text.trimmed().toLongLong(&ok);
            } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
                i = qRound64(v.toDouble());
                ok = true;
            } else {
                i = v.toLongLong(&ok);
            }
            ok ? m_ds->setCellInt(s, m_index, i) : m_ds->setCellNull(s, m_index);
            break;
        }
        case ftBoolean: {
            if (isText) {
                const QString t = text.trimmed();
                if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                    m_ds->setCellInt(s, m_index, 1);
                else if (t == QLatin1String("0")
                         || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                    m_ds->setCellInt(s, m_index, 0);
                else
                    m_ds->setCellNull(s, m_index);
            } else {
                m_ds->setCellInt(s, m_index, v.toBool() ? 1 : 0);
            }
            break;
        }
        case ftFloat:
        case ftCurrency: {
            bool ok = false;
            double d = isText ? text.trimmed().toDouble(&ok) : v.toDouble(&ok);
            ok ? m_ds->setCellFloat(s, m_index, d) : m_ds->setCellNull(s, m_index);
            break;
        }
        case ftDate:
        case ftDateTime: {
            QDateTime dt;
            bool ok = true;
            if (v.typeId() == QMetaType::QDate)
                dt = QDateTime(v.toDate(), QTime(0, 0));
            else if (v.typeId() == QMetaType::QDateTime)
                dt = v.toDateTime();
            else
                ok = TryStrToDateTime(v.toString(), dt);
            if (!ok || !dt.isValid()) {
                m_ds->setCellNull(s, m_index);
                break;
            }
            QString stored = DateToStr(dt.date());
            if (m_type == ftDateTime)
                stored += ' ' + TimeToStr(dt.time());
            m_ds->setCellBytes(s, m_index, stored.toStdString());
            break;
        }
        case ftBlob: {
            QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            m_ds->setCellBytes(s, m_index, std::string_view(b.constData(), std::size_t(b.size())));
            break;
        }
        default: {
            QString t;
            if (v.typeId() == QMetaType::QDate)
                t = DateToStr(v.toDate());
            else if (v.typeId() == QMetaType::QDateTime)
                t = DateTimeToStr(v.toDateTime());
            else if (v.typeId() == QMetaType::Double)
                t = FloatToStr(v.toDouble());
            else
                t = v.toString();
            const QByteArray u = t.toUtf8();
            m_ds->setCellBytes(s, m_index, std::string_view(u.constData(), std::size_t(u.size())));
            break;
        }
        }
    }
    m_ds->fieldChanged(*this);
}

// ---- cells -----------------------------------------------------------------------------

bool TClientDataSet::cellNull(int s, int c) const
{
    return m_columns[std::size_t(c)]->null[std::size_t(s)] != 0;
}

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
        return QByteArray(b.data(), qsizetype(b.size()));
    }
    default: return cellText(s, c);
    }
}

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
    m_columns[std::size_t(c)]->setBytes(s, v);
}

// ---- life ------------------------------------------------------------------------------

TClientDataSet::TClientDataSet(QObject *parent) : QObject(parent) {}

TClientDataSet::TClientDataSet(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::fire(const TDataSetNotifyEvent &e)
{
    if (e)
        e(this);
}

void TClientDataSet::setState(TDataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (signalsAllowed())
        emit stateChanged(int(s));
}

// Brackets a change of the whole content: views hear aboutToReset() before anything changes
// and reset() after, however the change ends. Nested brackets report once, at the outermost.
class TClientDataSet::ResetScope {
public:
    explicit ResetScope(TClientDataSet *ds) : m_ds(ds) { m_ds->beginReset(); }
    ~ResetScope() { end(); }
    ResetScope(const ResetScope &) = delete;
    ResetScope &operator=(const ResetScope &) = delete;
    void end()
    {
        if (m_open) {
            m_open = false;
            m_ds->endReset();
        }
    }

private:
    TClientDataSet *m_ds;
    bool m_open = true;
};

void TClientDataSet::beginReset()
{
    if (m_resetDepth++ > 0)
        return;
    m_resetAnnounced = signalsAllowed();
    if (m_resetAnnounced)
        emit aboutToReset();
}

void TClientDataSet::endReset()
{
    if (m_resetDepth > 0 && --m_resetDepth > 0)
        return;
    // A view that heard aboutToReset hears reset too, even if controls were disabled since.
    if (m_resetAnnounced || signalsAllowed()) {
        if (!m_resetAnnounced)
            emit aboutToReset();
        m_resetAnnounced = false;
        emit reset();
        emit currentChanged(m_cur);
    } else {
        m_pendingReset = true;
    }
}

void TClientDataSet::notifyCurrent()
{
    if (signalsAllowed())
        emit currentChanged(m_cur);
    else
        m_pendingReset = true;
}

void TClientDataSet::notifyRowChanged(int row)
{
    if (row < 0)
        return;
    if (signalsAllowed())
        emit dataChanged(row, row);
    else
        m_pendingReset = true;
}

void TClientDataSet::DisableControls() { ++m_disableCount; }

void TClientDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_pendingReset) {
        m_pendingReset = false;
        // The content has changed already; views get the pair at once.
        emit aboutToReset();
        emit reset();
        emit currentChanged(m_cur);
        emit stateChanged(int(State()));
    }
}

void TClientDataSet::resetContent()
{
    for (auto &c : m_columns)
        c->clear();
    m_storageRows = 0;
    m_order.clear();
    m_view.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_editSnapshot.reset();
}

void TClientDataSet::rebuildFields(const std::vector<TFieldDef> &defs)
{
    bool same = defs.size() == m_fields.size();
    for (std::size_t i = 0; same && i < defs.size(); ++i)
        same = m_fields[i]->FieldName() == defs[i].Name && m_fields[i]->DataType() == defs[i].DataType;
    if (same) {
        for (auto &c : m_columns)
            c->clear();
        return;
    }
    m_fields.clear();
    m_columns.clear();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        m_fields.emplace_back(new TField(this, defs[i].Name, defs[i].DataType, int(i)));
        m_columns.push_back(std::make_unique<Column>(defs[i].DataType));
    }
}

wire::Result<void> TClientDataSet::LoadFromPacket(std::span<const std::uint8_t> packet)
{
    ResetScope scope(this);
    resetContent(); // lets go of the previous packet, so its buffer can take the new one
    // The text cells stay views into the packet, so the dataset keeps its own copy. The
    // previous packet's buffer is reused when no copy of this dataset still shares it: it
    // has its pages already.
    std::shared_ptr<wire::Bytes> buf = std::move(m_packet);
    if (buf && buf.use_count() == 1)
        buf->assign(packet.begin(), packet.end());
    else
        buf = std::make_shared<wire::Bytes>(packet.begin(), packet.end());
    return loadOwned(std::move(buf));
}

wire::Result<void> TClientDataSet::LoadFromPacket(wire::Bytes &&packet)
{
    ResetScope scope(this);
    resetContent();
    m_packet.reset();
    return loadOwned(std::make_shared<wire::Bytes>(std::move(packet)));
}

wire::Result<void> TClientDataSet::loadOwned(std::shared_ptr<wire::Bytes> buf)
{
    ResetScope scope(this);
    auto reader = wire::PacketReader::open(*buf);
    if (!reader) {
        Close();
        return reader.error();
    }
    std::vector<TFieldDef> defs;
    defs.reserve(reader->columns().size());
    for (const auto &c : reader->columns())
        defs.push_back({QString::fromUtf8(c.name.data(), qsizetype(c.name.size())), fieldTypeOf(c.type)});
    rebuildFields(defs);
    for (auto &c : m_columns) {
        c->reserve(reader->rowCount());
        c->packet = buf;
        c->packetBase = reinterpret_cast<const char *>(buf->data());
    }

    ColumnSink sink(m_columns);
    auto read = reader->readBatches(sink);
    m_packet = std::move(buf);
    if (!read) {
        resetContent();
        m_packet.reset();
        m_state = dsInactive;
        scope.end();
        setState(dsInactive);
        return read.error();
    }
    m_storageRows = sink.rows();
    m_order.resize(m_storageRows);
    std::iota(m_order.begin(), m_order.end(), 0);
    m_state = dsBrowse;
    applyFilter(false);
    m_cur = view().empty() ? -1 : 0;
    m_bof = true;
    m_eof = view().empty();
    scope.end();
    if (signalsAllowed())
        emit stateChanged(int(m_state));
    if (!view().empty())
        fire(AfterScroll);
    return {};
}

wire::Bytes TClientDataSet::SaveToPacket() const
{
    wire::PacketWriter w;
    std::vector<wire::Column> cols;
    for (const auto &f : m_fields)
        cols.push_back({f->FieldName().toStdString(), columnTypeOf(f->DataType())});
    w.begin(std::move(cols));
    const int pending = State() == dsInsert ? curStorage() : -1;
    for (int s : m_order) {
        if (s == pending)
            continue;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const Column &col = *m_columns[c];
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
            default: w.text(col.bytesAt(s)); break;
            }
        }
        w.endRow();
    }
    return w.finish();
}

void TClientDataSet::CreateDataSet(const std::vector<TFieldDef> &defs)
{
    ResetScope scope(this);
    resetContent();
    m_packet.reset();
    m_fields.clear();
    m_columns.clear();
    rebuildFields(defs);
    m_state = dsInactive;
    Open();
}

void TClientDataSet::CopyFrom(const TClientDataSet &other)
{
    if (&other == this)
        return;
    ResetScope scope(this);
    resetContent();
    m_packet.reset(); // the copied cells share the other's packet through the columns
    std::vector<TFieldDef> defs;
    for (const auto &f : other.m_fields)
        defs.push_back({f->FieldName(), f->DataType()});
    rebuildFields(defs);
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        *m_columns[c] = *other.m_columns[c];
    m_storageRows = other.m_storageRows;
    m_order = other.m_order;
    // The other's unposted changes are not part of its data.
    const TDataSetState os = other.State();
    if (os == dsInsert) {
        const int s = other.curStorage();
        m_order.erase(std::remove(m_order.begin(), m_order.end(), s), m_order.end());
    } else if (os == dsEdit && other.m_editSnapshot) {
        const RowSnapshot &snap = *other.m_editSnapshot;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            Column &col = *m_columns[c];
            const auto s = std::size_t(snap.storage);
            col.null[s] = snap.null[c];
            if (col.store == Store::Int)
                col.ints[s] = snap.ints[c];
            else if (col.store == Store::Real)
                col.reals[s] = snap.reals[c];
            else
                col.setBytes(snap.storage, snap.bytes[c]);
            col.null[s] = snap.null[c];
        }
    }
    m_state = m_fields.empty() ? dsInactive : dsBrowse;
    if (m_state == dsBrowse)
        applyFilter(false);
    m_cur = view().empty() ? -1 : 0;
    m_bof = true;
    m_eof = view().empty();
    scope.end();
    if (signalsAllowed())
        emit stateChanged(int(m_state));
}

void TClientDataSet::EmptyDataSet()
{
    if (!Active())
        return;
    ResetScope scope(this);
    resetContent();
    m_packet.reset();
    setState(dsBrowse);
}

void TClientDataSet::Open()
{
    if (Active())
        return;
    if (m_fields.empty()) {
        qWarning("TClientDataSet %s: Open without columns", qPrintable(objectName()));
        return;
    }
    ResetScope scope(this);
    resetContent();
    m_state = dsBrowse;
    applyFilter(false);
    scope.end();
    if (signalsAllowed())
        emit stateChanged(int(m_state));
}

void TClientDataSet::Close()
{
    if (!Active())
        return;
    ResetScope scope(this);
    resetContent();
    m_packet.reset();
    m_filterActive = false;
    setState(dsInactive);
}

// ---- fields ----------------------------------------------------------------------------

std::vector<TField *> TClientDataSet::FieldList() const
{
    std::vector<TField *> out;
    for (const auto &f : m_fields)
        out.push_back(f.get());
    return out;
}

QStringList TClientDataSet::FieldNames() const
{
    QStringList out;
    for (const auto &f : m_fields)
        out << f->FieldName();
    return out;
}

int TClientDataSet::FieldIndex(const QString &name) const
{
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TField *TClientDataSet::FindField(const QString &name) const
{
    int i = FieldIndex(name);
    return i < 0 ? nullptr : m_fields[std::size_t(i)].get();
}

TField *TClientDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    const QString msg = QStringLiteral("%1: field '%2' not found").arg(objectName(), name);
    qCritical("%s", qPrintable(msg));
    throw EDatabaseError(msg.toStdString());
}

bool TClientDataSet::fieldWritable(const TField &f) const
{
    if ((m_state == dsEdit || m_state == dsInsert) && m_cur >= 0)
        return true;
    qWarning("TClientDataSet %s: %s set while the dataset is not in insert or edit state",
             qPrintable(objectName()), qPrintable(f.FieldName()));
    return false;
}

void TClientDataSet::fieldChanged(const TField &)
{
    m_modified = true;
    notifyRowChanged(m_cur);
}

// ---- cursor ----------------------------------------------------------------------------

int TClientDataSet::curStorage() const
{
    if (m_state == dsFilter)
        return m_filterStorage;
    if (m_cur < 0 || m_cur >= int(view().size()))
        return -1;
    return view()[std::size_t(m_cur)];
}

void TClientDataSet::setCursor(int row)
{
    m_cur = row;
    notifyCurrent();
}

void TClientDataSet::checkBrowseMode()
{
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TClientDataSet::First()
{
    if (!Active())
        return;
    checkBrowseMode();
    fire(BeforeScroll);
    setCursor(view().empty() ? -1 : 0);
    m_bof = true;
    m_eof = view().empty();
    fire(AfterScroll);
}

void TClientDataSet::Last()
{
    if (!Active())
        return;
    checkBrowseMode();
    fire(BeforeScroll);
    setCursor(int(view().size()) - 1);
    m_eof = true;
    m_bof = view().empty();
    fire(AfterScroll);
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }

int TClientDataSet::MoveBy(int distance)
{
    if (!Active() || distance == 0)
        return 0;
    checkBrowseMode();
    fire(BeforeScroll);
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    const int n = int(view().size());
    int target = m_cur + distance;
    m_bof = m_eof = false;
    if (target >= n) {
        target = n - 1;
        m_eof = true;
    } else if (target < 0) {
        target = 0;
        m_bof = true;
    }
    const int moved = target - m_cur;
    if (moved != 0)
        setCursor(target);
    fire(AfterScroll);
    return moved;
}

void TClientDataSet::moveTo(int row, bool alwaysScrollEvents)
{
    checkBrowseMode();
    if (!alwaysScrollEvents && row == m_cur)
        return;
    fire(BeforeScroll);
    setCursor(row);
    m_bof = m_eof = false;
    fire(AfterScroll);
}

void TClientDataSet::SetRecNo(int recNo)
{
    if (!Active() || recNo < 1 || recNo > RecordCount())
        return;
    moveTo(recNo - 1, false);
}

int TClientDataSet::Bookmark() const
{
    return (m_state == dsFilter || m_cur < 0) ? -1 : view()[std::size_t(m_cur)];
}

bool TClientDataSet::GotoBookmark(int storage)
{
    int row = rowOfStorage(storage);
    if (row < 0)
        return false;
    moveTo(row, true);
    return true;
}

// ---- locate ----------------------------------------------------------------------------

int TClientDataSet::locateRow(const QString &keyFields, const QVariant &keyValues,
                              TLocateOptions options) const
{
    const QStringList names = keyFields.split(';', Qt::SkipEmptyParts);
    std::vector<int> cols;
    for (const QString &n : names)
        cols.push_back(FieldByName(n.trimmed())->Index());
    QVariantList values;
    if (cols.size() == 1)
        values << keyValues;
    else
        values = keyValues.toList();
    if (cols.empty() || std::size_t(values.size()) != cols.size())
        return -1;

    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;
    struct Key {
        int col;
        bool null;
        bool numeric;
        double number;
        QString text;
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const QVariant &v = values[qsizetype(i)];
        Key k{cols[i], !v.isValid() || v.isNull(), false, 0, {}};
        if (!k.null) {
            const TFieldType t = m_fields[std::size_t(k.col)]->DataType();
            if (storeOf(t) != Store::Bytes && !partial) {
                bool ok = false;
                k.number = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0)
                                                         : v.toString().trimmed().toDouble(&ok);
                k.numeric = ok || v.typeId() == QMetaType::Bool;
            }
            if (v.typeId() == QMetaType::QDate)
                k.text = DateToStr(v.toDate());
            else if (v.typeId() == QMetaType::QDateTime)
                k.text = DateTimeToStr(v.toDateTime());
            else if (v.typeId() == QMetaType::Double)
                k.text = FloatToStr(v.toDouble());
            else
                k.text = v.toString();
        }
        keys.push_back(std::move(k));
    }
    const auto &rows = view();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int s = rows[r];
        bool all = true;
        for (const Key &k : keys) {
            const bool null = cellNull(s, k.col);
            if (k.null) {
                all = null;
            } else if (null) {
                all = false;
            } else if (k.numeric) {
                all = cellFloat(s, k.col) == k.number;
            } else {
                const QString t = cellText(s, k.col);
                const auto cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                all = partial ? t.startsWith(k.text, cs) : t.compare(k.text, cs) == 0;
            }
            if (!all)
                break;
        }
        if (all)
            return int(r);
    }
    return -1;
}

bool TClientDataSet::Locate(const QString &keyFields, const QVariant &keyValues,
                            TLocateOptions options)
{
    if (!Active())
        return false;
    checkBrowseMode();
    int row = locateRow(keyFields, keyValues, options);
    if (row < 0)
        return false;
    moveTo(row, true);
    return true;
}

QVariant TClientDataSet::Lookup(const QString &keyFields, const QVariant &keyValues,
                                const QString &resultField) const
{
    if (!Active())
        return {};
    int row = locateRow(keyFields, keyValues, 0);
    if (row < 0)
        return {};
    return cellValue(view()[std::size_t(row)], FieldByName(resultField)->Index());
}

// ---- editing ---------------------------------------------------------------------------

int TClientDataSet::newStorageRow()
{
    for (auto &c : m_columns)
        c->pushNull();
    return int(m_storageRows++);
}

void TClientDataSet::Append()
{
    insertRow(true);
}

void TClientDataSet::Insert()
{
    insertRow(false);
}

void TClientDataSet::insertRow(bool atEnd)
{
    if (!Active())
        return;
    checkBrowseMode();
    fire(BeforeInsert);
    fire(BeforeScroll);
    const int prev = m_cur;
    const bool prevBof = m_bof, prevEof = m_eof;
    // Appended at the end, else before the current row (first when there is none).
    const int row = atEnd ? int(view().size()) : std::max(m_cur, 0);
    if (signalsAllowed())
        emit rowsAboutToBeInserted(row, row);
    else
        m_pendingReset = true;
    const int s = newStorageRow();
    if (atEnd || m_cur < 0) {
        m_order.push_back(s);
    } else {
        const int before = view()[std::size_t(m_cur)];
        m_order.insert(std::find(m_order.begin(), m_order.end(), before), s);
    }
    if (m_filterActive)
        m_view.insert(m_view.begin() + row, s);
    if (signalsAllowed())
        emit rowsInserted(row, row);
    // On Insert the old current row moved down by one.
    m_insertPrevCur = atEnd || prev < 0 ? prev : prev + 1;
    m_bof = false;
    m_eof = atEnd;
    setCursor(row);
    setState(dsInsert);
    try {
        fire(OnNewRecord);
    } catch (...) {
        // Undo the new row so the dataset is as it was before.
        if (signalsAllowed())
            emit rowsAboutToBeRemoved(row, row);
        m_order.erase(std::find(m_order.begin(), m_order.end(), s));
        if (m_filterActive)
            m_view.erase(m_view.begin() + row);
        if (signalsAllowed())
            emit rowsRemoved(row, row);
        m_modified = false;
        m_bof = prevBof;
        m_eof = prevEof;
        setState(dsBrowse);
        setCursor(prev);
        throw;
    }
    m_modified = false;
    fire(AfterInsert);
    fire(AfterScroll);
}

void TClientDataSet::Edit()
{
    if (!Active() || m_state == dsEdit || m_state == dsInsert)
        return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    auto snap = std::make_unique<RowSnapshot>();
    snap->storage = curStorage();
    const auto s = std::size_t(snap->storage);
    for (const auto &c : m_columns) {
        snap->null.push_back(c->null[s]);
        snap->ints.push_back(c->store == Store::Int ? c->ints[s] : 0);
        snap->reals.push_back(c->store == Store::Real ? c->reals[s] : 0);
        snap->bytes.emplace_back(c->store == Store::Bytes ? std::string(c->bytesAt(int(s))) : std::string());
    }
    m_editSnapshot = std::move(snap);
    m_modified = false;
    setState(dsEdit);
    fire(AfterEdit);
}

void TClientDataSet::Post()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforePost);
    // The handler may have cancelled the change itself and let the post go on.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    m_editSnapshot.reset();
    m_modified = false;
    const int row = m_cur;
    setState(dsBrowse);
    notifyRowChanged(row);
    if (m_filterActive && row >= 0 && !passesFilter(m_view[std::size_t(row)])) {
        // The posted row no longer passes the filter: it leaves the view.
        if (signalsAllowed())
            emit rowsAboutToBeRemoved(row, row);
        else
            m_pendingReset = true;
        m_view.erase(m_view.begin() + row);
        if (signalsAllowed())
            emit rowsRemoved(row, row);
        const int n = int(m_view.size());
        setCursor(n == 0 ? -1 : std::min(row, n - 1));
        m_bof = m_eof = n == 0;
    }
    fire(AfterPost);
}

void TClientDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    fire(BeforeCancel);
    if (m_state == dsInsert) {
        const int row = m_cur;
        const int s = curStorage();
        if (signalsAllowed())
            emit rowsAboutToBeRemoved(row, row);
        else
            m_pendingReset = true;
        m_order.erase(std::find(m_order.begin(), m_order.end(), s));
        if (m_filterActive)
            m_view.erase(m_view.begin() + row);
        if (signalsAllowed())
            emit rowsRemoved(row, row);
        const int n = int(view().size());
        int back = m_insertPrevCur;
        if (back >= n)
            back = n - 1;
        m_modified = false;
        setState(dsBrowse);
        setCursor(n == 0 ? -1 : std::max(back, 0));
        m_bof = n == 0 || m_cur == 0;
        m_eof = n == 0;
    } else {
        if (m_editSnapshot) {
            const RowSnapshot &snap = *m_editSnapshot;
            const auto s = std::size_t(snap.storage);
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                Column &col = *m_columns[c];
                if (col.store == Store::Int)
                    col.ints[s] = snap.ints[c];
                else if (col.store == Store::Real)
                    col.reals[s] = snap.reals[c];
                else
                    col.setBytes(snap.storage, snap.bytes[c]);
                col.null[s] = snap.null[c];
            }
        }
        m_editSnapshot.reset();
        m_modified = false;
        setState(dsBrowse);
        notifyRowChanged(m_cur);
    }
    fire(AfterCancel);
}

void TClientDataSet::Delete()
{
    if (!Active())
        return;
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (IsEmpty()) {
        qWarning("TClientDataSet %s: Delete on an empty dataset", qPrintable(objectName()));
        return;
    }
    fire(BeforeDelete);
    fire(BeforeScroll);
    // A before-delete handler may have moved or cancelled; delete what is current now.
    if (IsEmpty())
        return;
    const int row = m_cur;
    const int s = curStorage();
    if (signalsAllowed())
        emit rowsAboutToBeRemoved(row, row);
    else
        m_pendingReset = true;
    m_order.erase(std::find(m_order.begin(), m_order.end(), s));
    if (m_filterActive)
        m_view.erase(m_view.begin() + row);
    if (signalsAllowed())
        emit rowsRemoved(row, row);
    m_editSnapshot.reset();
    m_modified = false;
    const int n = int(view().size());
    setState(dsBrowse);
    setCursor(n == 0 ? -1 : std::min(row, n - 1));
    m_bof = n == 0;
    m_eof = n == 0;
    fire(AfterDelete);
    fire(AfterScroll);
}

// ---- filter ----------------------------------------------------------------------------

bool TClientDataSet::passesFilter(int storage)
{
    struct Restore {
        TClientDataSet *ds;
        TDataSetState state;
        ~Restore()
        {
            ds->m_state = state;
            ds->m_filterStorage = -1;
        }
    } restore{this, m_state};
    m_savedState = m_state;
    m_state = dsFilter;
    m_filterStorage = storage;
    if (!m_filterText.trimmed().isEmpty()) {
        if (!m_filterExpr)
            return false; // a filter text that does not parse shows nothing
        if (!m_filterExpr->eval(*this, storage, m_filterOptions & foCaseInsensitive))
            return false;
    }
    if (OnFilterRecord) {
        bool accept = true;
        OnFilterRecord(this, accept);
        return accept;
    }
    return true;
}

void TClientDataSet::applyFilter(bool keepCurrent)
{
    const int curS = keepCurrent ? curStorage() : -1;
    const bool on = m_filtered && (!m_filterText.trimmed().isEmpty() || OnFilterRecord);
    if (!on || m_state == dsInactive) {
        m_filterActive = false;
        m_view.clear();
    } else {
        std::vector<int> v;
        v.reserve(m_order.size());
        for (int s : m_order)
            if (passesFilter(s))
                v.push_back(s);
        m_view = std::move(v);
        m_filterActive = true;
    }
    int row = curS >= 0 ? rowOfStorage(curS) : -1;
    m_cur = row >= 0 ? row : (view().empty() ? -1 : 0);
}

void TClientDataSet::SetFilter(const QString &text)
{
    if (text == m_filterText && (m_filterExpr || text.trimmed().isEmpty()))
        return;
    m_filterText = text;
    m_filterExpr.reset();
    if (!text.trimmed().isEmpty()) {
        QString error;
        m_filterExpr = FilterExpr::parse(text, error);
        if (!m_filterExpr)
            qWarning("TClientDataSet %s: filter \"%s\": %s", qPrintable(objectName()),
                     qPrintable(text), qPrintable(error));
    }
    if (m_filtered)
        Refilter();
}

void TClientDataSet::SetFiltered(bool on)
{
    if (on == m_filtered)
        return;
    m_filtered = on;
    Refilter();
}

void TClientDataSet::SetFilterOptions(TFilterOptions options)
{
    if (options == m_filterOptions)
        return;
    m_filterOptions = options;
    if (m_filtered)
        Refilter();
}

void TClientDataSet::Refilter()
{
    if (!Active())
        return;
    checkBrowseMode();
    {
        ResetScope scope(this);
        applyFilter(false);
        m_bof = true;
        m_eof = view().empty();
    }
    First();
}

// ---- direct access ---------------------------------------------------------------------

int TClientDataSet::storageRow(int row) const
{
    if (row < 0 || row >= int(view().size()))
        return -1;
    return view()[std::size_t(row)];
}

int TClientDataSet::rowOfStorage(int storage) const
{
    const auto &v = view();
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
    return s < 0 || cellNull(s, col);
}

qint64 TClientDataSet::integerAt(int row, int col) const
{
    int s = storageRow(row);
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
    auto run = [&](auto valueOf) {
        double sum = 0, lo = st.Min, hi = st.Max;
        int count = 0;
        rows([&](int r) {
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
        st = {sum, lo, hi, count};
    };
    switch (c.store) {
    case Store::Int: run([p = c.ints.data()](std::size_t s) { return double(p[s]); }); break;
    case Store::Real: run([p = c.reals.data()](std::size_t s) { return p[s]; }); break;
    case Store::Bytes: run(textValue); break;
    }
    return st;
}

} // namespace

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
            for (int r = std::max(firstRow, 0); r < endRow; ++r)
                f(r);
        },
        [this, col](std::size_t s) { return cellFloat(int(s), col); });
}
