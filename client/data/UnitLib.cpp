/*
 * Applies the client ownership rule: administrators, users with IsUse 2, the shared owner's
 * clients and the user's own clients pass. Any other case cancels the pending change, then aborts
 * through ShowMsg.
 */
#include "UnitLib.h"

#include "ClientDataSet.h"
#include "UnitGlobal.h"
#include "UnitTool.h"

void CheckOwner(TClientDataSet *DataSet, const QString &OwnerID)
{
    if (Global->IsAdmin == 1 || Global->IsUse == 2)
        return;
    if (OwnerID == QLatin1String(kSharedOwnerId) || OwnerID == Global->UID)
        return;
    // The cancel comes before the message, so the edit is already undone when EAbort unwinds the
    // handler.
    DataSet->Cancel();
    ShowMsg(QStringLiteral("非管理员只能修改删除本人所属的客户"), true);
}

void CheckClientOwner(TClientDataSet *DataSet)
{
    CheckOwner(DataSet, DataSet->FieldByName(QStringLiteral("UUID"))->AsString());
}
