/*
 * Declares the client edit dialog. The static Execute builds one and passes it, with a dataset, to
 * TRecordEditDialog::Execute. The public editor pointers are the ones the constructor stores from
 * AddField.
 */
#pragma once
// TFrmClientEdit "客户编辑": one client of the grid's dataset in bound editors.

#include "RecordEditDialog.h"

class TDBComboBox;
class TDBDateEdit;
class TDBEdit;
class TDBListBox;

class TFrmClientEdit : public TRecordEditDialog {
    Q_OBJECT
public:
    explicit TFrmClientEdit(QWidget *owner = nullptr);
    static void Execute(QWidget *owner, TClientDataSet *DataSet);

    TDBEdit *EClientName;
    TDBComboBox *EProvince;
    TDBComboBox *ECITY;
    TDBDateEdit *EINDATE;
    TDBDateEdit *ELDATE;
    TDBListBox *EsLevel;
    TDBEdit *DBEdit11;
    TDBDateEdit *ENextDate;
    TDBListBox *EsType;
    TDBListBox *EconsultType;
    TDBListBox *ETrade;

private:
    void FormCreate();
};
