/*
 * Fills combo boxes from dataset rows and stores each row's ID as the item's data. FillPicker
 * clears the list and puts an all-entry with value 0 in front of the rows.
 */
#include "ComboItems.h"

#include <QComboBox>

#include "data/ClientDataSet.h"

void AddDataSetItems(QComboBox *List, const TClientDataSet &DataSet, const QString &TextField)
{
    const int text = DataSet.FieldIndex(TextField);
    const int id = DataSet.FieldIndex(QStringLiteral("ID"));
    if (!DataSet.Active() || text < 0 || id < 0)
        return;
    for (int r = 0; r < DataSet.rowCount(); ++r)
        List->addItem(DataSet.displayText(r, text), DataSet.integerAt(r, id));
}

void FillPicker(QComboBox *List, const TClientDataSet &DataSet, const QString &TextField)
{
    List->clear();
    List->addItem(QStringLiteral("-全部-"), qlonglong(0));
    AddDataSetItems(List, DataSet, TextField);
    List->setCurrentIndex(0);
}
