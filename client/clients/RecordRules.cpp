/*
 * Implements the shared part of the record rules. The constructor routes four handlers of one
 * dataset into the virtual methods, and the destructor unhooks them. AfterPost asks the owning
 * frame to reload when a posted row still lacks its ID. The protected helpers turn fields of the
 * current row into SQL text for the derived rules' statements. Two free helpers serve the frames:
 * a per-row key for loading details once, and one operation-log insert per deletion.
 */
#include "RecordRules.h"

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"

QString TCurrentClient::ClientName() const
{
    // The list may be unset, closed or empty; each case yields an empty name instead of reading a
    // row.
    if (!List || !List->Active() || List->IsEmpty())
        return {};
    TField *f = List->FindField(QStringLiteral("ClientName"));
    return f ? f->AsString() : QString();
}

QString CurrentRowKey(const TClientDataSet *List)
{
    if (!List->Active() || List->IsEmpty())
        return QStringLiteral("<none>");
    // A row in insert state is "<new>" whatever its ID field holds.
    if (List->State() == dsInsert)
        return QStringLiteral("<new>");
    TField *id = List->FindField(QStringLiteral("ID"));
    return id && !id->IsNull() ? id->AsString() : QStringLiteral("<new>");
}

void LogDeletion(const QString &sType, const QString &Msg)
{
    DoExecSql(QStringLiteral("INSERT xLog(UUID,UNAME,sType,MSG)VALUES (") + Global->UID + u',' +
              SqlStr(Global->UNAME) + u',' + SqlStr(sType) + u',' + SqlStr(Msg) + u')');
}

TRecordRules::TRecordRules(TClientDataSet *DataSet) : m_ds(DataSet)
{
    // Each handler calls straight into this object: a handler that reloads its own dataset
    // has its std::function moved away and back meanwhile, so nothing may be read from the
    // closure after the call has begun.
    m_ds->OnNewRecord = [this](TClientDataSet *) { NewRecord(); };
    m_ds->BeforePost = [this](TClientDataSet *) { BeforePost(); };
    m_ds->AfterPost = [this](TClientDataSet *) { AfterPost(); };
    m_ds->BeforeDelete = [this](TClientDataSet *) { BeforeDelete(); };
}

TRecordRules::~TRecordRules()
{
    // Once this object is destroyed, the dataset no longer calls into it through these four
    // handlers.
    m_ds->OnNewRecord = nullptr;
    m_ds->BeforePost = nullptr;
    m_ds->AfterPost = nullptr;
    m_ds->BeforeDelete = nullptr;
}

void TRecordRules::AfterPost()
{
    // A posted new row has no key until its list is loaded again.
    TField *id = m_ds->FindField(QStringLiteral("ID"));
    // Example: a client posted from insert has a null ID, so OnReload reloads the list; an edited
    // row keeps its ID and nothing is reloaded.
    if (id && id->IsNull() && OnReload)
        OnReload();
}

bool TRecordRules::Inserting() const
{
    return m_ds->State() == dsInsert;
}

QString TRecordRules::Text(const QString &field) const
{
    return m_ds->FieldByName(field)->AsString();
}

QString TRecordRules::Q(const QString &field) const
{
    return SqlStr(Text(field));
}

QString TRecordRules::CustomValues() const
{
    QString s;
    for (int i = 1; i <= 10; ++i)
        s += Q(QStringLiteral("FLD%1").arg(i)) + u',';
    return s;
}

QString TRecordRules::CustomAssignments() const
{
    QString s;
    for (int i = 1; i <= 10; ++i) {
        const QString f = QStringLiteral("FLD%1").arg(i);
        s += f + u'=' + Q(f) + u',';
    }
    return s;
}

QString TRecordRules::DateOrNull(const QString &field) const
{
    const QString t = Text(field);
    return t.isEmpty() ? QStringLiteral("null") : SqlStr(t);
}
