/*
 * Turns selected grid rows into SMS recipients and opens TFormSMS on them. CollectSmsRecipients
 * keeps the rows whose Phone passes IsMobile and counts the rest as invalid. SendSmsToContacts
 * reports that outcome and fills the form, and SendSmsFromView feeds it a grid's selection.
 */
#include "query/SmsRecipients.h"

#include <QPlainTextEdit>

#include "data/ClientDataSet.h"
#include "data/UnitTool.h"
#include "query/UnitFormSMS.h"
#include "widgets/GridView.h"

TSmsRecipients CollectSmsRecipients(const TClientDataSet &DataSet, const QList<int> &Rows)
{
    TSmsRecipients r;
    const int phone = DataSet.FieldIndex(QStringLiteral("Phone"));
    const int client = DataSet.FieldIndex(QStringLiteral("ClientName"));
    const int contact = DataSet.FieldIndex(QStringLiteral("SNAME"));
    QStringList numbers;
    for (int row : Rows) {
        // A missing Phone column, a row outside the data set or a null phone counts as invalid
        // rather than failing.
        if (phone < 0 || row < 0 || row >= DataSet.rowCount() || DataSet.isNull(row, phone)) {
            ++r.Invalid;
            continue;
        }
        const QString number = DataSet.displayText(row, phone);
        if (!IsMobile(number)) {
            ++r.Invalid;
            continue;
        }
        numbers << number;
        // A missing name column leaves its part of the line empty; the number is still taken.
        const QString clientName = client < 0 ? QString() : DataSet.displayText(row, client);
        const QString contactName = contact < 0 ? QString() : DataSet.displayText(row, contact);
        r.Infos += clientName + QStringLiteral(" 联系人：") + contactName + QStringLiteral(" 号码:")
                   + number + QStringLiteral("\r\n");
    }
    r.Phone = numbers.join(u',');
    return r;
}

void SendSmsToContacts(const TClientDataSet &DataSet, const QList<int> &Rows, QWidget *Parent)
{
    if (Rows.isEmpty())
        ShowMsg(QStringLiteral("请选联系人"), true);
    const TSmsRecipients r = CollectSmsRecipients(DataSet, Rows);
    if (r.Phone.isEmpty())
        ShowMsg(QStringLiteral("手机无效"), true);
    if (r.Invalid > 0)
        ShowMsg(QString::number(r.Invalid) + QStringLiteral("个手机无效"));
    auto *form = new TFormSMS(Parent); // frees itself when closed
    form->Phone = r.Phone;
    QString infos = r.Infos;
    // Infos keeps CR LF; the text editor gets plain line feeds.
    form->Memo1->setPlainText(infos.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    form->exec();
}

void SendSmsFromView(TGridView *View, QWidget *Parent)
{
    if (!View->DataSet() || View->SelectedRowCount() == 0)
        ShowMsg(QStringLiteral("请选联系人"), true);
    View->ClearFilter();
    SendSmsToContacts(*View->DataSet(), View->SelectedRows(), Parent);
}
