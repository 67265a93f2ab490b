#include "data/Login.h"

#include <QVariant>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitTool.h"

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
    // Every statement that sets a password stores the digest of its literal form, "<" and
    // ">" turned into "《" and "》" and quotes dropped; the password typed is compared in the
    // same form, so that the password a user chose is the one that logs him in. The session
    // keeps it as typed (Global->PASS): the password change compares typed text with it.
    DoGetProc(QStringLiteral("PP_Login"), QVariantList{login, SqlStr(password, true)}, &CDS, 1);
    if (!CDS.Active())
        return LoginResult::NoConnection;
    // PP_Login answers no row for a wrong name or password (or a disabled account); more
    // than one row is no login either.
    if (!ApplyLoginRow(CDS, password))
        return LoginResult::Refused;
    DM->InitData();
    return LoginResult::Ok;
}
