/*
 * Turns a client row into the SQL that saves or removes it, and runs that SQL from the dataset's
 * hooks. NewRecord stamps a new row, BeforePost checks the owner and fields and then runs the
 * INSERT or UPDATE from PostSql, and BeforeDelete runs DeleteSql and then writes a log row. Each
 * hook judges the result by the row count DoExecSql returns. Users who are not administrators are
 * held to their own clients by the owner condition that both the update and the delete append.
 */
#include "ClientRules.h"

#include <QDateTime>

#include "data/ClientDataSet.h"
#include "data/FormatSettings.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitLib.h"
#include "data/UnitTool.h"

TClientRules::TClientRules(TClientDataSet *DataSet, TClientRuleOptions Options)
    : TRecordRules(DataSet), m_options(Options)
{
}

void TClientRules::NewRecord()
{
    // The insert sends GetDate() for INDATE and Global->UID for UUID, so these values only fill
    // the row on screen and are not what the statement writes.
    DataSet()->FieldByName(QStringLiteral("INDATE"))->SetAsDateTime(QDateTime::currentDateTime());
    DataSet()->FieldByName(QStringLiteral("UUID"))->SetAsString(Global->UID);
}

void TClientRules::CheckFields() const
{
    // The amount test compares text: an empty field or exactly "0" counts as missing, while "0.00"
    // passes.
    const QString money = Text(QStringLiteral("NoGetMoney"));
    if (Text(QStringLiteral("sLevel")).contains(QStringLiteral("待收款")) &&
        (money.isEmpty() || money == QLatin1String("0")))
        ShowMsg(QStringLiteral("待收款客户，必须录入待收款金额"), true);
    // Each pair is a field name and the message for a value that is empty after trimming.
    static const char *const required[][2] = {
        {"ClientName", "客户名称不能为空。"}, {"Province", "省份不能为空。"},
        {"City", "城市不能为空。"},           {"sLevel", "客户等级不能为空。"},
        {"sType", "客户类型不能为空。"},      {"consultType", "咨询方式不能为空。"},
        {"Trade", "所属行业不能为空。"},
    };
    for (const auto &r : required)
        if (Text(QString::fromLatin1(r[0])).trimmed().isEmpty())
            ShowMsg(QString::fromUtf8(r[1]), true);
}

QString TClientRules::Amount() const
{
    // Only a number the field holds goes into the statement, never what was typed: a
    // money field keeps no text that is not a number, and a text column is checked here.
    TField *f = DataSet()->FieldByName(QStringLiteral("NoGetMoney"));
    // A null field, or one whose text fails IsValueOf with kind 3, gives the literal null instead
    // of a number.
    if (f->IsNull() || !IsValueOf(f->AsString(), 3))
        return QStringLiteral("null");
    return FloatToStr(f->AsFloat());
}

QString TClientRules::OwnerCondition()
{
    // IsAdmin equal to 1 leaves the statement unrestricted; for anyone else, a row of another
    // owner matches nothing, so its update or delete changes zero rows.
    return Global->IsAdmin == 1 ? QString() : QStringLiteral(" AND UUID=") + Global->UID;
}

QString TClientRules::PostSql() const
{
    const QString next = DateOrNull(QStringLiteral("NextDate"));
    // CustomValues() is followed directly by GetDate(), so it must end with its own comma; the
    // values follow the column list in order, UUID first and NextDate last.
    if (Inserting())
        return QStringLiteral("INSERT INTO Client(UUID,ClientName,Province,City,sLevel,sType,"
                              "consultType,Trade,NoGetMoney,FLD1,FLD2,FLD3,FLD4,FLD5,FLD6,FLD7,"
                              "FLD8,FLD9,FLD10,INDATE,NextDate) values(") +
               SqlStr(Global->UID) + u',' + Q(QStringLiteral("ClientName")) + u',' +
               Q(QStringLiteral("Province")) + u',' + Q(QStringLiteral("City")) + u',' +
               Q(QStringLiteral("sLevel")) + u',' + Q(QStringLiteral("sType")) + u',' +
               Q(QStringLiteral("consultType")) + u',' + Q(QStringLiteral("Trade")) + u',' +
               Amount() + u',' + CustomValues() + QStringLiteral("GetDate(),") + next + u')';
    // The update never changes UUID or INDATE; CustomAssignments() likewise must end with a comma
    // before NextDate.
    return QStringLiteral("UPDATE Client SET ClientName=") + Q(QStringLiteral("ClientName")) +
           QStringLiteral(",Province=") + Q(QStringLiteral("Province")) +
           QStringLiteral(",City=") + Q(QStringLiteral("City")) + QStringLiteral(",sLevel=") +
           Q(QStringLiteral("sLevel")) + QStringLiteral(",sType=") + Q(QStringLiteral("sType")) +
           QStringLiteral(",consultType=") + Q(QStringLiteral("consultType")) +
           QStringLiteral(",Trade=") + Q(QStringLiteral("Trade")) +
           QStringLiteral(",NoGetMoney=") + Amount() + u',' + CustomAssignments() +
           QStringLiteral("NextDate=") + next + QStringLiteral(" WHERE ID=") +
           Text(QStringLiteral("ID")) + OwnerCondition();
}

QString TClientRules::DeleteSql() const
{
    return QStringLiteral("DELETE Client  WHERE ID=") + Text(QStringLiteral("ID")) +
           OwnerCondition();
}

void TClientRules::BeforePost()
{
    CheckClientOwner(DataSet());
    if (Text(QStringLiteral("ClientName")).isEmpty())
        ShowMsg(QStringLiteral("请输入客户名"), true);
    if (m_options.RequireFields)
        CheckFields();
    // Read before the statement runs, so the zero-row test below uses the mode that PostSql built
    // its statement for.
    const bool inserting = Inserting();
    const int n = DoExecSql(PostSql());
    if (n < 0)
        ShowMsg(QStringLiteral("操作失败,客户名称不能重复"), true);
    // The owner condition can leave an update with nothing to change (the client is gone,
    // or belongs to somebody else): the user must not see a change that was not saved.
    if (!inserting && n == 0)
        ShowMsg(QStringLiteral("操作失败,客户不存在或不属于本人"), true);
}

void TClientRules::BeforeDelete()
{
    // The delete count is checked both ways: a negative count for a failed statement, and zero
    // when the ID or the owner condition matched no row; the log row comes last.
    CheckClientOwner(DataSet());
    const int n = DoExecSql(DeleteSql());
    if (n < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    if (n == 0)
        ShowMsg(QStringLiteral("操作失败,客户不存在或不属于本人"), true);
    LogDeletion(QStringLiteral("删客户"),
                QStringLiteral("客户=") + Text(QStringLiteral("ClientName")));
}
