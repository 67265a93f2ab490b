#pragma once
// The write rules of an editable reference list (roles, search roles, departments, the
// dictionary): a grid with a new-item row over rows "ID" plus one or more text fields, each
// post checked for empty values and sent as an INSERT or UPDATE, each delete sent as a
// DELETE, a refusal shown and the row left as the user left it. A new row is stored and the
// list reloaded, so that it shows the ID the server gave it.

#include <QString>
#include <QStringList>

#include <functional>

class TClientDataSet;

struct TRefList {
    QString Table;             // "xRole"
    QStringList InsertFields;  // in the column order of the INSERT: {"SN", "SV"}
    QStringList UpdateFields;  // in the order of the SET list: {"SV", "SN"}
    QStringList EmptyMessages; // one per InsertFields entry, checked in that order
    QString DuplicateMessage;  // a refused INSERT or UPDATE
};

// Installs BeforePost, AfterPost and BeforeDelete on the dataset. reload loads the list
// again; after a new row it is called and the cursor then looks for the new row's values.
void BindRefList(TClientDataSet *DataSet, const TRefList &List, std::function<void()> reload);
