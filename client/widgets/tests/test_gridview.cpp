// The data grid over a small client list: summaries, grouping, sorting, the
// user's filter, selection order, cursor sync, layout files, rights, export.

#include <QDate>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QHeaderView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <freexl.h>

#include "DBNavigator.h"
#include "GridLib.h"
#include "GridModel.h"
#include "GridTable.h"
#include "GridView.h"
#include "TestSupport.h"
#include "testsupport/ScriptedPrompts.h"
#include "data/UnitTool.h"

namespace {

// Five clients in three cities; amounts chosen so sums show the rounding.
class GridFixture : public ::testing::Test {
protected:
    // Five records: the third has a null amount and the fourth a null date. Columns are added name
    // first, so view column 0 is ClientName. In the dataset, ClientName is column 1. ID is added
    // last and hidden.
    void SetUp() override
    {
        ds = MakeDataSet({{"ID", ftInteger}, {"ClientName", ftString}, {"City", ftString},
                          {"NoGetMoney", ftFloat}, {"IsKP", ftInteger}, {"INDATE", ftDate}},
                         {{1, "甲公司", "北京", 100.5, 1, "2024-01-05"},
                          {2, "乙公司", "上海", 20.25, 0, "2024-02-29"},
                          {3, "丙公司", "北京", QVariant(), 0, "2023-12-31"},
                          {4, "丁公司", "广州", 7, 1, QVariant()},
                          {5, "戊公司", "北京", 1.5, 0, "2024-03-01"}});
        view.setObjectName(QStringLiteral("View1"));
        name = view.AddColumn("ClientName", "客户名称", 120);
        city = view.AddColumn("City", "城市", 60);
        money = view.AddColumn("NoGetMoney", "待收款", 80);
        kp = view.AddColumn("IsKP", "是否开票", 50);
        kp->SetEditor(TEditorKind::CheckBox);
        id = view.AddColumn("ID", "ID", 40);
        id->SetVisible(false);
        // Footer sum over the amounts: 100.5 + 20.25 + 7 + 1.5 = 129.25 with the null skipped. The
        // group summary uses "#", which shows whole numbers.
        name->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
        money->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("0.00"));
        money->SetGroupSummary(TSummaryKind::Sum, QStringLiteral("金额合计:#"));
        view.SetDataSet(ds.get());
        view.SetFooterVisible(true);
        view.SetNavigatorVisible(true);
        view.resize(600, 300);
    }

    // Dataset rows shown, top to bottom; group headings as "G:" + heading.
    QStringList shown()
    {
        // Reads view column 0, the client name, for data rows.
        QStringList out;
        TGridModel *m = view.Model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << (m->isGroupRow(r) ? QStringLiteral("G:") + m->groupText(r)
                                     : m->index(r, 0).data().toString());
        return out;
    }

    QStringList names(const QList<int> &rows)
    {
        // displayText(r, 1) reads dataset column 1, which is ClientName. It is not a view column.
        QStringList out;
        for (int r : rows)
            out << ds->displayText(r, 1);
        return out;
    }

    // The scope is built after the recorder it installs and destroyed before it.
    ScriptedPrompts prompts;
    PromptsScope scope{prompts};
    std::unique_ptr<TClientDataSet> ds;
    TGridView view;
    TGridColumn *name, *city, *money, *kp, *id;
};

} // namespace

// The count footer replaces # with the row count. The city column has no summary, so its footer is
// empty.
TEST_F(GridFixture, FooterSummariesFollowTheUsersFilter)
{
    EXPECT_EQ(view.FooterText(name), QStringLiteral("合计 5"));
    EXPECT_EQ(view.FooterText(money), QStringLiteral("129.25")); // the null amount counts nothing
    EXPECT_EQ(view.FooterText(city), QString());

    // The 北京 filter keeps three rows: 100.5 + 1.5 = 102.00 under "0.00", with the null amount
    // counting nothing.
    view.SetColumnFilter(city, {QStringLiteral("北京")});
    EXPECT_EQ(view.FooterText(name), QStringLiteral("合计 3"));
    EXPECT_EQ(view.FooterText(money), QStringLiteral("102.00"));

    // A change in the dataset shows at once.
    ds->First();
    // The first record's 100.5 becomes 200, so the filtered sum is 200 + 1.5 = 201.50 right after
    // Post.
    ds->Edit();
    ds->FieldByName("NoGetMoney")->SetAsFloat(200);
    ds->Post();
    EXPECT_EQ(view.FooterText(money), QStringLiteral("201.50"));
}

