// The grid model against its dataset: the reset protocol (begin before the
// dataset changes, end after, one pair per change), the rows shown without and
// with a sort, filter or grouping, and the summaries over them.

#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <functional>

#include "GridModel.h"
#include "GridTable.h"
#include "GridView.h"
#include "TestSupport.h"
#include "wire/packet.h"

namespace {

// Builds a two-column packet with IDs 1..rows. City alternates by index: even rows get 北京 and odd
// rows get 上海, so Packet(4) gives 北京, 上海, 北京, 上海. Each row is closed with endRow, and finish
// returns the bytes.
wire::Bytes Packet(int rows)
{
    wire::PacketWriter w;
    w.begin({{"ID", wire::ColumnType::Integer}, {"City", wire::ColumnType::Text}});
    for (int i = 0; i < rows; ++i) {
        w.integer(i + 1);
        w.text(i % 2 ? "上海" : "北京");
        w.endRow();
    }
    return w.finish();
}

// Fixture with a four-row dataset shown by a two-column view. Two slots count the model's reset
// signals and take a snapshot at the start of each reset.
class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ds.LoadFromPacket(Packet(4)));
        view.AddColumn("ID", "ID");
        city = view.AddColumn("City", "城市");
        view.SetDataSet(&ds);
        TGridModel *m = view.Model();
        // At modelAboutToBeReset the slot records the row counts of both the dataset and the
        // model. If the signal comes before the change, both still read 4.
        QObject::connect(m, &QAbstractItemModel::modelAboutToBeReset, m, [this, m] {
            ++begun;
            dataSetRowsAtBegin = ds.RecordCount();
            modelRowsAtBegin = m->rowCount();
        });
        QObject::connect(m, &QAbstractItemModel::modelReset, m, [this] { ++ended; });
    }
    // ds is declared before view, so the view is destroyed first and never outlives the dataset it
    // shows.
    TClientDataSet ds;
    TGridView view;
    TGridColumn *city = nullptr;
    int begun = 0, ended = 0;
    // The value -1 means no reset has started since the fixture was built.
    int dataSetRowsAtBegin = -1, modelRowsAtBegin = -1;
};

// Each kind of dataset change must produce exactly one begin/end pair and leave model and dataset
// with the same row count.
TEST_F(ModelFixture, EveryDataSetChangeIsOneResetThatBeginsBeforeIt)
{
    TClientDataSet other;
    ASSERT_TRUE(other.LoadFromPacket(Packet(2)));
    struct Case {
        const char *name;
        std::function<void(TClientDataSet &)> change;
        int rowsAfter;
        bool announcedBefore; // false: the change was made with controls disabled
    } cases[] = {
        {"reload",
         [](TClientDataSet &d) {
             // Here the packet is passed as a named local. The next case passes a temporary, so
             // both argument forms are covered.
             const wire::Bytes p = Packet(7);
             ASSERT_TRUE(d.LoadFromPacket(p));
         },
         7, true},
        {"reload, moved packet", [](TClientDataSet &d) { ASSERT_TRUE(d.LoadFromPacket(Packet(3))); },
         3, true},
        {"malformed packet",
         [](TClientDataSet &d) {
             wire::Bytes p = Packet(3);
             // The load must fail. It still counts as one reset and leaves the dataset empty.
             p.push_back(0xc0); // a cell after the last row
             // The span overload is exercised here, in place of the byte-vector form used
             // elsewhere.
             EXPECT_FALSE(d.LoadFromPacket(std::span<const std::uint8_t>(p)));
         },
         0, true},
        {"close", [](TClientDataSet &d) { d.Close(); }, 0, true},
        {"empty", [](TClientDataSet &d) { d.EmptyDataSet(); }, 0, true},
        {"copy", [&other](TClientDataSet &d) { d.CopyFrom(other); }, 2, true},
        {"filter",
         [](TClientDataSet &d) {
             // Of the four rows, indices 0 and 2 are 北京, hence 2 rows afterwards.
             d.SetFilter("City = '北京'");
             d.SetFiltered(true);
         },
         2, true},
        {"append", [](TClientDataSet &d) { d.Append(); }, 5, true},
        {"delete", [](TClientDataSet &d) { d.Delete(); }, 3, true},
        {"disabled controls",
         [](TClientDataSet &d) {
             // While controls are disabled, the load of six rows and the delete send no signal.
             // EnableControls then sends a single reset ending at 5 rows. Its begin snapshot
             // already sees the changed dataset, so announcedBefore is false.
             d.DisableControls();
             ASSERT_TRUE(d.LoadFromPacket(Packet(6)));
             d.Delete();
             d.EnableControls();
         },
         5, false},
    };
    // Before each case the filter is switched off and four rows are loaded again. The counters are
    // zeroed only after that, so this reload's own reset is not counted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The filter case leaves the dataset filtered, which would shrink the next reload.
        ds.SetFiltered(false);
        ASSERT_TRUE(ds.LoadFromPacket(Packet(4)));
        begun = ended = 0;
        c.change(ds);
        EXPECT_EQ(begun, 1);
        EXPECT_EQ(ended, 1);
        if (c.announcedBefore) {
            EXPECT_EQ(dataSetRowsAtBegin, 4);
            EXPECT_EQ(modelRowsAtBegin, 4);
        }
        EXPECT_EQ(view.Model()->rowCount(), c.rowsAfter);
        EXPECT_EQ(ds.RecordCount(), c.rowsAfter);
    }
}

