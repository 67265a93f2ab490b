// The search-bound pieces: the date edit that may be empty, the pickers filled from a
// dataset, and how date-and-time and radio columns show their cells.
#include <QCalendarWidget>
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

TEST(DateEdit, ReadsADateOnlyWhenTheTextIsOneAndThePickerStartsFromIt)
{
    TDateEdit e;
    e.SetDate(QDate(2024, 2, 29));
    EXPECT_EQ(e.text(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(e.Date(), QDate(2024, 2, 29));
    // A cleared or half-typed field is no bound.
    for (const char *typed : {"", "2024-02-", "2023-02-29", "abc"}) {
        e.setText(QString::fromLatin1(typed));
        EXPECT_FALSE(e.Date().isValid()) << typed;
    }
    e.SetDate(QDate());
    EXPECT_TRUE(e.text().isEmpty());
    // The calendar drops down on today when the field holds no date, on the date otherwise;
    // a click on a day writes it in.
    e.ShowCalendar();
    auto *calendar = e.findChild<QCalendarWidget *>(QStringLiteral("Calendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate::currentDate());
    emit calendar->clicked(QDate(2025, 1, 31));
    EXPECT_EQ(e.text(), QStringLiteral("2025-01-31"));
    e.ShowCalendar();
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 1, 31));
    calendar->hide();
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
