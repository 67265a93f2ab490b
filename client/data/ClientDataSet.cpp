// The state machine of TClientDataSet: opening and loading, the cursor, the browse / insert
// / edit states with their events, Locate and the filter. The cells themselves live in
// ClientDataSetColumns.cpp, the field conversions in ClientDataSetField.cpp.

#include "data/ClientDataSetColumns.h"

#include "data/FilterExpr.h"

#include <QDebug>

#include <algorithm>

using cdsStorage::Store;
using cdsStorage::storeOf;

// ---- life ------------------------------------------------------------------------------

TClientDataSet::TClientDataSet(QObject *parent) : QObject(parent) {}

TClientDataSet::TClientDataSet(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

TClientDataSet::~TClientDataSet() = default;

// An unset handler is skipped, so every event is optional.
void TClientDataSet::fire(const TDataSetNotifyEvent &e)
{
    if (e)
        e(this);
}

// Nothing is emitted when the state is unchanged or while signals are not allowed.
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
    // Opening the scope enters beginReset and the destructor closes it, so an exception thrown
    // mid-change still pairs aboutToReset with reset.
    explicit ResetScope(TClientDataSet *ds) : m_ds(ds) { m_ds->beginReset(); }
    ~ResetScope() { end(); }
    ResetScope(const ResetScope &) = delete;
    ResetScope &operator=(const ResetScope &) = delete;
    // May be called early, as openOnFirstRow does, so views see the new content before the state
    // and scroll events. The destructor's later call then does nothing.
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

// Only the outermost bracket records whether aboutToReset went out; inner ones just count depth.
void TClientDataSet::beginReset()
{
    if (m_resetDepth++ > 0)
        return;
    m_resetAnnounced = signalsAllowed();
    if (m_resetAnnounced)
        emit aboutToReset();
}

// The pair is completed at the outermost end. When nothing was announced and signals are still
// held back, the reset is left pending for EnableControls.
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

// While signals are held back, a cursor move is not queued on its own but folded into a pending
// full reset.
void TClientDataSet::notifyCurrent()
{
    if (signalsAllowed())
        emit currentChanged(m_cur);
    else
        m_pendingReset = true;
}

// Same fallback as notifyCurrent. Row -1 means there is no current row and reports nothing.
void TClientDataSet::notifyRowChanged(int row)
{
    if (row < 0)
        return;
    if (signalsAllowed())
        emit dataChanged(row, row);
    else
        m_pendingReset = true;
}

// Calls nest, and each must be matched by an EnableControls.
void TClientDataSet::DisableControls() { ++m_disableCount; }

void TClientDataSet::EnableControls()
{
    // An EnableControls without a matching DisableControls is ignored.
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

// Drops every row but keeps the fields and their columns. The cursor ends at -1 with both BOF and
// EOF set, and any edit snapshot goes.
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

// When the new definitions match the old ones in name, type and order, the TField objects are
// kept, so pointers got from FieldByName stay valid across a reload. Otherwise every field and
// column is made anew.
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
    // A use_count of 1 means only this dataset held the buffer, so it can be overwritten in place.
    // A buffer still shared with a copy is left to that copy.
    if (buf && buf.use_count() == 1)
        buf->assign(packet.begin(), packet.end());
    else
        buf = std::make_shared<wire::Bytes>(packet.begin(), packet.end());
    return loadOwned(std::move(buf));
}

// Takes the caller's bytes by move, so the packet is not copied.
wire::Result<void> TClientDataSet::LoadFromPacket(wire::Bytes &&packet)
{
    ResetScope scope(this);
    resetContent();
    m_packet.reset();
    return loadOwned(std::make_shared<wire::Bytes>(std::move(packet)));
}

// Nested inside the caller's scope, so only the outermost bracket reports. A packet that fails to
// read closes the dataset and hands the error back.
wire::Result<void> TClientDataSet::loadOwned(std::shared_ptr<wire::Bytes> buf)
{
    ResetScope scope(this);
    if (auto read = readPacket(std::move(buf)); !read) {
        Close();
        return read;
    }
    openOnFirstRow(scope);
    return {};
}

// Clearing the fields first makes rebuildFields create fresh TField objects even for matching
// definitions. Forcing dsInactive lets Open run, and with no definitions Open warns and the
// dataset stays inactive.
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

// Copying onto itself does nothing. Otherwise the other's columns and row order are copied and its
// unposted insert or edit is undone in the copy. The filter applied afterwards is this dataset's
// own.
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
        // The inserted row stays in the copied columns but leaves the order, so it is never shown.
        const int s = other.curStorage();
        m_order.erase(std::remove(m_order.begin(), m_order.end(), s), m_order.end());
    } else if (os == dsEdit && other.m_editSnapshot) {
        // The snapshot holds the edited row as it was before Edit, so restoring it into the copy's
        // columns gives back the posted values.
        other.m_editSnapshot->restore(m_columns);
    }
    if (m_fields.empty()) {
        Close();
        return;
    }
    openOnFirstRow(scope);
}

