#pragma once
// TClientDataSet: an in-memory table loaded whole from a data packet, with a cursor, the
// browse / insert / edit states, the framework's events, a filter (text and callback),
// Locate and disabled controls. It never talks to the server: the frames' before-post and
// before-delete handlers send their own statements through the command helpers.
//
// Aborts. A handler refuses an operation by throwing EAbort (ShowMsg(text, true) does).
// The dataset catches nothing for itself: an abort out of BeforeInsert, OnNewRecord,
// BeforeEdit, BeforePost, BeforeDelete, BeforeScroll or BeforeCancel leaves the dataset as
// it was before the call (a refused post stays in insert or edit with the user's values; a
// refused insert removes the new row again) and the EAbort goes on to the caller, so the UI
// dispatch wrapper ends the handler silently. Whatever a handler changed itself before it
// aborted (for example a Cancel inside BeforePost) stays changed.
//
// Rows. Three numberings exist:
//   - record number: 1-based position among the rows that pass the filter (RecNo);
//   - row: 0-based position among those rows, what a grid shows (value(row, col), ...);
//   - storage row: a stable id of the row's cells that survives filtering, inserts and
//     deletes of other rows (Bookmark, storageRow, rowOfStorage); a grid keeps selections
//     by it.
//
// Storage is by column: integers and booleans as int64, floats and money as double, text,
// dates, date-times and bytes as UTF-8 / raw bytes; a null flag per cell. Loaded text cells
// are views into the packet, which the dataset keeps (shared with its copies); a text cell
// written later is copied into one arena per column. Dates are held as text "yyyy-MM-dd",
// date-times as "yyyy-MM-dd hh:mm:ss".
//
// Three files implement it: ClientDataSetColumns.cpp (storage, packets, direct reads),
// ClientDataSetField.cpp (TField) and ClientDataSet.cpp (the states, cursor and events).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/Abort.h"
#include "wire/packet.h"
#include "wire/result.h"
#include "wire/value.h"

class TClientDataSet;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsFilter };

enum TFieldType { ftUnknown, ftInteger, ftFloat, ftCurrency, ftString, ftDate, ftDateTime,
                  ftBoolean, ftBlob };

// Locate / Lookup / filter options.
enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;
enum TFilterOption { foCaseInsensitive = 1 };
using TFilterOptions = int;

using TDataSetNotifyEvent = std::function<void(TClientDataSet *DataSet)>;
using TFilterRecordEvent = std::function<void(TClientDataSet *DataSet, bool &Accept)>;

// Raised by FieldByName for a field that does not exist, and by the few other calls that
// are programming errors. It is an EAbort, so the handler that made the mistake ends (and
// a dataset operation in progress is rolled back) instead of the program; the message goes
// to the log through qCritical.
class EDatabaseError : public EAbort {
public:
    explicit EDatabaseError(std::string message) : m_message(std::move(message)) {}
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The non-null numbers of a column over some rows, for footer and group summaries.
struct TNumberStats {
    double Sum = 0;
    double Min = std::numeric_limits<double>::infinity(); // +inf / -inf when Count is 0
    double Max = -std::numeric_limits<double>::infinity();
    int Count = 0;
};

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftString;
};

// One column seen through the cursor: reads and writes the current record (or, inside
// OnFilterRecord, the record being filtered). Owned by its dataset; valid until the dataset
// gets a different column layout (a load with the same names and types keeps the fields).
class TField {
public:
    const QString &FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    int Index() const { return m_index; }
    TClientDataSet *DataSet() const { return m_ds; }

    bool IsNull() const;
    // Display text: empty for null; dates "yyyy-MM-dd", date-times with " hh:nn:ss" behind
    // when the time is not midnight; numbers without needless zeros; booleans "1" / "0".
    QString AsString() const;
    QString DisplayText() const { return AsString(); }
    // Conversions as the framework does them; a null or unconvertible value gives 0 / false /
    // an invalid date.
    qint64 AsLargeInt() const;
    int AsInteger() const { return int(AsLargeInt()); }
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    // The typed value: qlonglong, double, QString, QDate, QDateTime, bool or QByteArray;
    // an invalid QVariant for null.
    QVariant Value() const;
    QVariant AsVariant() const { return Value(); }

    // Setters work in insert and edit state (and in OnNewRecord); elsewhere they log and do
    // nothing. Text that does not convert to a numeric or date field's type stores null.
    void SetAsString(const QString &v);
    void SetAsInteger(qint64 v);
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(const QDateTime &v);
    void SetValue(const QVariant &v); // invalid / null QVariant clears
    void SetAsVariant(const QVariant &v) { SetValue(v); }
    void Clear();

private:
    friend class TClientDataSet;
    TField(TClientDataSet *ds, QString name, TFieldType type, int index)
        : m_ds(ds), m_name(std::move(name)), m_type(type), m_index(index) {}
    TClientDataSet *m_ds; // not owned: the owner
    QString m_name;
    TFieldType m_type;
    int m_index;
};

class TClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *parent = nullptr);
    explicit TClientDataSet(const QString &name, QObject *parent = nullptr);
    ~TClientDataSet() override;

    QString Name() const { return objectName(); }

    // ---- content -------------------------------------------------------------------
    // Replaces the whole content with the packet and opens the dataset on its first row
    // (AfterScroll runs when there is a row). The filter, when on, applies to the new rows.
    // A malformed packet leaves the dataset closed and answers the error.
    // The text cells stay views into the packet: this form keeps a copy of it, the one below
    // takes the caller's buffer over without copying.
    wire::Result<void> LoadFromPacket(std::span<const std::uint8_t> packet);
    wire::Result<void> LoadFromPacket(wire::Bytes &&packet);
    // The content (all rows, filtered or not, in order) as a packet.
    wire::Bytes SaveToPacket() const;
    // An empty open dataset with these columns (the framework's FieldDefs + CreateDataSet).
    void CreateDataSet(const std::vector<TFieldDef> &defs);
    // Copies columns and all rows of another dataset (the framework's "Data := Other.Data");
    // opens on the first row as a load does (AfterScroll when there is a row). Filter
    // settings and handlers of this dataset stay.
    void CopyFrom(const TClientDataSet &other);
    // Removes every row, keeps the columns; the dataset stays open.
    void EmptyDataSet();

    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    // Opens with the known columns and no rows; without columns it stays closed.
    void Open();
    // Drops rows (columns stay known), discards a pending insert or edit, no events.
    void Close();
    TDataSetState State() const { return m_state == dsFilter ? m_savedState : m_state; }

    // ---- fields --------------------------------------------------------------------
    int FieldCount() const { return int(m_fields.size()); }
    TField *Fields(int i) const { return m_fields.at(std::size_t(i)).get(); }
    std::vector<TField *> FieldList() const;
    QStringList FieldNames() const;
    // Case-insensitive; nullptr when missing.
    TField *FindField(const QString &name) const;
    // Case-insensitive; a missing field logs and throws EDatabaseError.
    TField *FieldByName(const QString &name) const;
    int FieldIndex(const QString &name) const; // -1 when missing

    // ---- cursor --------------------------------------------------------------------
    // Moving posts a pending insert or edit first when it was modified, else cancels it
    // (the framework's CheckBrowseMode); a refused post stops the move.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // rows actually moved
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecNo() const { return m_cur < 0 ? -1 : m_cur + 1; } // -1 when there is no row
    void SetRecNo(int recNo);
    int RecordCount() const { return int(view().size()); }
    bool IsEmpty() const { return RecordCount() == 0; }
    // Storage row of the current record, -1 when none.
    int Bookmark() const;
    bool GotoBookmark(int storageRow);

    // Finds the first row whose fields (names separated by ";") equal the values (one value,
    // or a QVariantList with one value per field) and makes it current. Null matches an
    // invalid QVariant; text compares exactly unless loCaseInsensitive; loPartialKey
    // matches text prefixes.
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = 0);
    // As Locate without moving: the value of resultField (invalid QVariant when not found).
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues,
                    const QString &resultField) const;

    // ---- editing -------------------------------------------------------------------
    void Append(); // new row at the end
    void Insert(); // new row before the current one
    void Edit();   // on an empty dataset: Insert, as the framework does
    void Post();
    void Cancel();
    void Delete(); // in insert state: Cancel
    // The current insert or edit changed a value.
    bool Modified() const { return m_modified; }

    // ---- filter --------------------------------------------------------------------
    // Text forms: comparisons of a field with a quoted text or a number (=, <>, <, >, <=, >=),
    // "IS NULL", "IS NOT NULL", joined by AND / OR, NOT, parentheses; field names in any case.
    // A filter text that does not parse shows no rows and logs why.
    QString Filter() const { return m_filterText; }
    void SetFilter(const QString &text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);
    // Runs the filter again (after the state an OnFilterRecord reads changed).
    void Refilter();

    // ---- controls ------------------------------------------------------------------
    // Nested; while disabled no change signal is sent; enabling the last level sends reset()
    // and currentChanged() once when anything changed in between.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // ---- direct access for grids (rows as above; no cursor movement, no events) ----
    int rowCount() const { return RecordCount(); }
    int columnCount() const { return FieldCount(); }
    QVariant value(int row, int col) const;
    QString displayText(int row, int col) const;
    bool isNull(int row, int col) const;
    qint64 integerAt(int row, int col) const; // integer / boolean columns, 0 when null
    double floatAt(int row, int col) const;   // float / money / integer columns
    // Over the given grid rows (or [firstRow, endRow)) of a column: rows out of range are
    // skipped, text cells count as the number they read as.
    TNumberStats numberStats(int col, std::span<const int> rows) const;
    TNumberStats numberStats(int col, int firstRow, int endRow) const;
    int storageRow(int row) const;
    int rowOfStorage(int storageRow) const; // -1 when filtered out or deleted
    int currentRow() const { return m_cur; }

    // ---- events (the framework's names; the command helpers save and clear them while
    // they load) --------------------------------------------------------------------
    TDataSetNotifyEvent OnNewRecord;
    TDataSetNotifyEvent BeforeInsert, AfterInsert;
    TDataSetNotifyEvent BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    TFilterRecordEvent OnFilterRecord;

