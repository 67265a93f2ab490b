#pragma once
// Pick lists from the data module's reference data: the values of one dictionary list, or
// the texts of one column of a loaded dataset. Every screen with pick lists fills them here.

#include <QString>
#include <QStringList>

class TClientDataSet;

// The SV of every dictionary entry whose SN is ListName, in the dictionary's order. The
// dictionary is left filtered on that list (the screens rely on nothing else).
QStringList DictItems(const QString &ListName);

// The display text of FieldName in every row the dataset shows, in order; empty when the
// dataset is closed or has no such column. The cursor does not move.
QStringList FieldTexts(const TClientDataSet &DataSet, const QString &FieldName);
