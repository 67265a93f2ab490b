#pragma once
// The columns of a client list and of a client's contacts, follow-ups, sales and transfer
// history. The client data frame and the query frame show the same lists (the query frame's
// are twins of the data frame's), so both build their grids here.

#include <QString>

class QWidget;
class TClientDataSet;
class TGridView;

// A grid of a client's detail rows on `ds`: footer shown, no group-by box.
TGridView *MakeDetailView(const char *name, TClientDataSet *ds, QWidget *parent);

// Department, owner, name, place, dates, the four classifications, the outstanding amount,
// FLD1 ... FLD10 and a hidden ID; the footer counts rows under the name (countFormat, e.g.
// "合计 #") and sums the outstanding amount.
void AddClientColumns(TGridView *view, const QString &countFormat);

// ClientLink rows: name (counted in the footer), sex, birthday, duty, the numbers, address,
// nickname, remark, FLD1 ... FLD10 and a hidden ID.
void AddContactColumns(TGridView *view);

// ClientRec rows: recorder, way (counted), content in a memo pop-up, time, contact, remark.
void AddFollowUpColumns(TGridView *view);

// ClientSale rows: seller, enquiry way (counted), date, amounts (summed, also per group),
// the two ticks, remark.
void AddSaleColumns(TGridView *view);

// The pick lists of the editable columns: the four classifications, province and city of
// the client list, the enquiry way of the sales, the way of the follow-ups (dictionary lists
// and the reference lists of DM, as loaded now).
void FillClientListItems(TGridView *clients, TGridView *followUps, TGridView *sales);

// ClientChg rows, read-only: time, acting user, former and new owner, reason.
void AddTransferColumns(TGridView *view);
