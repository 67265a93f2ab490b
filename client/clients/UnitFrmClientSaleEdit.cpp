/*
 * Builds the sale dialog: a method pick list from the 咨询方式 dictionary, the sale date, two
 * calculator amounts for the sale and after tax, two self-captioned check boxes and a memo. It
 * then applies the 客户成单 rights and calls FitSize(true). Execute opens a fresh dialog on the
 * caller's dataset.
 */
#include "UnitFrmClientSaleEdit.h"

#include <QGridLayout>

#include "data/ReferenceLists.h"

TFrmClientSaleEdit::TFrmClientSaleEdit(QWidget *owner)
    : TRecordEditDialog(owner, "FrmClientSaleEdit", QStringLiteral("成单记录"), QSize(530, 283))
{
    EconsultType = AddField<TDBListBox>("EconsultType", QStringLiteral("咨询方式"), "consultType");
    EsDate = AddField<TDBDateEdit>("EsDate", QStringLiteral("成单日期"), "sDate", 1);
    NextRow();
    EsMoney = AddField<TDBCalcEdit>("EsMoney", QStringLiteral("成单金额"), "sMoney");
    EsMoney1 = AddField<TDBCalcEdit>("EsMoney1", QStringLiteral("税后金额"), "sMoney1", 1);
    NextRow();
    // The two flags carry their caption themselves, with no label in front.
    EIsKP = AddField<TDBCheckBox>("EIsKP", QString(), "IsKp");
    EIsKP->setText(QStringLiteral("是否开票"));
    EIsZSale = AddField<TDBCheckBox>("EIsZSale", QString(), "IsZSale", 1);
    EIsZSale->setText(QStringLiteral("是否转售后"));
    NextRow();
    EsMemo = AddField<TDBMemo>("EsMemo", QStringLiteral("备注"), "sMemo", 0, 2);
    EsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With a fixed height of 90 and the scroll bar always on, long remarks scroll inside the memo
    // and do not resize it.
    EsMemo->setFixedHeight(90);

    ApplyRights(QStringLiteral("客户成单"));
    EconsultType->SetItems(DictItems(QStringLiteral("咨询方式")));
    FitSize(true);
}

void TFrmClientSaleEdit::Execute(QWidget *owner, TClientDataSet *DataSet)
{
    TRecordEditDialog::Execute(new TFrmClientSaleEdit(owner), DataSet);
}
