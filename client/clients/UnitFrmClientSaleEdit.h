#pragma once
// TFrmClientSaleEdit "成单记录": one sale of the grid's dataset in bound editors.

#include "RecordEditDialog.h"

class TDBCalcEdit;
class TDBCheckBox;
class TDBDateEdit;
class TDBListBox;
class TDBMemo;

class TFrmClientSaleEdit : public TRecordEditDialog {
    Q_OBJECT
public:
    explicit TFrmClientSaleEdit(QWidget *owner = nullptr);
    static void Execute(QWidget *owner, TClientDataSet *DataSet);

    TDBListBox *EconsultType;
    TDBDateEdit *EsDate;
    TDBCalcEdit *EsMoney;
    TDBCalcEdit *EsMoney1;
    TDBCheckBox *EIsKP;
    TDBCheckBox *EIsZSale;
    TDBMemo *EsMemo;
};
