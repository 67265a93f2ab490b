#pragma once
// The recipients of "发送短信" on the query frame's tabs "客户检索" (View2) and "收藏客户"
// (View6): the selected contact rows are checked one by one and the dialog TFormSMS opens on
// those with a mobile number.
//
// The query frame's BtnSendSMSClick is one call:
//     SendSmsFromView(Sender == BtnSendSMS ? View2 : View6, this);

#include <QList>
#include <QString>

class QWidget;
class TClientDataSet;
class TGridView;

struct TSmsRecipients {
    QString Phone;  // accepted numbers joined by ","
    QString Infos;  // per accepted row: ClientName " 联系人：" SNAME " 号码:" Phone CR LF
    int Invalid = 0; // rows without a number IsMobile accepts
};

// Reads Phone, ClientName and SNAME of the given rows (grid rows of DataSet, in the order
// given; a repeated number stays repeated).
TSmsRecipients CollectSmsRecipients(const TClientDataSet &DataSet, const QList<int> &Rows);

// The click on the selected rows (in selection order): "请选联系人" and abort when there are
// none, "手机无效" and abort when no row has a mobile number, "n个手机无效" when some have
// none; then TFormSMS with the recipients, modal over Parent.
void SendSmsToContacts(const TClientDataSet &DataSet, const QList<int> &Rows, QWidget *Parent);

// The click for a grid: the selection is checked first, then the grid's own row filter is
// cleared (rows it hid stay selected) and its selected rows go to SendSmsToContacts.
void SendSmsFromView(TGridView *View, QWidget *Parent);
