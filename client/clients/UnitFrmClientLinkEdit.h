#pragma once
// TFrmClientLinkEdit "客户联系人": one contact of the grid's dataset in bound editors.

#include "RecordEditDialog.h"

class TDBDateEdit;
class TDBEdit;
class TDBListBox;

class TFrmClientLinkEdit : public TRecordEditDialog {
    Q_OBJECT
public:
    explicit TFrmClientLinkEdit(QWidget *owner = nullptr);
    static void Execute(QWidget *owner, TClientDataSet *DataSet);

    TDBEdit *ESNAME;
    TDBListBox *ESEX;
    TDBDateEdit *EBorn;
};
