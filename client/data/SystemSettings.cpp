/*
 * Reloads the settings table, then copies three of its values into Global by looking up each
 * setting's SN row.
 */
#include "data/SystemSettings.h"

#include "data/UnitDM.h"
#include "data/UnitGlobal.h"

void LoadSystemSettings()
{
    TClientDataSet &cds = DM->CDSSETTING;
    DoGetSql(QStringLiteral("SELECT * FROM xSetting "), &cds);
    auto setting = [&cds](const char *sn, const char *column) {
        // A closed dataset or a missing column gives an empty text instead of a failed lookup.
        if (!cds.Active() || !cds.FindField(QString::fromLatin1(column)))
            return QString();
        const QVariant v =
            cds.Lookup(QStringLiteral("SN"), QString::fromLatin1(sn), QString::fromLatin1(column));
        return v.isValid() ? v.toString() : QString();
    };
    Global->WSULOGIN = setting("WSULOGIN", "SV");
    Global->WSPASS = setting("WSPASS", "SV");
    Global->MAXREC = setting("MAXREC", "IV");
}
