// The client dataset: display texts, states and aborts, the filter text, Locate, controls.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include "DataSetFixture.h"
#include "data/ClientDataSet.h"

using wire::ColumnType;

namespace {

// Three clients; the state and abort tests work on it.
class ClientRows : public ::testing::Test {
protected:
    // Every test and every case starts from the three clients, with the cursor on the second, 乙,
    // at RecNo 2.
    void SetUp() override
    {
        Load(ds, {{"ID", ColumnType::Integer}, {"ClientName", ColumnType::Text}},
             {{1, "甲"}, {2, "乙"}, {3, "丙"}});
        ds.SetRecNo(2);
    }
    // Gives the ClientName column as comma-joined text.
    QString names() { return Column(ds, 1); }
    TClientDataSet ds{QStringLiteral("CDS")};
};

// The refusal used by the abort cases: a handler set to it throws EAbort, which the dataset must
// undo and pass on.
void Abort(TClientDataSet *) { throw EAbort(); }

} // namespace

TEST(ClientDataSetText, DisplayTextsFollowTheProgramFormats)
{
    // Each case gives a column type, the packet cell, and the text both AsString and displayText
    // must give. Money 0.1 + 0.2 shows as 0.3, Float 100.0 shows without decimals, a DateTime at
    // midnight shows only its date, and booleans show as 1 and 0.
    struct Case {
        ColumnType type;
        QVariant cell;
        const char *text;
    } cases[] = {
        {ColumnType::Integer, 42, "42"},
        {ColumnType::Integer, QVariant(), ""},
        {ColumnType::Float, 1.5, "1.5"},
        {ColumnType::Float, 100.0, "100"},
        {ColumnType::Money, 0.1 + 0.2, "0.3"},
        {ColumnType::Money, 1234567.25, "1234567.25"},
        {ColumnType::Text, "客户", "客户"},
        {ColumnType::Text, "", ""},
        {ColumnType::Date, "2024-03-05", "2024-03-05"},
        {ColumnType::DateTime, "2024-03-05 00:00:00", "2024-03-05"},
        {ColumnType::DateTime, "2024-03-05 08:09:10", "2024-03-05 08:09:10"},
        {ColumnType::Boolean, true, "1"},
        {ColumnType::Boolean, false, "0"},
    };
    for (const Case &c : cases) {
        TClientDataSet ds;
        Load(ds, {{"F", c.type}}, {{c.cell}});
        SCOPED_TRACE(c.text);
        // The field is looked up here as "f" and below as "F", so field names match without case.
        EXPECT_EQ(ds.FieldByName("f")->AsString(), QString::fromUtf8(c.text));
        EXPECT_EQ(ds.displayText(0, 0), QString::fromUtf8(c.text));
        // Null exactly when the packet cell was an invalid QVariant; empty text is not null.
        EXPECT_EQ(ds.FieldByName("F")->IsNull(), !c.cell.isValid());
    }
}

TEST(ClientDataSetText, SettersConvertToTheFieldType)
{
    TClientDataSet ds;
    Load(ds,
         {{"I", ColumnType::Integer}, {"M", ColumnType::Money}, {"D", ColumnType::Date},
          {"T", ColumnType::DateTime}},
         {{1, 1.0, "2024-01-01", "2024-01-01 10:00:00"}});
    ds.Edit();
    // Integer text is trimmed, money drops trailing zeros, and a date written without leading
    // zeros is stored and shown padded.
    ds.FieldByName("I")->SetAsString(" 17 ");
    ds.FieldByName("M")->SetAsString("2.50");
    ds.FieldByName("D")->SetAsString("2024-2-9");
    ds.FieldByName("T")->SetAsString("2024-02-30"); // no such day: null
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 17);
    EXPECT_EQ(ds.FieldByName("M")->AsString(), "2.5");
    EXPECT_EQ(ds.FieldByName("D")->AsString(), "2024-02-09");
    EXPECT_TRUE(ds.FieldByName("T")->IsNull());
    // Text that is no integer makes the field null rather than zero.
    ds.FieldByName("I")->SetAsString("x");
    EXPECT_TRUE(ds.FieldByName("I")->IsNull());
}