TEST_F(ModelFixture, RowsFollowTheDataSetWithAndWithoutOrder)
{
    TGridModel *m = view.Model();
    // Lists, for every display row, the dataset row it shows.
    auto rows = [m] {
        std::vector<int> out;
        for (int d = 0; d < m->rowCount(); ++d)
            out.push_back(m->dataSetRow(d));
        return out;
    };
    EXPECT_EQ(rows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(m->orderedRows(), (std::vector<int>{0, 1, 2, 3}));
    // displayRow is the reverse of dataSetRow: it returns -1 for a dataset row that is not shown,
    // and 4 is past the last of the four rows.
    EXPECT_EQ(m->displayRow(3), 3);
    EXPECT_EQ(m->displayRow(4), -1);
    // The vertical header numbers rows from 1, so section 2 reads "3".
    EXPECT_EQ(m->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "3");

    // The 上海 rows 1 and 3 come first, keeping their dataset order among equal keys. Dataset row 0
    // is third, so displayRow(0) is 2.
    view.SortBy(city, Qt::AscendingOrder); // 上海 before 北京 in code point order
    EXPECT_EQ(rows(), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(m->displayRow(0), 2);
    view.SortBy(nullptr);
    EXPECT_EQ(rows(), (std::vector<int>{0, 1, 2, 3}));

    // The column filter keeps only the odd rows, so dataset row 0 has no display row.
    view.SetColumnFilter(city, {QStringLiteral("上海")});
    EXPECT_EQ(rows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(m->displayRow(0), -1);
    view.ClearFilter();

    // A new, longer content without any order: the rows are the dataset's.
    ASSERT_TRUE(ds.LoadFromPacket(Packet(6)));
    // With no sort or filter left, the new six rows map one to one.
    EXPECT_EQ(m->orderedRows().size(), 6u);
    EXPECT_EQ(m->dataSetRow(5), 5);
    EXPECT_EQ(m->data(m->index(5, 0), Qt::DisplayRole).toString(), "6");
}

// Sum and Average use only the three amounts: 10.5 - 2 + 4 = 12.5, and 12.5 / 3 formatted "0.##"
// gives 4.17. Count reports 4 over every row. Under the 北京 filter: 10.5 - 2 = 8.5, average 4.25.
// For N: 3 - 4 + 10 = 9, and for 北京 3 - 4 = -1.
TEST(GridModelSummary, FootersCountOnlyNumbersAndFollowTheFilter)
{
    auto ds = MakeDataSet({{"City", ftString}, {"Money", ftFloat}, {"N", ftInteger}},
                          {{"北京", 10.5, 3},
                           {"上海", QVariant(), QVariant()},
                           {"北京", -2.0, -4},
                           {"上海", 4.0, 10}});
    TGridView view;
    TGridColumn *city = view.AddColumn("City", "城市");
    TGridColumn *money = view.AddColumn("Money", "金额");
    TGridColumn *n = view.AddColumn("N", "数量");
    view.SetDataSet(ds.get());
    struct Case {
        TGridColumn *col;
        TSummaryKind kind;
        const char *all;     // every row
        const char *beijing; // with the filter City = 北京
    } cases[] = {
        {money, TSummaryKind::Sum, "12.5", "8.5"},
        {money, TSummaryKind::Average, "4.17", "4.25"},
        {money, TSummaryKind::Min, "-2", "-2"},
        {money, TSummaryKind::Max, "10.5", "10.5"},
        {money, TSummaryKind::Count, "4", "2"},
        {n, TSummaryKind::Sum, "9", "-1"},
        {n, TSummaryKind::Max, "10", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Each case replaces the footer summary of the column and reads it once unfiltered and
        // once filtered. ClearFilter comes first because the previous case leaves the 北京 filter
        // on.
        c.col->SetFooterSummary(c.kind, QStringLiteral("0.##"));
        view.ClearFilter();
        EXPECT_EQ(view.FooterText(c.col), c.all);
        view.SetColumnFilter(city, {QStringLiteral("北京")});
        EXPECT_EQ(view.FooterText(c.col), c.beijing);
    }
}

TEST_F(ModelFixture, ReloadLeavesNoRowSelected)
{
    // Multi-select must be on for the second SelectRow call, with true, to add to the selection.
    view.SetMultiSelect(true);
    view.SelectRow(1, true);
    view.SelectRow(2, true);
    ASSERT_EQ(view.SelectedRows().size(), 2);
    ASSERT_TRUE(ds.LoadFromPacket(Packet(5)));
    EXPECT_TRUE(view.SelectedRows().isEmpty());
    // Both the view's own list and the table's QItemSelectionModel must be empty after the reload.
    const QItemSelectionModel *sel = view.findChild<TGridTable *>()->selectionModel();
    EXPECT_TRUE(sel->selectedRows().isEmpty());
}

// Qt's model checker watches the model while the grid sorts, filters, groups, collapses and
// its dataset changes underneath; after each step the custom roles agree with the row
// accessors the view and the export use.
TEST_F(ModelFixture, KeepsTheModelContractThroughSortFilterAndGroups)
{
    // The checker watches the model through every step below and reports any broken model
    // contract.
    ModelChecker checker(view.Model());
    TGridModel *m = view.Model();
    // For group rows the custom roles must match isGroupRow, groupLevel and groupText, and the
    // expanded flag must be set. For data rows the display text must match the dataset, and
    // displayRow must map dataSetRow back to the same display row.
    auto checkRoles = [m, this] {
        for (int d = 0; d < m->rowCount(); ++d) {
            SCOPED_TRACE(d);
            const QModelIndex i = m->index(d, 0);
            const bool group = m->isGroupRow(d);
            EXPECT_EQ(i.data(TGridModel::GroupRowRole).toBool(), group);
            EXPECT_EQ(i.data(TGridModel::DataSetRowRole).toInt(), m->dataSetRow(d));
            if (group) {
                EXPECT_EQ(i.data(TGridModel::GroupLevelRole).toInt(), m->groupLevel(d));
                EXPECT_TRUE(i.data(TGridModel::GroupExpandedRole).isValid());
                EXPECT_EQ(i.data(Qt::DisplayRole).toString(), m->groupText(d));
            } else {
                EXPECT_EQ(i.data(Qt::DisplayRole).toString(), ds.displayText(m->dataSetRow(d), 0));
                EXPECT_EQ(m->displayRow(m->dataSetRow(d)), d);
            }
        }
    };
    // Worked counts: grouping the two filtered 北京 rows gives 1 heading + 2 rows = 3, and
    // collapsing leaves 1. Clearing the filter gives 2 headings + 4 rows = 6. A 广州 record adds a
    // heading and a row, giving 8; its delete removes both. Reloading five rows gives 2 headings +
    // 5 = 7, and ungrouping leaves 5.
    struct Step {
        const char *name;
        std::function<void()> run;
        int rows; // display rows afterwards
    } steps[] = {
        {"sort", [&] { view.SortBy(city, Qt::DescendingOrder); }, 4},
        {"filter", [&] { view.SetColumnFilter(city, {QStringLiteral("北京")}); }, 2},
        {"group", [&] { view.GroupBy({city}); }, 3},
        {"collapse", [&] { m->toggleGroup(0); }, 1},
        {"expand all", [&] { m->setAllGroupsExpanded(true); }, 3},
        {"clear filter", [&] { view.ClearFilter(); }, 6},
        {"append and post",
         [&] {
             // Append, set the field, then Post. The grid only sees the record in its group once
             // it is posted with a city.
             ds.Append();
             ds.FieldByName("City")->SetAsString("广州");
             ds.Post();
         },
         8},
        {"delete", [&] { ds.Delete(); }, 6},
        {"reload", [&] { ASSERT_TRUE(ds.LoadFromPacket(Packet(5))); }, 7},
        {"ungroup and unsort",
         [&] {
             view.GroupBy({});
             view.SortBy(nullptr);
         },
         5},
    };
    // Steps run in order and each builds on the grid state the previous one left.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        EXPECT_EQ(m->rowCount(), s.rows);
        checkRoles();
    }
}

} // namespace
