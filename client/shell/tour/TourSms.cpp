/*
 * Fills the SMS form with up to six contacts whose phone number begins with 1, plus a sample
 * message, and shoots it as "sms". Every fetched row is passed to CollectSmsRecipients, and its
 * phone list and info text go into the form. CRLF pairs in the info text become single newlines
 * for the text box. The form is closed after the picture.
 */
#include "shell/tour/TourSms.h"

#include <QPlainTextEdit>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "query/SmsRecipients.h"
#include "query/UnitFormSMS.h"

void TourSms(QWidget *parent, const std::function<void(QWidget &, const QString &)> &shoot)
{
    TClientDataSet contacts;
    DoGetSql(QStringLiteral("SELECT TOP 6 ClientName,SNAME,Phone FROM vClientLink "
                            "WHERE Phone LIKE '1%' ORDER BY ID"),
             &contacts);
    QList<int> rows;
    for (int i = 0; i < contacts.rowCount(); ++i)
        rows << i;
    const TSmsRecipients r = CollectSmsRecipients(contacts, rows);

    auto *form = new TFormSMS(parent);
    form->Phone = r.Phone;
    QString infos = r.Infos;
    form->Memo1->setPlainText(infos.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    form->E3->setPlainText(QStringLiteral("尊敬的客户：新品发布会将于下周三下午两点在公司总部举行，"
                                          "诚邀您莅临参观，届时将有专人接待。回复T退订【客户管理系统】"));
    form->show();
    shoot(*form, QStringLiteral("sms"));
    form->close();
}
