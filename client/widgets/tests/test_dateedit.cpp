// The search-bound pieces: the date edit that may be empty, the pickers filled from a
// dataset, and how date-and-time and radio columns show their cells.
#include <QComboBox>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "ComboItems.h"
#include "DateEdit.h"
#include "GridModel.h"
#include "GridView.h"
#include "TestSupport.h"

namespace {

TEST(DateEdit, EmptyReadsAsNoDateUntilADateIsPickedOrTyped)
{
    TDateEdit e;
    e.resize(e.sizeHint());
    e.SetDate(QDate(2024, 2, 29));
    EXPECT_EQ(e.Text(), QStringLiteral("2024-02-29"));
    // Delete empties it wherever the caret is.
    QTest::keyClick(&e, Qt::Key_Delete);
    EXPECT_TRUE(e.IsEmpty());
    EXPECT_EQ(e.Text(), QString());
    // A digit typed into the blank starts from today, not from the hidden marker date.
    QTest::keyClick(&e, Qt::Key_1);
    EXPECT_FALSE(e.IsEmpty());
    EXPECT_GE(e.date().year(), QDate::currentDate().year() - 1);
    e.Clear();
    // So does the calendar pop-up.
    QTest::mouseClick(&e, Qt::LeftButton, {}, QPoint(e.width() - 4, e.height() / 2));
    EXPECT_EQ(e.date(), QDate::currentDate());
    e.SetDate(QDate());
    EXPECT_TRUE(e.IsEmpty());
}

TEST(ComboItems, PickerOffersAllThenEachRowWithItsID)
{
    auto ds = MakeDataSet({{"ID", ftInteger}, {"UNAME", ftString}},
                          {{7, QStringLiteral("销售部-甲")}, {12, QStringLiteral("-乙")}});
    QComboBox list;
    list.addItem(QStringLiteral("旧的"));
    FillPicker(&list, *ds, QStringLiteral("UNAME"));
    FillPicker(&list, *ds, QStringLiteral("UNAME"));
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.itemText(0), QStringLiteral("-全部-"));
    EXPECT_EQ(list.itemData(0).toLongLong(), 0);
    EXPECT_EQ(list.itemText(2), QStringLiteral("-乙"));
    EXPECT_EQ(list.itemData(2).toLongLong(), 12);
    // A closed dataset adds nothing after "-全部-".
    TClientDataSet closed;
    FillPicker(&list, closed, QStringLiteral("UNAME"));
    EXPECT_EQ(list.count(), 1);
}

TEST(GridCells, DateTimeColumnsShowMidnightAndRadioColumnsTheirCaptions)
{
    auto ds = MakeDataSet({{"T", ftDateTime}, {"IsUse", ftInteger}},
                          {{QDateTime(QDate(2024, 5, 1), QTime(0, 0)), 2},
                           {QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)), 0}});
    TGridView view;
    view.AddColumn(QStringLiteral("T"))->SetEditor(TEditorKind::DateTime);
    TGridColumn *use = view.AddColumn(QStringLiteral("IsUse"));
    use->SetEditor(TEditorKind::RadioGroup);
    use->Items = {QStringLiteral("否"), QStringLiteral("是"), QStringLiteral("修改")};
    use->ItemValues = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    view.SetDataSet(ds.get());
    TGridModel *m = view.Model();
    EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("2024-05-01 00:00:00"));
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("2024-05-01 09:30:05"));
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("修改"));
    // Captions, though stored as numbers, line up as text.
    EXPECT_EQ(m->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    view.SetDataSet(nullptr);
}

} // namespace