TEST_F(GridFixture, GroupingWithGroupSummariesAndCollapse)
{
    // Headings come in code point order of the city. Each heading shows the caption, the value,
    // the row count in parentheses and the group summary, so 北京 reads 102.
    view.GroupBy({city});
    EXPECT_EQ(shown(), QStringList({"G:城市 : 上海  (1)    金额合计:20", "乙公司",
                                    "G:城市 : 北京  (3)    金额合计:102", "甲公司", "丙公司",
                                    "戊公司", "G:城市 : 广州  (1)    金额合计:7", "丁公司"}));
    // Sorting orders the rows inside their groups.
    view.SortBy(money, Qt::DescendingOrder);
    // Descending by amount inside the 北京 group: 100.5, 1.5, then the null amount last.
    EXPECT_EQ(shown().mid(2, 4),
              QStringList({"G:城市 : 北京  (3)    金额合计:102", "甲公司", "戊公司", "丙公司"}));

    // The argument is a display row. Row 2 is the 北京 heading, after the 上海 heading and its one
    // row. Collapsing it hides three rows: 8 becomes 5.
    view.Model()->toggleGroup(2);
    EXPECT_EQ(shown().size(), 5);
    EXPECT_EQ(view.Model()->displayRow(0), -1); // 甲公司 sits in the collapsed group
    view.ExpandAll();
    EXPECT_EQ(shown().size(), 8);
    // Removing the grouping leaves only the five data rows.
    view.GroupBy({});
    EXPECT_EQ(shown().size(), 5);
}

TEST_F(GridFixture, SortingByNumberTextAndDate)
{
    struct Case {
        TGridColumn *col;
        Qt::SortOrder order;
        QStringList names;
    };
    // The date column is added after SetDataSet, and the view can still sort on it.
    TGridColumn *date = view.AddColumn("INDATE", "登记日期");
    // A null amount or null date sorts first ascending and last descending. A null column restores
    // dataset order.
    const Case cases[] = {
        {money, Qt::AscendingOrder, {"丙公司", "戊公司", "丁公司", "乙公司", "甲公司"}},
        {money, Qt::DescendingOrder, {"甲公司", "乙公司", "丁公司", "戊公司", "丙公司"}},
        {date, Qt::AscendingOrder, {"丁公司", "丙公司", "甲公司", "乙公司", "戊公司"}},
        {nullptr, Qt::AscendingOrder, {"甲公司", "乙公司", "丙公司", "丁公司", "戊公司"}},
    };
    for (const Case &c : cases) {
        view.SortBy(c.col, c.order);
        EXPECT_EQ(shown(), c.names);
    }
}

TEST_F(GridFixture, UsersFilterOffersDistinctValuesAndIsClearedFromCode)
{
    // Distinct values are looked up by view column index and come back deduplicated, in code point
    // order.
    EXPECT_EQ(view.Model()->distinctValues(view.IndexOf(city)),
              QStringList({"上海", "北京", "广州"}));
    // A filter with two values keeps rows matching either of them.
    view.SetColumnFilter(city, {QStringLiteral("上海"), QStringLiteral("广州")});
    EXPECT_EQ(shown(), QStringList({"乙公司", "丁公司"}));
    // The filter bar is shown only while a user filter is active.
    EXPECT_TRUE(view.findChild<QWidget *>("FilterBar")->isVisibleTo(&view));
    // Values of another column are offered among the rows the filter leaves.
    EXPECT_EQ(view.Model()->distinctValues(view.IndexOf(kp)), QStringList({"0", "1"}));
    // Clearing from code hides the bar again and brings back all five rows.
    view.ClearFilter();
    EXPECT_FALSE(view.HasFilter());
    EXPECT_EQ(shown().size(), 5);
    EXPECT_FALSE(view.findChild<QWidget *>("FilterBar")->isVisibleTo(&view));
}

