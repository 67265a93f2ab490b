/*
 * Builds and runs the SQL that saves and deletes a client's contacts, follow-ups and sales.
 * TDetailRules holds the current client and gives each kind the client stamp for new rows, the
 * owner check, the row condition, and a delete that uses the subclass's table and log text. Each
 * subclass builds its own INSERT or UPDATE in PostSql and runs it from BeforePost after its
 * checks. Contacts also look for another contact with the same numbers, follow-ups move the
 * client's last contact date, and sales normalise their money and flag fields.
 */
#include "DetailRules.h"

#include <QDate>
#include <QDateTime>

#include "data/ClientDataSet.h"
#include "data/ReferenceLists.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitLib.h"
#include "data/UnitTool.h"

// ---- common to the three kinds ----------------------------------------------------------

void TDetailRules::SetClient()
{
    DataSet()->FieldByName(QStringLiteral("CID"))->SetAsString(m_client.CID);
}

void TDetailRules::CheckOwner() const
{
    ::CheckOwner(DataSet(), m_client.CUID);
}

QString TDetailRules::RowCondition() const
{
    // Tying the row to the client's CID as well as its ID keeps a statement from reaching a row of
    // another client.
    return QStringLiteral(" WHERE ID=") + Text(QStringLiteral("ID")) + QStringLiteral(" AND CID=") +
           m_client.CID;
}

QString TDetailRules::LogMessage() const
{
    return QStringLiteral("客户=") + m_client.ClientName();
}

