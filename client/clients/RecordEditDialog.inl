// Template part of RecordEditDialog.h.
#include <type_traits>

#include "widgets/DBEditors.h"

template <class Editor>
Editor *TRecordEditDialog::AddField(const char *editorName, const QString &label, const char *field,
                                    int column, int span)
{
    Editor *e;
    if constexpr (std::is_same_v<Editor, TDBCheckBox>)
        e = new Editor(QString(), this);
    else
        e = new Editor(this);
    e->setObjectName(QString::fromLatin1(editorName));
    e->SetDataSource(DataSource1);
    e->SetDataField(QString::fromLatin1(field));
    place(e, label, nullptr, column, span);
    return e;
}
