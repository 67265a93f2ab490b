/*
 * Builds the client edit dialog. The constructor adds eleven editors bound to client columns,
 * limits the amount editor to numbers and marks the two system dates AlwaysDisabled. It then calls
 * FormCreate, which applies the 客户资料 rights and fills all six pick lists from dictionaries and
 * from DM's province and city datasets. Execute hands a fresh dialog and the caller's dataset to
 * TRecordEditDialog::Execute.
 */
#include "UnitFrmClientEdit.h"

#include <QRegularExpressionValidator>

#include "data/ReferenceLists.h"
#include "data/UnitDM.h"

TFrmClientEdit::TFrmClientEdit(QWidget *owner)
    : TRecordEditDialog(owner, "FrmClientEdit", QStringLiteral("客户编辑"), QSize(538, 511))
{
    EClientName = AddField<TDBEdit>("EClientName", QStringLiteral("客户名称"), "ClientName", 0, 2);
    NextRow();
    EProvince = AddField<TDBComboBox>("EProvince", QStringLiteral("省份"), "Province");
    ECITY = AddField<TDBComboBox>("ECITY", QStringLiteral("城市"), "CITY", 1);
    NextRow();
    EINDATE = AddField<TDBDateEdit>("EINDATE", QStringLiteral("登记日期"), "INDATE");
    ELDATE = AddField<TDBDateEdit>("ELDATE", QStringLiteral("最后联系"), "LDATE", 1);
    NextRow();
    EsLevel = AddField<TDBListBox>("EsLevel", QStringLiteral("客户等级"), "sLevel");
    DBEdit11 = AddField<TDBEdit>("DBEdit11", QStringLiteral("待收款金额"), "NoGetMoney", 1);
    NextRow();
    ENextDate = AddField<TDBDateEdit>("ENextDate", QStringLiteral("下次联系"), "NextDate");
    EsType = AddField<TDBListBox>("EsType", QStringLiteral("客户类型"), "sType", 1);
    NextRow();
    EconsultType = AddField<TDBListBox>("EconsultType", QStringLiteral("咨询方式"), "consultType");
    ETrade = AddField<TDBListBox>("ETrade", QStringLiteral("所属行业"), "Trade", 1);
    AddCustomFields();

    // The amount is a number: what cannot be one is never typed in.
    DBEdit11->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(-?\d{0,15}(\.\d{0,4})?)")), DBEdit11));
    // The validator above takes an optional minus, up to 15 digits and up to 4 decimals:
    // -1234.5678 is accepted, but a fifth decimal or a ';' cannot be typed.
    DBEdit11->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    KeepEditable(DBEdit11);
    AlwaysDisabled(EINDATE);
    AlwaysDisabled(ELDATE);
    // FormCreate fills the editors' item lists, so it runs only after every editor exists and
    // before FitSize.
    FormCreate();
    FitSize(true);
}

void TFrmClientEdit::FormCreate()
{
    ApplyRights(QStringLiteral("客户资料"));
    EsLevel->SetItems(DictItems(QStringLiteral("客户等级")));
    EsType->SetItems(DictItems(QStringLiteral("客户类型")));
    ETrade->SetItems(DictItems(QStringLiteral("客户行业")));
    EconsultType->SetItems(DictItems(QStringLiteral("咨询方式")));
    // The province and city choices read the SV column of DM->CDSProvince and DM->CDSCITY, so DM
    // must exist before any client dialog is built.
    EProvince->SetItems(FieldTexts(DM->CDSProvince, QStringLiteral("SV")));
    ECITY->SetItems(FieldTexts(DM->CDSCITY, QStringLiteral("SV")));
    ApplyCustomFields(QStringLiteral("1"));
}

void TFrmClientEdit::Execute(QWidget *owner, TClientDataSet *DataSet)
{
    TRecordEditDialog::Execute(new TFrmClientEdit(owner), DataSet);
}