signals:
    // Model-style notifications; rows are grid rows. None is sent while controls are
    // disabled. aboutToReset() comes before the content is replaced and reset() after,
    // always as a pair (a change made while controls were disabled sends both at
    // EnableControls).
    void aboutToReset();
    void reset(); // columns and/or rows replaced: read everything again
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    void dataChanged(int firstRow, int lastRow);
    void currentChanged(int row);
    void stateChanged(int state); // a TDataSetState

public:
    // Implementation types, declared here only so the loader and the filter can reach them.
    struct Column;
    struct RowSnapshot;
    class FilterExpr;

private:
    friend class TField;

    const std::vector<int> &view() const { return m_filterActive ? m_view : m_order; }
    int curStorage() const; // storage row the fields read: current or the one being filtered
    void setState(TDataSetState s);
    void checkBrowseMode();
    void moveTo(int row, bool alwaysScrollEvents);
    void setCursor(int row);
    void fire(const TDataSetNotifyEvent &e);
    int newStorageRow();
    // Append (atEnd) or Insert.
    void insertRow(bool atEnd);
    void applyFilter(bool keepCurrent);
    bool passesFilter(int storage);
    void rebuildFields(const std::vector<TFieldDef> &defs);
    void resetContent();
    // Fills the storage from the packet (the columns keep it alive); on failure the storage
    // is empty. Leaves state and cursor to the caller.
    wire::Result<void> readPacket(std::shared_ptr<wire::Bytes> packet);
    wire::Result<void> loadOwned(std::shared_ptr<wire::Bytes> packet);
    class ResetScope;
    void openOnFirstRow(ResetScope &scope);
    enum class RowRemoval { FromDataSet, FromViewOnly };
    // Takes grid row `row` (storage row `storage`) away, telling the views before and after;
    // FromViewOnly keeps it stored (a posted row that no longer passes the filter).
    void removeRow(int row, int storage, RowRemoval how);
    void beginReset();
    void endReset();
    void notifyCurrent();
    void notifyRowChanged(int row);
    bool signalsAllowed() const { return m_disableCount == 0; }
    int locateRow(const QString &keyFields, const QVariant &keyValues,
                  TLocateOptions options) const;
    // Cell access by storage row.
    bool cellNull(int storage, int col) const;
    QString cellText(int storage, int col) const;
    QVariant cellValue(int storage, int col) const;
    qint64 cellInt(int storage, int col) const;
    double cellFloat(int storage, int col) const;
    void setCellNull(int storage, int col);
    void setCellInt(int storage, int col, qint64 v);
    void setCellFloat(int storage, int col, double v);
    void setCellBytes(int storage, int col, std::string_view v);
    bool fieldWritable(const TField &f) const;
    void fieldChanged(const TField &f);

    std::vector<std::unique_ptr<Column>> m_columns;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::size_t m_storageRows = 0;
    std::vector<int> m_order; // storage rows in dataset order
    std::vector<int> m_view;  // storage rows that pass the filter, when filtering
    bool m_filterActive = false;
    int m_cur = -1; // grid row of the cursor
    bool m_bof = true;
    bool m_eof = true;
    TDataSetState m_state = dsInactive;
    TDataSetState m_savedState = dsInactive; // while dsFilter
    int m_filterStorage = -1;                // storage row being filtered
    bool m_modified = false;
    std::unique_ptr<RowSnapshot> m_editSnapshot; // values before Edit
    int m_insertPrevCur = -1;                    // cursor before Append / Insert
    QString m_filterText;
    std::unique_ptr<FilterExpr> m_filterExpr;
    bool m_filterTextBad = false;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
    int m_disableCount = 0;
    bool m_pendingReset = false;
    int m_resetDepth = 0;          // open ResetScopes
    bool m_resetAnnounced = false; // the outermost one sent aboutToReset
    // The buffer of the last load, kept to take the next packet without new pages; the
    // columns share it while they hold its cells.
    std::shared_ptr<wire::Bytes> m_packet;
};