// Rows go, fields stay, and the dataset is left open in browse state. No AfterScroll fires, since
// there is no row.
void TClientDataSet::EmptyDataSet()
{
    if (!Active())
        return;
    ResetScope scope(this);
    resetContent();
    m_packet.reset();
    setState(dsBrowse);
}

// Does nothing when already open. Without fields it warns and stays inactive.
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
    openOnFirstRow(scope);
}

// The one ending of opening, loading and copying: browse state on the first row that passes
// the filter, the views told, then AfterScroll when there is a row (as the framework's open
// does).
void TClientDataSet::openOnFirstRow(ResetScope &scope)
{
    // Set directly rather than through setState, so the stateChanged below is emitted even when
    // the state was already browse.
    m_state = dsBrowse;
    // Puts the cursor on the first visible row, or on -1 when no row passes.
    applyFilter(false);
    m_bof = true;
    m_eof = view().empty();
    scope.end();
    if (signalsAllowed())
        emit stateChanged(int(m_state));
    if (!view().empty())
        fire(AfterScroll);
}

// Only the active filter view is dropped. The filter text, options and Filtered flag stay, so the
// next open filters again.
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

// Names match without regard to case. The first match wins, and -1 means none.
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

// Unlike FindField, a missing name is logged and thrown as EDatabaseError.
TField *TClientDataSet::FieldByName(const QString &name) const
{
    if (TField *f = FindField(name))
        return f;
    const QString msg = QStringLiteral("%1: field '%2' not found").arg(objectName(), name);
    qCritical("%s", qPrintable(msg));
    throw EDatabaseError(msg.toStdString());
}

// Writes are only allowed in edit or insert state with a current row. Any other write is logged
// and refused.
bool TClientDataSet::fieldWritable(const TField &f) const
{
    if ((m_state == dsEdit || m_state == dsInsert) && m_cur >= 0)
        return true;
    qWarning("TClientDataSet %s: %s set while the dataset is not in insert or edit state",
             qPrintable(objectName()), qPrintable(f.FieldName()));
    return false;
}

// Marking the row modified makes checkBrowseMode post rather than cancel when the cursor later
// moves.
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

// Moves without firing scroll events; the callers fire them.
void TClientDataSet::setCursor(int row)
{
    m_cur = row;
    notifyCurrent();
}

// A changed row is posted and an unchanged one cancelled, so leaving a new row that was never
// touched drops it. An exception from Post propagates before the caller fires BeforeScroll.
void TClientDataSet::checkBrowseMode()
{
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

// Scroll events fire even when the cursor is already on the first row.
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
    // On an empty view this is -1, with BOF and EOF both set.
    setCursor(int(view().size()) - 1);
    m_eof = true;
    m_bof = view().empty();
    fire(AfterScroll);
}

void TClientDataSet::Next() { MoveBy(1); }
void TClientDataSet::Prior() { MoveBy(-1); }

// BeforeScroll fires before the BOF/EOF test, so a move past an end fires BeforeScroll without
// AfterScroll. Example: with 5 rows and the cursor on 3, MoveBy(4) gives target 7, which is
// clamped to 4 with EOF set, and returns 1.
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

// Pending edits are settled even when the row stays the same. With alwaysScrollEvents set, the
// scroll events run again on that row.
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

// recNo counts from 1. Values outside 1..RecordCount are ignored.
void TClientDataSet::SetRecNo(int recNo)
{
    if (!Active() || recNo < 1 || recNo > RecordCount())
        return;
    moveTo(recNo - 1, false);
}

// Returns a storage index, not a visible row number, so it still names the same record after
// inserts, deletes or refiltering. It is -1 with no row or during filtering.
int TClientDataSet::Bookmark() const
{
    return (m_state == dsFilter || m_cur < 0) ? -1 : view()[std::size_t(m_cur)];
}

// Returns false when rowOfStorage finds no visible row for the record, for example after it was
// filtered out or deleted.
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
        // An invalid or null key matches only null cells.
        Key k{cols[i], !v.isValid() || v.isNull(), false, 0, {}};
        if (!k.null) {
            const TFieldType t = m_fields[std::size_t(k.col)]->DataType();
            // Numeric comparison is used only for columns not stored as bytes and for exact keys.
            // The value must also be a bool or parse as a number after trimming, so " 12 " matches
            // a cell holding 12.0.
            if (storeOf(t) != Store::Bytes && !partial) {
                bool ok = false;
                k.number = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1 : 0)
                                                         : v.toString().trimmed().toDouble(&ok);
                k.numeric = ok || v.typeId() == QMetaType::Bool;
            }
            // Other keys compare as text. Dates, date-times and doubles are first formatted with
            // DateToStr, DateTimeToStr and FloatToStr.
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
                // A partial key only has to match the start of the cell text.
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

