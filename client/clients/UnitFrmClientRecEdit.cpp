/*
 * Builds the follow-up dialog: a method pick list from the 跟进方式 dictionary, a date-time editor, a
 * contact combo and two memos whose vertical scroll bars always show. The constructor leaves the
 * contact combo empty. Execute fills it from the caller's list before handing the dialog and
 * dataset to TRecordEditDialog::Execute.
 */
#include "UnitFrmClientRecEdit.h"

#include "data/ReferenceLists.h"

TFrmClientRecEdit::TFrmClientRecEdit(QWidget *owner)
    : TRecordEditDialog(owner, "FrmClientRecEdit", QStringLiteral("跟进记录"), QSize(566, 449))
{
    EsTitle = AddField<TDBListBox>("EsTitle", QStringLiteral("跟进方式"), "sTitle");
    EsTime = AddField<TDBDateTimeEdit>("EsTime", QStringLiteral("跟进时间"), "sTime", 1);
    NextRow();
    EPeople = AddField<TDBComboBox>("EPeople", QStringLiteral("联系人"), "People");
    NextRow();
    EsConent = AddField<TDBMemo>("EsConent", QStringLiteral("内容"), "sConent", 0, 2);
    EsConent->setMinimumSize(457, 210);
    NextRow();
    EsMemo = AddField<TDBMemo>("EsMemo", QStringLiteral("备注"), "sMemo", 0, 2);
    EsMemo->setFixedHeight(80);
    for (TDBMemo *m : {EsConent, EsMemo})
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    ApplyRights(QStringLiteral("客户跟进"));
    EsTitle->SetItems(DictItems(QStringLiteral("跟进方式")));
    FitSize(true);
}

void TFrmClientRecEdit::Execute(QWidget *owner, TClientDataSet *DataSet, const QStringList &People)
{
    auto *dlg = new TFrmClientRecEdit(owner);
    dlg->EPeople->SetItems(People);
    TRecordEditDialog::Execute(dlg, DataSet);
}