TEST_F(GridFixture, SelectedRowsComeBackInSelectionOrder)
{
    // SelectRow without the second argument starts a new selection, and true adds to it.
    // SelectedRows returns dataset rows in the order they were picked.
    view.SetMultiSelect(true);
    view.SelectRow(3);
    view.SelectRow(0, true);
    view.SelectRow(4, true);
    EXPECT_EQ(names(view.SelectedRows()), QStringList({"丁公司", "甲公司", "戊公司"}));

    // Sorting keeps the selection and its order.
    view.SortBy(name, Qt::DescendingOrder);
    // The list holds dataset rows, so a new sort order leaves both the rows and their order
    // unchanged.
    EXPECT_EQ(names(view.SelectedRows()), QStringList({"丁公司", "甲公司", "戊公司"}));

    // Rows the user's filter hides are not selected; clearing it brings them back.
    view.SetColumnFilter(city, {QStringLiteral("北京")});
    // 丁公司 is the 广州 client, so the 北京 filter drops it from the list until the filter is cleared.
    EXPECT_EQ(names(view.SelectedRows()), QStringList({"甲公司", "戊公司"}));
    view.ClearFilter();
    EXPECT_EQ(names(view.SelectedRows()), QStringList({"丁公司", "甲公司", "戊公司"}));

    // Deselecting one keeps the order of the rest.
    view.Table()->selectionModel()->select(
        view.Model()->index(view.Model()->displayRow(0), 0),
        QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // Deselecting through Qt's selection model updates the view's list. Dataset row 0 is mapped to
    // its display row first.
    EXPECT_EQ(names(view.SelectedRows()), QStringList({"丁公司", "戊公司"}));

    // A new content of the dataset starts without a selection.
    ds->CopyFrom(*MakeDataSet({{"ClientName", ftString}}, {{"X"}}));
    // A new content resets the selection even though the old rows are gone.
    EXPECT_TRUE(view.SelectedRows().isEmpty());
}

TEST_F(GridFixture, CursorFollowsTheGridAndTheGridFollowsTheCursor)
{
    // After sorting, display rows no longer equal dataset rows, so the check below goes through
    // displayRow.
    view.SortBy(name, Qt::DescendingOrder); // grid order differs from dataset order
    const int display = view.Model()->displayRow(3);
    view.Table()->setCurrentIndex(view.Model()->index(display, 0));
    // RecNo counts from 1, so dataset row 3 reads 4.
    EXPECT_EQ(ds->RecNo(), 4);

    // Moving the dataset cursor moves the grid's current row to the matching display row.
    ds->First();
    EXPECT_EQ(view.Model()->dataSetRow(view.Table()->currentIndex().row()), 0);

    // A refused post keeps the cursor, and the grid stays with it.
    ds->BeforePost = [](TClientDataSet *) { ShowMsg(QStringLiteral("客户名称不能为空。"), true); };
    // Emptying the name sets up a post that BeforePost will refuse.
    ds->Edit();
    ds->FieldByName("ClientName")->SetAsString(QString());
    // Moving to another grid row first posts the pending edit. The post is refused, so RecNo stays
    // 1, the state stays dsEdit and the grid's current row returns to dataset row 0.
    view.Table()->setCurrentIndex(view.Model()->index(view.Model()->displayRow(2), 0));
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(view.Model()->dataSetRow(view.Table()->currentIndex().row()), 0);
    EXPECT_EQ(prompts.messages(), QStringList({"客户名称不能为空。"}));
}

TEST_F(GridFixture, CheckBoxCellStoresOneAndZeroAndPosts)
{
    // AfterPost counts posts, to show that a checkbox change is posted by itself.
    int posts = 0;
    ds->AfterPost = [&](TClientDataSet *) { ++posts; };
    // Dataset row 1 has IsKP 0, so its cell starts unchecked.
    const QModelIndex cell = view.Model()->index(view.Model()->displayRow(1), view.IndexOf(kp));
    EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Checking stores 1 in dataset column 4, IsKP, and posts at once, back to dsBrowse.
    ASSERT_TRUE(view.Model()->setData(cell, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ds->displayText(1, 4), QStringLiteral("1"));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(posts, 1);

    // With editing off, setData returns false and the stored 1 stays.
    view.SetEditing(false);
    EXPECT_FALSE(view.Model()->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(ds->displayText(1, 4), QStringLiteral("1"));
}

TEST_F(GridFixture, LayoutRoundTripByColumnKey)
{
    // The file's name and folder hold non-ASCII characters.
    const QString file = ScratchDir("layout") + "/客户资料.INI";
    // Visual order becomes amount, name, city, IsKP, ID. The file also stores a width, a hidden
    // column, a sort and a grouping.
    view.MoveColumn(money, 0);
    money->SetWidth(133);
    city->SetVisible(false);
    view.SortBy(money, Qt::DescendingOrder);
    view.GroupBy({kp});
    ASSERT_TRUE(view.StoreToIniFile(file));

    // A later version of the view with a column more still reads the file.
    TGridView other;
    // The second view has an extra column added first and no ID column. Columns are matched by
    // field name, not by position.
    other.setObjectName(QStringLiteral("View1"));
    TGridColumn *extra = other.AddColumn("Province", "省份");
    TGridColumn *n2 = other.AddColumn("ClientName", "客户名称", 120);
    TGridColumn *c2 = other.AddColumn("City", "城市", 60);
    TGridColumn *m2 = other.AddColumn("NoGetMoney", "待收款", 80);
    TGridColumn *k2 = other.AddColumn("IsKP", "是否开票", 50);
    other.SetDataSet(ds.get());
    ASSERT_TRUE(other.RestoreFromIniFile(file));
    // Matched columns take the stored order. The unmatched extra column goes last and stays
    // visible.
    EXPECT_EQ(other.ColumnsInVisualOrder().mid(0, 4), QList<TGridColumn *>({m2, n2, c2, k2}));
    EXPECT_EQ(other.ColumnsInVisualOrder().last(), extra);
    EXPECT_EQ(m2->Width(), 133);
    EXPECT_FALSE(c2->Visible());
    EXPECT_TRUE(extra->Visible());
    EXPECT_EQ(other.SortColumn(), m2);
    EXPECT_EQ(other.SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(other.GroupColumns(), QList<TGridColumn *>({k2}));

    // Nothing stored, or a newer format: the view stays as it is.
    EXPECT_FALSE(other.RestoreFromIniFile(ScratchDir("layout-none") + "/missing.INI"));
    // A layout version above the one the view writes makes the restore return false without
    // applying anything, so the width of 50 set next survives.
    QSettings newer(file, QSettings::IniFormat);
    newer.setValue("Layout/Version", 99);
    newer.sync();
    m2->SetWidth(50);
    EXPECT_FALSE(other.RestoreFromIniFile(file));
    EXPECT_EQ(m2->Width(), 50);
}

TEST_F(GridFixture, ApplyRightsHidesNavigatorButtons)
{
    // From the cases: 7 grants all three, 5 grants insert and delete, 2 grants only edit. Insert
    // also governs Inserting and the new-item row. Edit governs both the Edit and Post buttons.
    // First and Cancel stay visible in every case.
    struct Case {
        int rights;
        bool insert, edit, remove;
    };
    // -1 (the role lacks the function) grants nothing.
    for (const Case &c : {Case{7, true, true, true}, Case{5, true, false, true},
                          Case{0, false, false, false}, Case{-1, false, false, false},
                          Case{2, false, true, false}}) {
        TGridView v;
        v.SetNewItemRowVisible(true);
        ApplyRights(c.rights, &v);
        TDBNavigator *nav = v.Navigator();
        EXPECT_EQ(nav->ButtonVisible(nbInsert), c.insert) << c.rights;
        EXPECT_EQ(v.Inserting(), c.insert) << c.rights;
        EXPECT_EQ(v.NewItemRowVisible(), c.insert) << c.rights;
        EXPECT_EQ(nav->ButtonVisible(nbEdit), c.edit) << c.rights;
        EXPECT_EQ(nav->ButtonVisible(nbPost), c.edit) << c.rights;
        EXPECT_EQ(v.Editing(), c.edit) << c.rights;
        EXPECT_EQ(nav->ButtonVisible(nbDelete), c.remove) << c.rights;
        EXPECT_EQ(v.Deleting(), c.remove) << c.rights;
        EXPECT_TRUE(nav->ButtonVisible(nbFirst));
        EXPECT_TRUE(nav->ButtonVisible(nbCancel));
        // Nothing is switched back on.
        ApplyRights(7, &v);
        EXPECT_EQ(nav->ButtonVisible(nbInsert), c.insert);
    }
}

TEST_F(GridFixture, NavigatorDeleteAsksFirst)
{
    TDBNavigator *nav = view.Navigator();
    // The first scripted answer, 2, leaves the record. The second, 1, lets the delete go through.
    prompts.confirmAnswers = {2, 1};
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ds->RecordCount(), 5);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ds->RecordCount(), 4);
    // Both clicks show the same confirm prompt with the navigator's delete text.
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(prompts.shown[0].text, TDBNavigator::ConfirmDeleteText());

    // Enabled states follow the cursor and the state.
    ds->First();
    // On the first record Prior is disabled. Post is enabled only while the dataset is being
    // edited.
    EXPECT_FALSE(nav->Button(nbPrior)->isEnabled());
    EXPECT_TRUE(nav->Button(nbNext)->isEnabled());
    EXPECT_FALSE(nav->Button(nbPost)->isEnabled());
    nav->BtnClick(nbEdit);
    EXPECT_TRUE(nav->Button(nbPost)->isEnabled());
    nav->BtnClick(nbCancel);
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(GridFixture, NewItemRowAppendsARecord)
{
    view.SetNewItemRowVisible(true);
    // A click on the new-item row appends: the dataset enters dsInsert and the count already
    // includes the new record.
    view.NewItemRowClick();
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->RecordCount(), 6);
    ds->Cancel();
    // With inserting off, the click changes nothing and the row widget is hidden.
    view.SetInserting(false);
    view.NewItemRowClick();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_FALSE(view.findChild<QWidget *>("NewItemRow")->isVisibleTo(&view));
}

TEST_F(GridFixture, FindViewColumnAndApplyCstFld)
{
    for (int n = 1; n <= 4; ++n)
        view.AddColumn(QStringLiteral("FLD%1").arg(n), QStringLiteral("FLD%1").arg(n));
    // The lookup by field name ignores case and returns nullptr for an unknown field.
    EXPECT_EQ(FindViewColumn(&view, "clientname"), name);
    EXPECT_EQ(FindViewColumn(&view, "nope"), nullptr);

    // FLD3 has no definition row and FLD5 no column: both are left alone.
    auto cst = MakeDataSet({{"TID", ftString}, {"Col", ftString}, {"Cap", ftString},
                            {"IsUse", ftString}},
                           {{"2", "FLD1", "联系人字段", "1"},
                            {"1", "FLD1", "客户来源", "1"},
                            {"1", "FLD2", "备用", "0"},
                            {"1", "FLD4", "网址", "1"},
                            {"1", "FLD5", "邮箱", "1"}});
    ApplyCstFld(QStringLiteral("1"), cst.get(), &view);
    struct Case {
        const char *field;
        const char *caption;
        bool visible;
    };
    for (const Case &c : {Case{"FLD1", "客户来源", true}, Case{"FLD2", "备用", false},
                          Case{"FLD3", "FLD3", true}, Case{"FLD4", "网址", true}}) {
        TGridColumn *col = FindViewColumn(&view, QString::fromLatin1(c.field));
        EXPECT_EQ(col->Caption(), QString::fromUtf8(c.caption)) << c.field;
        EXPECT_EQ(col->Visible(), c.visible) << c.field;
    }
}

TEST_F(GridFixture, ExportWritesWhatTheGridShowsAndRestoresTheView)
{
    // Test mode keeps the standard paths used by the save dialog away from the user's real
    // folders. It is switched off again after the loop.
    QStandardPaths::setTestModeEnabled(true);
    const QString dir = ScratchDir("export");
    // The indicator, group-by box and new-item row are switched on, together with the footer from
    // SetUp. The export must put all four back after each case.
    view.SetIndicatorVisible(true);
    view.SetGroupByBoxVisible(true);
    view.SetNewItemRowVisible(true);
    view.MoveColumn(money, 0);
    view.GroupBy({city});
    view.SortBy(money, Qt::DescendingOrder);
    // Display row 0 is the 上海 heading. The file must still list every row.
    view.Model()->toggleGroup(0); // collapsed groups are exported expanded

    struct Case {
        QString answer; // the file chosen; empty: cancelled
        bool written;
        QString message; // how the one message shown starts; empty: none
    };
    const Case cases[] = {
        {QString(), false, {}},
        {dir + "/out.xls", true, {}},
        {dir + "/out.xlsx", true, {}},
        {dir + "/no/such/folder/out.xls", false, "导出失败: 文件夹不存在 ("},
        {dir + "/no/such/folder/out.xlsx", false, "导出失败: 文件夹不存在 ("},
    };
    for (const Case &c : cases) {
        prompts.clear();
        prompts.fileAnswers = {c.answer};
        ExportGridXls(QStringLiteral("客户资料"), &view);
        // The first prompt of every run is the save dialog, cancelled or not.
        ASSERT_EQ(prompts.shown.front().kind, QStringLiteral("save"));
        const QString suggested = prompts.shown.front().text;
        // The suggested name is the caption prefixed with today's date in parentheses and ending
        // in .xls, in the personal documents folder.
        EXPECT_TRUE(suggested.endsWith(u'(' + QDate::currentDate().toString("yyyy-MM-dd") +
                                       QStringLiteral(")客户资料.xls")))
            << suggested.toStdString();
        EXPECT_TRUE(suggested.startsWith(GetSpecialDir(CSIDL_PERSONAL)));
        // A file exists only for the two cases that name an existing folder.
        EXPECT_EQ(!c.answer.isEmpty() && QFile::exists(c.answer), c.written);
        // Cancelling shows no message. A missing folder shows exactly one, starting with the
        // failure text.
        ASSERT_EQ(prompts.messages().size(), c.message.isEmpty() ? 0 : 1);
        if (!c.message.isEmpty())
            EXPECT_TRUE(prompts.messages().front().startsWith(c.message))
                << prompts.messages().front().toStdString();
        // Every exit restores the four settings.
        EXPECT_TRUE(view.FooterVisible());
        EXPECT_TRUE(view.IndicatorVisible());
        EXPECT_TRUE(view.NewItemRowVisible());
        EXPECT_TRUE(view.GroupByBoxVisible());
    }
    QStandardPaths::setTestModeEnabled(false);

    // The .xls holds the captions of the visible columns in their order, the
    // group headings and every row.
    const void *h = nullptr;
    // encodeName turns the path into the local 8-bit form that freexl_open takes.
    ASSERT_EQ(freexl_open(QFile::encodeName(dir + "/out.xls").constData(), &h), FREEXL_OK);
    freexl_select_active_worksheet(h, 0);
    unsigned rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    // 1 caption row, 3 group headings and 5 data rows.
    EXPECT_EQ(rows, 1u + 3u + 5u);
    EXPECT_EQ(cols, 4); // ID is hidden
    // Text, shared-string and date cells come back as their text. Integers and doubles are turned
    // into numbers, and any other cell type, such as an empty cell, gives an empty string.
    auto text = [&](unsigned r, unsigned short c) {
        FreeXL_CellValue v;
        freexl_get_cell_value(h, r, c, &v);
        if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT ||
            v.type == FREEXL_CELL_DATE)
            return QString::fromUtf8(v.value.text_value);
        if (v.type == FREEXL_CELL_INT)
            return QString::number(v.value.int_value);
        if (v.type == FREEXL_CELL_DOUBLE)
            return QString::number(v.value.double_value);
        return QString();
    };
    // Captions follow the visual order, with the amount column moved to the front.
    EXPECT_EQ(QStringList({text(0, 0), text(0, 1), text(0, 2), text(0, 3)}),
              QStringList({"待收款", "客户名称", "城市", "是否开票"}));
    // A group heading fills column 0 of its own row. The "#" summary shows 20.25 as 20.
    EXPECT_EQ(text(1, 0), QStringLiteral("城市 : 上海  (1)    金额合计:20"));
    EXPECT_EQ(QStringList({text(2, 0), text(2, 1)}), QStringList({"20.25", "乙公司"}));
    EXPECT_EQ(text(3, 0), QStringLiteral("城市 : 北京  (3)    金额合计:102"));
    // Inside the 北京 group the rows follow the descending sort: 100.5, 1.5, then the null amount.
    EXPECT_EQ(QStringList({text(4, 1), text(5, 1), text(6, 1)}),
              QStringList({"甲公司", "戊公司", "丙公司"}));
    EXPECT_EQ(text(6, 0), QString()); // null amount: no cell
    freexl_close(h);
}

// Text over the cell limit is cut, and the user hears once how many cells were.
TEST_F(GridFixture, ExportTellsOnceHowManyCellsWereCut)
{
    // The first two records get 40000-character names, over the 32767-character limit the message
    // reports.
    ds->First();
    for (int i = 0; i < 2; ++i) {
        ds->Edit();
        ds->FieldByName("ClientName")->SetAsString(QString(40000, u'长'));
        ds->Post();
        ds->Next();
    }
    const QString dir = ScratchDir("export-cut");
    // Both formats cut the text, report two cells in a single message, and still write the file.
    for (const char *name : {"/cut.xls", "/cut.xlsx"}) {
        prompts.clear();
        prompts.fileAnswers = {dir + name};
        ExportGridXls(QStringLiteral("客户资料"), &view);
        EXPECT_EQ(prompts.messages(),
                  QStringList{"已导出。2 个单元格的文字超过 32767 个字符,超出的部分没有导出"});
        EXPECT_TRUE(QFile::exists(dir + name));
    }
}