// A pending edit is settled before the search, so the search runs on posted data. A match fires
// scroll events even when it is the current row.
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

// Searches exactly and case-sensitively without moving the cursor or settling edits. An invalid
// QVariant means the dataset is inactive or nothing matched.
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

// FromDataSet also takes the storage row out of the order, while FromViewOnly only hides it from
// the filtered view. The storage cells stay either way.
void TClientDataSet::removeRow(int row, int storage, RowRemoval how)
{
    if (signalsAllowed())
        emit rowsAboutToBeRemoved(row, row);
    else
        m_pendingReset = true;
    if (how == RowRemoval::FromDataSet)
        m_order.erase(std::find(m_order.begin(), m_order.end(), storage));
    if (m_filterActive)
        m_view.erase(m_view.begin() + row);
    if (signalsAllowed())
        emit rowsRemoved(row, row);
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
    // Pending edits are settled and BeforeInsert and BeforeScroll run before anything changes, so
    // a throw there leaves the dataset untouched.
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
    // The new storage row goes into the order just before the current record, so the unfiltered
    // and filtered orders agree.
    if (atEnd || m_cur < 0) {
        m_order.push_back(s);
    } else {
        const int before = view()[std::size_t(m_cur)];
        m_order.insert(std::find(m_order.begin(), m_order.end(), before), s);
    }
    // The new row is shown even if it would not pass the filter; the filter is checked again at
    // Post.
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
        removeRow(row, s, RowRemoval::FromDataSet);
        m_modified = false;
        m_bof = prevBof;
        m_eof = prevEof;
        setState(dsBrowse);
        setCursor(prev);
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so an otherwise untouched new row is
    // cancelled, not posted, when the cursor moves.
    m_modified = false;
    fire(AfterInsert);
    fire(AfterScroll);
}

// On an empty dataset Edit turns into Insert. The snapshot of the current row lets Cancel and
// CopyFrom restore it.
void TClientDataSet::Edit()
{
    if (!Active() || m_state == dsEdit || m_state == dsInsert)
        return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    m_editSnapshot = RowSnapshot::take(m_columns, curStorage());
    m_modified = false;
    setState(dsEdit);
    fire(AfterEdit);
}

void TClientDataSet::Post()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // If BeforePost throws, nothing below runs, so the dataset stays in insert or edit state with
    // the row as typed.
    fire(BeforePost);
    // The handler may have cancelled the change itself and let the post go on.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    m_editSnapshot.reset();
    m_modified = false;
    const int row = m_cur;
    setState(dsBrowse);
    notifyRowChanged(row);
    // Example: with a filter on, posting row 2 of 3 when it no longer passes leaves 2 visible rows
    // and puts the cursor on row 1.
    if (m_filterActive && row >= 0 && !passesFilter(m_view[std::size_t(row)])) {
        // The posted row no longer passes the filter: it leaves the view.
        removeRow(row, m_view[std::size_t(row)], RowRemoval::FromViewOnly);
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
    // The inserted row is removed from the data and the cursor returns to m_insertPrevCur, clamped
    // to the last row. With no rows left it is -1.
    if (m_state == dsInsert) {
        const int row = m_cur;
        const int s = curStorage();
        removeRow(row, s, RowRemoval::FromDataSet);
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
        // The snapshot puts back the values held before Edit.
        if (m_editSnapshot)
            m_editSnapshot->restore(m_columns);
        m_editSnapshot.reset();
        m_modified = false;
        setState(dsBrowse);
        notifyRowChanged(m_cur);
    }
    fire(AfterCancel);
}

// On a new row Delete means Cancel. On an empty dataset it only logs a warning.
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
    removeRow(row, s, RowRemoval::FromDataSet);
    m_editSnapshot.reset();
    m_modified = false;
    const int n = int(view().size());
    setState(dsBrowse);
    // The cursor keeps its index, landing on the next record, or on the new last row when the last
    // was deleted. Deleting row 2 of 3 leaves the cursor on row 1.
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
    // The expression runs first. OnFilterRecord is only asked about rows the expression let
    // through, and both must accept.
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

// Filtering is on only when Filtered is set and there is a filter text or an OnFilterRecord
// handler, and never while inactive. The visible rows are then rebuilt from the whole order.
// Nothing is emitted here, so callers bracket this with a reset.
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
    // The kept record stays current if it is still visible. Otherwise the cursor goes to the first
    // row, or to -1 when there is none.
    m_cur = row >= 0 ? row : (view().empty() ? -1 : 0);
}

// Skipped when the text is unchanged and already parsed, or blank; a text that failed to parse is
// parsed again. A parse failure is logged and, while Filtered is set, hides every row.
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

// Turning filtering on or off always refilters, even with no text or handler.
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

// A pending edit is settled first and the rebuild is reported as a reset. First then puts the
// cursor on the first row and fires the scroll events.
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
