#pragma once
// Drop-down lists filled from a dataset: one entry per row, the row's text with the row's ID
// as the entry's value (QComboBox::itemData), so that a choice turns back into its key.

#include <QString>

class QComboBox;
class TClientDataSet;

// Appends the entries; a closed dataset, or one without the text field or "ID", adds none.
void AddDataSetItems(QComboBox *List, const TClientDataSet &DataSet, const QString &TextField);

// A picker: cleared, then "-全部-" (no condition) with 0 and the dataset's entries; "-全部-" is
// selected.
void FillPicker(QComboBox *List, const TClientDataSet &DataSet, const QString &TextField);