void TDetailRules::BeforeDelete()
{
    CheckOwner();
    // Only a negative count is reported; a delete that matched no row still reaches the log.
    if (DoExecSql(QStringLiteral("DELETE ") + Table() + u' ' + RowCondition()) < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    LogDeletion(LogType(), LogMessage());
}

QStringList ContactNames(const TClientDataSet &Contacts, TClientDataSet &Scratch)
{
    Scratch.CopyFrom(Contacts);
    return FieldTexts(Scratch, QStringLiteral("SNAME"));
}

// ---- contacts ---------------------------------------------------------------------------

void TContactRules::NewRecord()
{
    SetClient();
}

QString TContactRules::LogMessage() const
{
    return TDetailRules::LogMessage() + QStringLiteral(",联系人=") + Text(QStringLiteral("SNAME"));
}

QString TContactRules::PostSql() const
{
    // The INSERT column list names these fields in this same order after CID, and the UPDATE walks
    // the same array.
    static const char *const fields[] = {"SNAME", "SEX",  "Duty", "Tel",  "Fax",  "Phone",
                                         "HomeTel", "QQ", "Addr", "Nick", "sMemo"};
    const QString born = DateOrNull(QStringLiteral("Born"));
    if (Inserting()) {
        QString s = QStringLiteral("INSERT INTO ClientLink(CID,SNAME,SEX,Duty,Tel,Fax,Phone,"
                                   "HomeTel,QQ,Addr,Nick,sMemo,FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,"
                                   "FLD7,FLD8,FLD9,FLD10,Born) values(") +
                    SqlStr(m_client.CID) + u',';
        for (const char *f : fields)
            s += Q(QString::fromLatin1(f)) + u',';
        // CustomValues() is followed directly by the birthday, so it has to carry its own trailing
        // comma.
        return s + CustomValues() + born + u')';
    }
    QString s = QStringLiteral("UPDATE ClientLink SET ");
    for (const char *f : fields)
        s += QString::fromLatin1(f) + u'=' + Q(QString::fromLatin1(f)) + u',';
    return s + CustomAssignments() + QStringLiteral("Born=") + born + RowCondition();
}

QString TContactRules::NumberCheckSql() const
{
    QString conditions;
    // Only the numbers the row holds take part, and the search covers the contacts of every
    // client, not just this one.
    for (const char *f : {"Tel", "Phone", "QQ", "HomeTel"}) {
        const QString field = QString::fromLatin1(f);
        if (!Text(field).isEmpty())
            conditions += QStringLiteral(" OR ") + field + u'=' + Q(field);
    }
    if (conditions.isEmpty())
        return {};
    // Example: with Tel and QQ filled, " OR Tel=... OR QQ=..." loses its first three characters
    // and becomes " Tel=... OR QQ=...", which then goes inside "and (...)".
    conditions.remove(0, 3); // the leading " OR"
    // A new row has no ID to exclude, so ID<>0 only keeps the condition well formed; an edited row
    // excludes itself.
    return QStringLiteral("select top 1 id from ClientLink where  ") +
           (Inserting() ? QStringLiteral(" ID<>0") : QStringLiteral(" ID<>") + Text(QStringLiteral("ID"))) +
           QStringLiteral(" and (") + conditions + u')';
}

void TContactRules::BeforePost()
{
    CheckOwner();
    if (Text(QStringLiteral("SNAME")).isEmpty())
        ShowMsg(QStringLiteral("请输入姓名"), true);
    const QString sql = PostSql();
    const QString check = NumberCheckSql();
    // The statement is built before the check runs; any id the check returns, tested with
    // IsValueOf kind 1, counts as a clash.
    if (!check.isEmpty() && IsValueOf(DoGetValue(check).toString(), 1))
        ShowMsg(QStringLiteral("操作失败,联系人人QQ,手机,座机,家庭电话能重复"), true);
    if (DoExecSql(sql) < 0)
        ShowMsg(QStringLiteral("操作失败,同一客户联系人名称不能重复"), true);
}

void TContactRules::AfterPost()
{
    TDetailRules::AfterPost();
    // The callback is optional and runs after the base hook, so a listener sees the posted row.
    if (OnContactsChanged)
        OnContactsChanged();
}

// ---- follow-ups -------------------------------------------------------------------------

void TFollowUpRules::NewRecord()
{
    SetClient();
    // A new follow-up starts at the current time, is recorded by the current user, and takes the
    // first pick-list name as its contact when the list is not empty.
    DataSet()->FieldByName(QStringLiteral("sTime"))->SetAsDateTime(QDateTime::currentDateTime());
    DataSet()->FieldByName(QStringLiteral("GPEOPLE"))->SetAsString(Global->UNAME);
    if (!People.isEmpty())
        DataSet()->FieldByName(QStringLiteral("People"))->SetAsString(People.first());
}

QString TFollowUpRules::PostSql() const
{
    // The options name the recorder column, and its value is always the current user; the update
    // leaves the recorder unchanged.
    if (Inserting())
        return QStringLiteral("INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime,") +
               m_options.RecorderColumn + QStringLiteral(") values(") + SqlStr(m_client.CID) +
               u',' + Q(QStringLiteral("sTitle")) + u',' + Q(QStringLiteral("sConent")) + u',' +
               Q(QStringLiteral("People")) + u',' + Q(QStringLiteral("sMemo")) + u',' +
               Q(QStringLiteral("sTime")) + u',' + SqlStr(Global->UNAME) + u')';
    return QStringLiteral("UPDATE ClientRec SET sTitle=") + Q(QStringLiteral("sTitle")) +
           QStringLiteral(",sConent=") + Q(QStringLiteral("sConent")) +
           QStringLiteral(",People=") + Q(QStringLiteral("People")) + QStringLiteral(",sMemo=") +
           Q(QStringLiteral("sMemo")) + QStringLiteral(",sTime=") + Q(QStringLiteral("sTime")) +
           RowCondition();
}

void TFollowUpRules::BeforePost()
{
    CheckOwner();
    if (Text(QStringLiteral("sTime")).isEmpty())
        ShowMsg(QStringLiteral("请输入时间"), true);
    // Read before the statement runs, so the LDATE update below follows only the inserts.
    const bool inserting = Inserting();
    if (DoExecSql(PostSql()) < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    // The client's last contact follows a new follow-up, even to an earlier date.
    if (inserting)
        DoExecSql(QStringLiteral("UPDATE CLIENT SET LDATE=") + Q(QStringLiteral("sTime")) +
                  QStringLiteral(" WHERE ID=") + m_client.CID);
}

// ---- sales ------------------------------------------------------------------------------

void TSaleRules::NewRecord()
{
    SetClient();
    TClientDataSet *ds = DataSet();
    // Today at midnight, so a new sale carries a date with no time of day.
    ds->FieldByName(QStringLiteral("sDate"))->SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    for (const char *f : {"IsKP", "IsZSale", "sMoney", "sMoney1"})
        ds->FieldByName(QString::fromLatin1(f))->SetAsInteger(0);
    ds->FieldByName(QStringLiteral("GPEOPLE"))->SetAsString(Global->UNAME);
}

QString TSaleRules::PostSql() const
{
    auto flag = [this](const char *f) {
        // Only the exact text "0" gives '0'; anything else, an empty field included, is saved as
        // '1'.
        return Text(QString::fromLatin1(f)) == QLatin1String("0") ? QStringLiteral("'0'")
                                                                  : QStringLiteral("'1'");
    };
    auto money = [this](const char *f) {
        const QString t = Text(QString::fromLatin1(f));
        // Text that fails IsValueOf kind 3 is saved as '0' (for example "abc" becomes '0'), and
        // the value always goes through SqlStr.
        return SqlStr(IsValueOf(t, 3) ? t : QStringLiteral("0"));
    };
    if (Inserting())
        return QStringLiteral("INSERT INTO ClientSale(CID,consultType,sDate,sMoney,IsKP,sMoney1,"
                              "IsZSale,sMemo,GPEOPLE) values(") +
               SqlStr(m_client.CID) + u',' + Q(QStringLiteral("consultType")) + u',' +
               Q(QStringLiteral("sDate")) + u',' + money("sMoney") + u',' + flag("IsKP") + u',' +
               money("sMoney1") + u',' + flag("IsZSale") + u',' + Q(QStringLiteral("sMemo")) +
               u',' + SqlStr(Global->UNAME) + u')';
    return QStringLiteral("UPDATE ClientSale SET consultType=") + Q(QStringLiteral("consultType")) +
           QStringLiteral(",sDate=") + Q(QStringLiteral("sDate")) + QStringLiteral(",sMoney=") +
           money("sMoney") + QStringLiteral(",IsKP=") + flag("IsKP") +
           QStringLiteral(",sMoney1=") + money("sMoney1") + QStringLiteral(",IsZSale=") +
           flag("IsZSale") + QStringLiteral(",sMemo=") + Q(QStringLiteral("sMemo")) + RowCondition();
}

void TSaleRules::BeforePost()
{
    CheckOwner();
    if (Text(QStringLiteral("sDate")).isEmpty())
        ShowMsg(QStringLiteral("请输入日期"), true);
    if (DoExecSql(PostSql()) < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
}
