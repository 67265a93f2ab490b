/*
 * Builds the client contact dialog with twelve bound editors, keeping only the name, sex and
 * birthday as members. The sex list is fixed in code to 男 and 女. The constructor then applies the
 * 客户联系人 rights and the custom fields before FitSize(false). Execute opens a fresh dialog on the
 * caller's dataset.
 */
#include "UnitFrmClientLinkEdit.h"

TFrmClientLinkEdit::TFrmClientLinkEdit(QWidget *owner)
    : TRecordEditDialog(owner, "FrmClientLinkEdit", QStringLiteral("客户联系人"), QSize(534, 533))
{
    ESNAME = AddField<TDBEdit>("ESNAME", QStringLiteral("姓名"), "SNAME");
    ESEX = AddField<TDBListBox>("ESEX", QStringLiteral("性别"), "SEX", 1);
    NextRow();
    EBorn = AddField<TDBDateEdit>("EBorn", QStringLiteral("生日"), "Born");
    AddField<TDBEdit>("EDuty", QStringLiteral("职务"), "Duty", 1);
    NextRow();
    AddField<TDBEdit>("ETel", QStringLiteral("办公电话"), "Tel");
    AddField<TDBEdit>("EFax", QStringLiteral("传真"), "Fax", 1);
    NextRow();
    AddField<TDBEdit>("EPhone", QStringLiteral("手机"), "Phone");
    AddField<TDBEdit>("EHomeTel", QStringLiteral("家庭电话"), "HomeTel", 1);
    NextRow();
    AddField<TDBEdit>("EQQ", QStringLiteral("QQ"), "QQ");
    AddField<TDBEdit>("ENick", QStringLiteral("昵称"), "Nick", 1);
    NextRow();
    AddField<TDBEdit>("EAddr", QStringLiteral("地址"), "Addr", 0, 2);
    NextRow();
    AddField<TDBEdit>("EsMemo", QStringLiteral("备注"), "sMemo", 0, 2);
    AddCustomFields();
    // Unlike the pick lists of the other client dialogs, this list comes from no dictionary.
    ESEX->SetItems({QStringLiteral("男"), QStringLiteral("女")});

    ApplyRights(QStringLiteral("客户联系人"));
    ApplyCustomFields(QStringLiteral("2"));
    FitSize(false);
}

void TFrmClientLinkEdit::Execute(QWidget *owner, TClientDataSet *DataSet)
{
    TRecordEditDialog::Execute(new TFrmClientLinkEdit(owner), DataSet);
}