TEST(ClientDataSetText, MissingFieldAbortsWithItsName)
{
    TClientDataSet ds(QStringLiteral("CDS"));
    Load(ds, {{"ID", ColumnType::Integer}}, {{1}});
    // FindField is the lookup that does not throw. FieldByName aborts with the dataset's name and
    // the field name in its message.
    EXPECT_EQ(ds.FindField("Nope"), nullptr);
    try {
        ds.FieldByName("Nope");
        FAIL() << "no abort";
    } catch (const EAbort &e) {
        EXPECT_STREQ(e.what(), "CDS: field 'Nope' not found");
    }
}

TEST(ClientDataSetLoad, MalformedPacketLeavesTheDataSetClosed)
{
    TClientDataSet ds;
    Load(ds, {{"ID", ColumnType::Integer}}, {{1}});
    wire::Bytes p = MakePacket({{"ID", ColumnType::Integer}}, {{1}, {2}});
    // Dropping the last byte truncates the packet, so the load must fail.
    p.resize(p.size() - 1);
    EXPECT_FALSE(ds.LoadFromPacket(p).ok());
    // The rows loaded before are gone as well: the dataset ends closed with no records.
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
}

// Each case runs one operation with one handler refusing it, then checks that the dataset
// is exactly where it was before (or, for a refused post, still holds the user's value).
// Every way of opening ends the same: browse state on the first row that passes the filter,
// and AfterScroll once when there is such a row.
TEST(ClientDataSetLoad, OpeningEndsOnTheFirstRow)
{
    const std::vector<wire::Column> cols = {{"N", ColumnType::Integer}};
    TClientDataSet rows, none;
    Load(rows, cols, {{1}, {2}, {3}});
    Load(none, cols, {});
    // scrolls counts AfterScroll calls. recNo is the expected cursor, -1 when no row is visible.
    struct Case {
        const char *name;
        std::function<void(TClientDataSet &)> open;
        int scrolls;
        int recNo;
    } cases[] = {
        {"load", [&](TClientDataSet &d) { Load(d, cols, {{5}, {6}}); }, 1, 1},
        {"load, nothing passes the filter",
         [&](TClientDataSet &d) {
             // With no row passing, opening still ends in browse state, with no AfterScroll and
             // RecNo -1.
             d.SetFilter("N > 10");
             d.SetFiltered(true);
             Load(d, cols, {{5}, {6}});
         },
         0, -1},
        {"load, the filter passes the second row",
         [&](TClientDataSet &d) {
             // Only 6 passes "N > 5", and RecNo counts rows in the filtered view, so the cursor
             // ends at RecNo 1.
             d.SetFilter("N > 5");
             d.SetFiltered(true);
             Load(d, cols, {{5}, {6}});
         },
         1, 1},
        {"empty load", [&](TClientDataSet &d) { Load(d, cols, {}); }, 0, -1},
        {"copy", [&](TClientDataSet &d) { d.CopyFrom(rows); }, 1, 1},
        {"empty copy", [&](TClientDataSet &d) { d.CopyFrom(none); }, 0, -1},
        {"create", [](TClientDataSet &d) { d.CreateDataSet({{"N", ftInteger}}); }, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds;
        int scrolls = 0;
        ds.AfterScroll = [&](TClientDataSet *) { ++scrolls; };
        c.open(ds);
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(scrolls, c.scrolls);
        EXPECT_EQ(ds.RecNo(), c.recNo);
        // Bof holds on every opening, whether on the first row or on an empty view.
        EXPECT_TRUE(ds.Bof());
    }
}

TEST_F(ClientRows, RefusedOperationsLeaveTheDataSetAsItWas)
{
    struct Case {
        const char *name;
        std::function<void(TClientDataSet &)> arm;  // installs the refusing handler
        std::function<void(TClientDataSet &)> act;  // the operation
        // The state, rows, RecNo and current ClientName expected after the refusal.
        TDataSetState state;
        const char *names;
        int recNo;
        const char *current;
    };
    // Changes the current name so a refused post can be told apart from an undone edit.
    auto setName = [](TClientDataSet &d) { d.FieldByName("ClientName")->SetAsString("新"); };
    // A refused post keeps the edit or insert open with the user's value, and a pending insert
    // shows as a fourth row at RecNo 4. Next and Delete during an edit are refused in the same
    // way, keeping the edit, its value and the cursor.
    const Case cases[] = {
        {"append, OnNewRecord", [](auto &d) { d.OnNewRecord = Abort; },
         [](auto &d) { d.Append(); }, dsBrowse, "甲,乙,丙", 2, "乙"},
        {"append, BeforeInsert", [](auto &d) { d.BeforeInsert = Abort; },
         [](auto &d) { d.Append(); }, dsBrowse, "甲,乙,丙", 2, "乙"},
        {"insert, OnNewRecord", [](auto &d) { d.OnNewRecord = Abort; },
         [](auto &d) { d.Insert(); }, dsBrowse, "甲,乙,丙", 2, "乙"},
        {"edit, BeforeEdit", [](auto &d) { d.BeforeEdit = Abort; },
         [](auto &d) { d.Edit(); }, dsBrowse, "甲,乙,丙", 2, "乙"},
        {"delete, BeforeDelete", [](auto &d) { d.BeforeDelete = Abort; },
         [](auto &d) { d.Delete(); }, dsBrowse, "甲,乙,丙", 2, "乙"},
        {"next, BeforeScroll", [](auto &d) { d.BeforeScroll = Abort; },
         [](auto &d) { d.Next(); }, dsBrowse, "甲,乙,丙", 2, "乙"},
        {"post of an edit", [](auto &d) { d.BeforePost = Abort; },
         [&](auto &d) { d.Edit(); setName(d); d.Post(); }, dsEdit, "甲,新,丙", 2, "新"},
        {"post of a new row", [](auto &d) { d.BeforePost = Abort; },
         [&](auto &d) { d.Append(); setName(d); d.Post(); }, dsInsert, "甲,乙,丙,新", 4, "新"},
        {"scroll away from an edit", [](auto &d) { d.BeforePost = Abort; },
         [&](auto &d) { d.Edit(); setName(d); d.Next(); }, dsEdit, "甲,新,丙", 2, "新"},
        {"delete while editing", [](auto &d) { d.BeforeDelete = Abort; },
         [&](auto &d) { d.Edit(); setName(d); d.Delete(); }, dsEdit, "甲,新,丙", 2, "新"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Handlers are cleared before SetUp reloads the shared ds, so a refusing handler from the
        // last case cannot fire during the reload or SetRecNo(2).
        ds.OnNewRecord = ds.BeforeInsert = ds.BeforeEdit = ds.BeforeDelete = ds.BeforeScroll =
            ds.BeforePost = nullptr;
        SetUp();
        c.arm(ds);
        // The EAbort must reach the caller; the dataset passes it on rather than swallowing it.
        EXPECT_THROW(c.act(ds), EAbort);
        EXPECT_EQ(ds.State(), c.state);
        EXPECT_EQ(names(), QString::fromUtf8(c.names));
        EXPECT_EQ(ds.RecNo(), c.recNo);
        EXPECT_EQ(ds.FieldByName("ClientName")->AsString(), QString::fromUtf8(c.current));
    }
}

TEST_F(ClientRows, HandlerThatCancelsAndAbortsDiscardsTheEdit)
{
    // The owner check: cancel the pending change, then abort the post.
    ds.BeforePost = [](TClientDataSet *d) {
        d->Cancel();
        throw EAbort();
    };
    ds.Edit();
    ds.FieldByName("ClientName")->SetAsString("新");
    EXPECT_THROW(ds.Post(), EAbort);
    // Browse, not dsEdit as with a plain refused post, because the handler's Cancel ended the edit
    // before the abort.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(names(), "甲,乙,丙");
}

TEST_F(ClientRows, EventsRunInTheFrameworkOrder)
{
    QStringList log;
    // note makes a handler that logs its name. log is captured by reference, so every handler
    // writes to one list.
    auto note = [&log](const char *what) { return [&log, what](TClientDataSet *) { log << what; }; };
    ds.BeforeInsert = note("BeforeInsert");
    ds.OnNewRecord = [&log](TClientDataSet *d) {
        log << "OnNewRecord";
        // Setting ID in OnNewRecord is a default, not a user change, so Modified stays false after
        // Append.
        d->FieldByName("ID")->SetAsInteger(9);
    };
    ds.AfterInsert = note("AfterInsert");
    ds.BeforePost = note("BeforePost");
    ds.AfterPost = note("AfterPost");
    ds.BeforeScroll = note("BeforeScroll");
    ds.AfterScroll = note("AfterScroll");
    ds.Append();
    EXPECT_FALSE(ds.Modified()) << "defaults of OnNewRecord are no change of the user's";
    ds.FieldByName("ClientName")->SetAsString("丁");
    ds.Post();
    // Append moves to the new row, so BeforeScroll comes between BeforeInsert and OnNewRecord, and
    // AfterScroll follows AfterInsert. Post fires no scroll events.
    EXPECT_EQ(log.join(' '), "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll "
                             "BeforePost AfterPost");
    EXPECT_EQ(names(), "甲,乙,丙,丁");
}

TEST_F(ClientRows, CursorWalksAndCancelRestores)
{
    QStringList seen;
    // The walk ends at Eof with the cursor left on the last row, RecNo 3.
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName("ClientName")->AsString();
    EXPECT_EQ(seen.join(','), "甲,乙,丙");
    EXPECT_EQ(ds.RecNo(), 3);
    // Prior moves back to 乙. The edit made there is dropped by Cancel, leaving the names as
    // loaded.
    ds.Prior();
    ds.Edit();
    ds.FieldByName("ClientName")->SetAsString("新");
    ds.Cancel();
    EXPECT_EQ(names(), "甲,乙,丙");
    ds.Insert(); // before 乙
    ds.FieldByName("ClientName")->SetAsString("新");
    ds.Post();
    EXPECT_EQ(names(), "甲,新,乙,丙");
    ds.Append();
    ds.First(); // unmodified new row: cancelled, not posted
    EXPECT_EQ(names(), "甲,新,乙,丙");
    ds.Last();
    // Deleting the last row moves the cursor to the new last row, RecNo 3.
    ds.Delete();
    EXPECT_EQ(names(), "甲,新,乙");
    EXPECT_EQ(ds.RecNo(), 3);
}

TEST(ClientDataSetFilter, TextForms)
{
    TClientDataSet ds;
    Load(ds,
         {{"SN", ColumnType::Text}, {"SV", ColumnType::Text}, {"TID", ColumnType::Integer},
          {"Col", ColumnType::Text}},
         {{"客户等级", "A", 1, "FLD1"},
          {"客户等级", "B", 2, "FLD1"},
          {"客户类型", "it's", 1, "FLD2"},
          {"跟进方式", QVariant(), 2, "fld1"}});
    // A null SV shows as empty text in Column, so "" is the single null row. The marker "X" stands
    // for no passing row and is checked through RecordCount instead.
    struct Case {
        const char *filter;
        const char *values; // SV of the rows that pass
        TFilterOptions options = 0;
    } cases[] = {
        {"SN='客户等级'", "A,B"},
        {"TID=1 AND Col='FLD1'", "A"},
        {"tid = 2 or SN = '客户类型'", "B,it's,"},
        {"NOT (TID=1)", "B,"},
        {"SV='it''s'", "it's"},
        {"SV IS NULL", ""},
        {"SV <> 'A'", "B,it's"}, // a null compares with nothing
        {"Col='fld1'", "", 0},
        {"Col='fld1'", "A,B,", foCaseInsensitive},
        {"TID>=2", "B,"},
        {"SN='客户等级' AND (", "X"}, // does not parse: nothing passes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        ds.SetFiltered(false);
        ds.SetFilterOptions(c.options);
        // Field names and AND/OR/NOT match without case, and '' is a quote inside a literal. Text
        // compares with case unless foCaseInsensitive is set; with it, 'fld1' also matches the
        // FLD1 rows.
        ds.SetFilter(QString::fromUtf8(c.filter));
        ds.SetFiltered(true);
        const QString expected = QString::fromUtf8(c.values);
        if (expected == "X")
            EXPECT_EQ(ds.RecordCount(), 0);
        else
            EXPECT_EQ(Column(ds, 1), expected);
    }
    // Turning the filter off shows all four rows again, even after a filter that did not parse.
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST(ClientDataSetFilter, CallbackReadsTheRowBeingFiltered)
{
    // One row per client: only the first row of each ID passes.
    TClientDataSet ds;
    Load(ds, {{"ID", ColumnType::Integer}, {"SNAME", ColumnType::Text}},
         {{1, "a"}, {1, "b"}, {2, "c"}, {3, "d"}, {2, "e"}});
    QSet<QString> seen;
    // The callback reads the row under test through d. seen keeps its state across calls, so a, c
    // and d pass as the first of IDs 1, 2 and 3, while b and e fail.
    ds.OnFilterRecord = [&seen](TClientDataSet *d, bool &accept) {
        const QString id = d->FieldByName("ID")->AsString();
        accept = !seen.contains(id);
        seen.insert(id);
    };
    ds.SetFiltered(true);
    EXPECT_EQ(Column(ds, 1), "a,c,d");
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("SNAME")->AsString(), "a");
    // Storage rows stay stable for a grid that keeps selections.
    EXPECT_EQ(ds.storageRow(1), 2);
    // View row 1 is c, at storage row 2. Storage row 1 holds the hidden b, so it has no view row
    // and gives -1.
    EXPECT_EQ(ds.rowOfStorage(1), -1);
}

TEST(ClientDataSetFilter, PostedRowThatNoLongerPassesLeavesTheView)
{
    TClientDataSet ds;
    Load(ds, {{"SN", ColumnType::Text}}, {{"x"}, {"x"}, {"y"}});
    // The filter shows the two x rows, and the edit below changes the first of them.
    ds.SetFilter("SN='x'");
    ds.SetFiltered(true);
    ds.Edit();
    ds.FieldByName("SN")->SetAsString("y");
    ds.Post();
    // Once posted, the edited row no longer passes and leaves the view, leaving one row.
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.SetFiltered(false);
    // Unfiltered, the storage order is unchanged and the edit is kept.
    EXPECT_EQ(Column(ds, 0), "y,x,y");
}

TEST(ClientDataSetLocate, FindsByOneOrSeveralFields)
{
    TClientDataSet ds;
    Load(ds, {{"ID", ColumnType::Integer}, {"FunName", ColumnType::Text}, {"TID", ColumnType::Integer}},
         {{1, "客户资料", 1}, {2, "Export", 1}, {3, "Export", 2}, {4, QVariant(), 2}});
    struct Case {
        const char *fields;
        QVariant values;
        TLocateOptions options;
        // Where Locate must leave the cursor; 0 means no match, and then the cursor must stay
        // where First put it.
        int recNo; // 0: not found
    } cases[] = {
        {"FunName", "客户资料", 0, 1},
        {"FunName", "export", 0, 0},
        {"FunName", "export", loCaseInsensitive, 2},
        {"FunName", "Exp", loPartialKey, 2},
        {"FunName;TID", QVariantList{"Export", 2}, 0, 3},
        {"funname; tid", QVariantList{"EXPORT", "2"}, loCaseInsensitive, 3},
        {"ID", "4", 0, 4},
        {"FunName", QVariant(), 0, 4},
        {"ID", 9, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        ds.First();
        // Matching is case-sensitive by default, and loPartialKey matches a prefix. Several fields
        // form a semicolon list whose names may differ in case and carry spaces. The text "4"
        // finds the integer 4, and a null value finds the null FunName.
        EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.recNo != 0);
        EXPECT_EQ(ds.RecNo(), c.recNo ? c.recNo : 1) << "a failed Locate does not move";
    }
    // Lookup gives the TID of the row whose ID is 3.
    EXPECT_EQ(ds.Lookup("ID", 3, "TID").toInt(), 2);
}

TEST(ClientDataSetControls, DisabledControlsHearOneResetAtTheEnd)
{
    TClientDataSet ds;
    Load(ds, {{"N", ColumnType::Integer}}, {{1}, {2}});
    // The three model signals are counted to show that none fires while controls are disabled.
    QSignalSpy resets(&ds, &TClientDataSet::reset);
    QSignalSpy changes(&ds, &TClientDataSet::dataChanged);
    QSignalSpy inserts(&ds, &TClientDataSet::rowsInserted);
    ds.DisableControls();
    EXPECT_TRUE(ds.ControlsDisabled());
    ds.Append();
    ds.FieldByName("N")->SetAsInteger(3);
    ds.Post();
    ds.Last();
    // Append, Post and Last emit nothing while controls are disabled.
    EXPECT_EQ(resets.count() + changes.count() + inserts.count(), 0);
    ds.EnableControls();
    // EnableControls sends a single reset covering every change made meanwhile.
    EXPECT_EQ(resets.count(), 1);
    ds.Edit();
    ds.FieldByName("N")->SetAsInteger(4);
    // With controls enabled again, setting a field during an edit emits dataChanged once.
    EXPECT_EQ(changes.count(), 1);
}

TEST(ClientDataSetCopy, CopiesPostedDataOnly)
{
    TClientDataSet a, b;
    Load(a, {{"N", ColumnType::Integer}}, {{1}, {2}});
    a.Append();
    a.FieldByName("N")->SetAsInteger(3);
    // A pending Append is not copied: b gets only the two posted rows.
    b.CopyFrom(a);
    EXPECT_EQ(Column(b, 0), "1,2");
    a.Cancel();
    a.First();
    a.Edit();
    a.FieldByName("N")->SetAsInteger(7);
    // A pending edit is not copied either; b sees 7 only after the Post.
    b.CopyFrom(a);
    EXPECT_EQ(Column(b, 0), "1,2");
    a.Post();
    b.CopyFrom(a);
    EXPECT_EQ(Column(b, 0), "7,2");
    // And back through a packet.
    TClientDataSet c;
    // SaveToPacket and LoadFromPacket carry the posted rows through the packet form.
    ASSERT_TRUE(c.LoadFromPacket(b.SaveToPacket()).ok());
    EXPECT_EQ(Column(c, 0), "7,2");
}

// Text cells are views into the loaded packet: they must not depend on the caller's buffer,
// on a copy's source reloading, or survive an edit's cancel wrongly.
TEST(ClientDataSetStorage, TextCellsOutliveTheirSources)
{
    const std::vector<wire::Column> cols = {{"ID", ColumnType::Integer},
                                            {"Name", ColumnType::Text}};
    TClientDataSet a, b;
    {
        wire::Bytes p = MakePacket(cols, {{1, "甲公司"}, {2, "乙公司"}});
        ASSERT_TRUE(a.LoadFromPacket(std::span<const std::uint8_t>(p)));
        // The caller's bytes are overwritten after loading, yet a must still show the loaded text.
        std::fill(p.begin(), p.end(), std::uint8_t('x'));
    }
    EXPECT_EQ(Column(a, 1), "甲公司,乙公司");

    // The copy shares the packet; a reload of the same size must not write into it.
    b.CopyFrom(a);
    const wire::Bytes same = MakePacket(cols, {{1, "丙公司"}, {2, "丁公司"}});
    ASSERT_TRUE(a.LoadFromPacket(same));
    ASSERT_TRUE(a.LoadFromPacket(same)); // and once more, now the buffer is a's alone
    EXPECT_EQ(Column(a, 1), "丙公司,丁公司");
    // b still shows the rows it copied before a was reloaded twice.
    EXPECT_EQ(Column(b, 1), "甲公司,乙公司");

    // Edited cells live beside the packet's; cancel brings the loaded text back.
    a.Edit();
    a.FieldByName("Name")->SetAsString("新名称");
    EXPECT_EQ(a.displayText(0, 1), "新名称");
    a.Cancel();
    EXPECT_EQ(a.displayText(0, 1), "丙公司");
    a.Edit();
    a.FieldByName("Name")->SetAsString("新名称");
    a.Post();
    a.Last();
    a.Edit();
    // Clear makes the cell null, which Column shows as empty text and isNull reports.
    a.FieldByName("Name")->Clear();
    a.Post();
    EXPECT_EQ(Column(a, 1), "新名称,");
    EXPECT_TRUE(a.isNull(1, 1));
    TClientDataSet c;
    // The edited text and the null both survive a save and a load.
    ASSERT_TRUE(c.LoadFromPacket(a.SaveToPacket()));
    EXPECT_EQ(Column(c, 1), "新名称,");
    // Reloading the packet drops the edits and brings back its own texts.
    ASSERT_TRUE(a.LoadFromPacket(same));
    EXPECT_EQ(Column(a, 1), "丙公司,丁公司");
}

// A packet cell of another kind than its column is converted on load.
TEST(ClientDataSetStorage, CellsOfAnotherKindAreConverted)
{
    struct Case {
        ColumnType type;
        QVariant cell;
        // The display text expected on both rows; "null" cells are checked with isNull, since
        // their text would be empty.
        const char *text; // display text; "null" for a null cell
    } cases[] = {
        {ColumnType::Integer, " 12 ", "12"},
        {ColumnType::Integer, "x", "null"},
        {ColumnType::Integer, 2.6, "3"},
        {ColumnType::Integer, true, "1"},
        {ColumnType::Money, 3, "3"},
        {ColumnType::Money, "1.25", "1.25"},
        {ColumnType::Money, "", "null"},
        {ColumnType::Text, 5, "5"},
        {ColumnType::Text, 1.5, "1.5"},
        {ColumnType::Text, false, "0"},
        {ColumnType::Text, QVariant(), "null"},
    };
    // Integer text is trimmed, 2.6 rounds to 3 and true becomes 1. Empty money text is null, and
    // non-text cells read as text keep their display form, false as 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TClientDataSet ds;
        // A second row keeps the converted cell from being the last of the packet.
        Load(ds, {{"F", c.type}, {"G", ColumnType::Integer}}, {{c.cell, 1}, {c.cell, 2}});
        for (int r = 0; r < 2; ++r) {
            if (QLatin1String(c.text) == QLatin1String("null")) {
                EXPECT_TRUE(ds.isNull(r, 0));
            } else {
                EXPECT_FALSE(ds.isNull(r, 0));
                EXPECT_EQ(ds.displayText(r, 0), QString::fromUtf8(c.text));
            }
        }
        // Column G still reads 1,2, so the converted cell did not disturb the cells after it.
        EXPECT_EQ(Column(ds, 1), "1,2");
    }
}
