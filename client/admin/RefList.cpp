/*
 * Turns edits in a grid of reference rows into SQL through dataset events. Before a post, the
 * row's fields become an INSERT or an UPDATE on the TRefList table. After a post that created a
 * row, the list is reloaded so the row gets its ID, and the cursor is moved back to it. Before a
 * delete, the row is deleted by ID. BindRefList installs all three handlers.
 */
#include "RefList.h"

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitTool.h"

namespace {

// Values are trimmed before use. An empty one shows EmptyMessages at the same index, which is an
// empty text if fewer messages than fields were given.
void beforePost(TClientDataSet *ds, const TRefList &list)
{
    QStringList values;
    for (qsizetype i = 0; i < list.InsertFields.size(); ++i) {
        const QString v = ds->FieldByName(list.InsertFields[i])->AsString().trimmed();
        if (v.isEmpty())
            ShowMsg(list.EmptyMessages.value(i), true);
        values << v;
    }
    // Every UpdateFields entry must also be in InsertFields, since the value is found by its
    // position there.
    auto valueOf = [&](const QString &field) {
        return values.at(list.InsertFields.indexOf(field));
    };

    QString sql;
    // Insert mode sends every InsertFields value; any other state is taken as an edit and updates
    // only UpdateFields by ID.
    if (ds->State() == dsInsert) {
        QStringList literals;
        for (const QString &v : values)
            literals << SqlStr(v);
        sql = QStringLiteral("INSERT ") + list.Table + u'(' + list.InsertFields.join(u',')
              + QStringLiteral(") Values(") + literals.join(u',') + u')';
    } else {
        QStringList sets;
        for (const QString &f : list.UpdateFields)
            sets << f + u'=' + SqlStr(valueOf(f));
        sql = QStringLiteral("UPDATE  ") + list.Table + QStringLiteral(" SET ") + sets.join(u',')
              + QStringLiteral(" WHERE ID=") + ds->FieldByName(QStringLiteral("ID"))->AsString();
    }
    // A negative result from DoExecSql is reported with DuplicateMessage.
    if (DoExecSql(sql) < 0)
        ShowMsg(list.DuplicateMessage, true);

    // The row shows what the server stored: trimmed, without quotes, angle brackets turned.
    for (qsizetype i = 0; i < list.InsertFields.size(); ++i)
        ds->FieldByName(list.InsertFields[i])->SetAsString(SqlStr(values[i], true));
}

void afterPost(TClientDataSet *ds, const TRefList &list, const std::function<void()> &reload)
{
    // An edited row already has an ID and needs no reload.
    if (!ds->FieldByName(QStringLiteral("ID"))->IsNull())
        return;
    QVariantList key;
    // The key values are read before the reload, which replaces the rows.
    for (const QString &f : list.InsertFields)
        key << ds->FieldByName(f)->AsString();
    // The load parks the dataset's handlers, this one among them, while it runs: nothing of
    // the running handler is read after it.
    const QString keyFields = list.InsertFields.join(u';');
    const std::function<void()> load = reload;
    load();
    // Back on the row just added, now with its ID.
    if (ds->Active())
        ds->Locate(keyFields, key.size() == 1 ? key.front() : QVariant(key));
}

void beforeDelete(TClientDataSet *ds, const TRefList &list)
{
    // Nothing is sent for an empty dataset.
    if (ds->IsEmpty())
        return;
    const QString sql = QStringLiteral("DELETE ") + list.Table + QStringLiteral("  WHERE ID=")
                        + ds->FieldByName(QStringLiteral("ID"))->AsString();
    if (DoExecSql(sql) < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
}

} // namespace

// Each handler keeps its own copy of List, so the caller's TRefList need not outlive the binding.
// Any handlers already set on these three events are replaced.
void BindRefList(TClientDataSet *DataSet, const TRefList &List, std::function<void()> reload)
{
    DataSet->BeforePost = [List](TClientDataSet *ds) { beforePost(ds, List); };
    DataSet->AfterPost = [List, reload = std::move(reload)](TClientDataSet *ds) {
        afterPost(ds, List, reload);
    };
    DataSet->BeforeDelete = [List](TClientDataSet *ds) { beforeDelete(ds, List); };
}
