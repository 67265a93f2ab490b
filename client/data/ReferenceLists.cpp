#include "data/ReferenceLists.h"

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"

QStringList DictItems(const QString &ListName)
{
    TClientDataSet &dict = DM->CDSDICT;
    if (!dict.Active())
        return {};
    // The list names are the program's own constants; a quote could only come from a typo.
    dict.SetFilter(QStringLiteral("SN=") + u'\'' + QString(ListName).remove(u'\'') + u'\'');
    dict.SetFiltered(true);
    return FieldTexts(dict, QStringLiteral("SV"));
}

QStringList FieldTexts(const TClientDataSet &DataSet, const QString &FieldName)
{
    QStringList out;
    const int col = DataSet.Active() ? DataSet.FieldIndex(FieldName) : -1;
    if (col < 0)
        return out;
    out.reserve(DataSet.rowCount());
    for (int r = 0; r < DataSet.rowCount(); ++r)
        out << DataSet.displayText(r, col);
    return out;
}
