#include "data/Login.h"

#include <QVariant>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"

QString NormalLoginName(const QString &text)
{
    return text.trimmed().toLower().remove(u'\'');
}

QString NormalPassword(const QString &text)
{
    return text.trimmed().remove(u'\'');
}

LoginResult LoginUser(const QString &login, const QString &password, TClientDataSet &CDS)
{
    DoGetProc(QStringLiteral("PP_Login"), QVariantList{login, password}, &CDS, 1);
    if (!CDS.Active())
        return LoginResult::NoConnection;
    // PP_Login answers no row for a wrong name or password (or a disabled account); more
    // than one row is no login either.
    if (!ApplyLoginRow(CDS, password))
        return LoginResult::Refused;
    DM->InitData();
    return LoginResult::Ok;
}
