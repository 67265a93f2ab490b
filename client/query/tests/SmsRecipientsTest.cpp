// Who "发送短信" sends to: the selected contact rows of a dataset filled here, read in
// selection order, checked with IsMobile; then the dialog.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "data/ClientDataSet.h"
#include "testsupport/ScriptedPrompts.h"
#include "query/SmsRecipients.h"
#include "query/UnitFormSMS.h"
#include "widgets/GridColumn.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

namespace {

// Rows: client, contact, phone (a null phone where the text is "<null>").
void Fill(TClientDataSet &ds, const std::vector<std::array<const char *, 3>> &rows)
{
    // Three string fields, with one appended and posted row for each entry.
    ds.CreateDataSet({{QStringLiteral("ClientName"), ftString},
                      {QStringLiteral("SNAME"), ftString},
                      {QStringLiteral("Phone"), ftString}});
    for (const auto &r : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ClientName"))->SetAsString(QString::fromUtf8(r[0]));
        ds.FieldByName(QStringLiteral("SNAME"))->SetAsString(QString::fromUtf8(r[1]));
        // "<null>" leaves Phone unset, so that row has a null phone.
        if (std::string_view(r[2]) != "<null>")
            ds.FieldByName(QStringLiteral("Phone"))->SetAsString(QString::fromUtf8(r[2]));
        ds.Post();
    }
}

const std::vector<std::array<const char *, 3>> kContacts = {
    {"甲公司", "张三", "13800000001"},  // 0 mobile
    {"乙公司", "李四", "021-5555666"},  // 1 office number
    {"丙公司", "王五", "<null>"},       // 2 none
    {"丁公司", "赵六", "13800000001"},  // 3 the same mobile as row 0
    {"戊公司", "钱七", "0571888877"},   // 4 a number starting with 0, ten digits
    {"己公司", "孙八", "1380000000"},   // 5 ten digits starting with 1
};

TEST(SmsRecipients, KeepsSelectionOrderAndRepeats)
{
    TClientDataSet ds;
    Fill(ds, kContacts);
    struct Case {
        QList<int> rows;
        QString phone;
        int invalid;
        int lines;
    };
    // For example, {4,0,2,5}: row 4 (ten digits starting with 0) and row 0 are valid, while row 2
    // (null) and row 5 (ten digits starting with 1) are not. That gives 2 invalid and the phone
    // list "0571888877,13800000001".
    const Case cases[] = {
        {{0, 1}, "13800000001", 1, 1},
        {{3, 0}, "13800000001,13800000001", 0, 2},
        {{4, 0, 2, 5}, "0571888877,13800000001", 2, 2},
        {{1, 2, 5}, "", 3, 0},
    };
    for (const auto &c : cases) {
        const TSmsRecipients r = CollectSmsRecipients(ds, c.rows);
        EXPECT_EQ(r.Phone, c.phone);
        EXPECT_EQ(r.Invalid, c.invalid);
        // Each valid row adds one CRLF-ended line to Infos.
        EXPECT_EQ(r.Infos.count(QStringLiteral("\r\n")), c.lines);
    }
    // Infos follows the selection order, row 4 before row 0.
    EXPECT_EQ(CollectSmsRecipients(ds, {4, 0}).Infos,
              QStringLiteral("戊公司 联系人：钱七 号码:0571888877\r\n"
                             "甲公司 联系人：张三 号码:13800000001\r\n"));
}

// Runs the click as the frame's slot would and notes the dialog it opened, if any.
struct Clicked {
    QStringList messages;
    bool dialog = false;
    QString phone;
    QString memo;
};

Clicked Click(const std::function<void()> &click)
{
    ScriptedPrompts prompts;
    PromptsScope scope(prompts);
    Clicked out;
    // Queued before the click; it fires inside the modal dialog's event loop, reads the dialog and
    // closes it. If no dialog opens, processEvents below runs it, it finds no modal widget and
    // does nothing.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TFormSMS *>(QApplication::activeModalWidget());
        if (!form)
            return;
        out.dialog = true;
        out.phone = form->Phone;
        out.memo = form->Memo1->toPlainText();
        form->close();
    });
    // A refusal ends the click quietly, as in the UI; only the recorded prompts show it.
    RunGuarded(click);
    QApplication::processEvents();
    out.messages = prompts.messages();
    return out;
}

TEST(SmsRecipients, ChecksTheSelectionBeforeTheDialog)
{
    TClientDataSet ds;
    Fill(ds, kContacts);
    struct Case {
        const char *what;
        QList<int> rows;
        QStringList messages;
        bool dialog;
        QString phone;
    };
    const Case cases[] = {
        {"nothing selected", {}, {"请选联系人"}, false, {}},
        {"no mobile", {1, 2}, {"手机无效"}, false, {}},
        {"one of two", {1, 0}, {"1个手机无效"}, true, "13800000001"},
        {"all valid", {0, 4}, {}, true, "13800000001,0571888877"},
    };
    for (const auto &c : cases) {
        const Clicked got = Click([&] { SendSmsToContacts(ds, c.rows, nullptr); });
        EXPECT_EQ(got.messages, c.messages) << c.what;
        EXPECT_EQ(got.dialog, c.dialog) << c.what;
        EXPECT_EQ(got.phone, c.phone) << c.what;
    }
    const Clicked shown = Click([&] { SendSmsToContacts(ds, {1, 0}, nullptr); });
    // The dialog's memo lists only the valid row and ends each line with "\n".
    EXPECT_EQ(shown.memo, QStringLiteral("甲公司 联系人：张三 号码:13800000001\n"));
}

TEST(SmsRecipients, TheGridsFilterIsClearedFirst)
{
    TClientDataSet ds;
    Fill(ds, kContacts);
    TGridView view;
    view.SetDataSet(&ds);
    view.SetMultiSelect(true);
    TGridColumn *client = view.AddColumn(QStringLiteral("ClientName"), QStringLiteral("客户"));
    view.AddColumn(QStringLiteral("SNAME"), QStringLiteral("联系人"));
    view.AddColumn(QStringLiteral("Phone"), QStringLiteral("手机"));

    EXPECT_EQ(Click([&] { SendSmsFromView(&view, nullptr); }).messages, QStringList{"请选联系人"});

    // Selects row 4 and then row 0; this order shows up in the phone list.
    view.SelectRow(4, true);
    view.SelectRow(0, true);
    // The user's filter hides 戊公司, which stays selected.
    view.SetColumnFilter(client, {QStringLiteral("甲公司")});
    // Only 甲公司 stays visible among the selected rows.
    ASSERT_EQ(view.SelectedRowCount(), 1);
    const Clicked got = Click([&] { SendSmsFromView(&view, nullptr); });
    // The send clears the filter, so hidden row 4 is included again in selection order:
    // "0571888877,13800000001".
    EXPECT_FALSE(view.HasFilter());
    EXPECT_TRUE(got.dialog);
    EXPECT_EQ(got.phone, QStringLiteral("0571888877,13800000001"));
}

} // namespace
