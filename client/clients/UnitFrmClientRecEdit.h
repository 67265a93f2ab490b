#pragma once
// TFrmClientRecEdit "跟进记录": one follow-up of the grid's dataset in bound editors; the
// caller fills the contact list EPeople.

#include <QStringList>

#include "RecordEditDialog.h"

class TDBComboBox;
class TDBDateTimeEdit;
class TDBListBox;
class TDBMemo;

class TFrmClientRecEdit : public TRecordEditDialog {
    Q_OBJECT
public:
    explicit TFrmClientRecEdit(QWidget *owner = nullptr);
    // People: the client's contact names, in the order of the contact grid.
    static void Execute(QWidget *owner, TClientDataSet *DataSet, const QStringList &People);

    TDBListBox *EsTitle;
    TDBDateTimeEdit *EsTime;
    TDBComboBox *EPeople;
    TDBMemo *EsConent;
    TDBMemo *EsMemo;
};
