#include "data/UnitDM.h"

#include <QDebug>

#include "data/UnitGlobal.h"

TDM *DM = nullptr;

namespace {

// Restores the handlers however a load ends.
struct EventsOff {
    TClientDataSet *ds;
    explicit EventsOff(TClientDataSet *d) : ds(d) { DisableDataSetEvents(ds, false); }
    ~EventsOff() { EnableDataSetEvents(ds, false); }
};

void loadAnswer(wire::Result<wire::Response> &answer, TClientDataSet *DataSet)
{
    if (!answer || answer->sErr != wire::kOk)
        return;
    try {
        // A malformed packet leaves the dataset closed.
        (void)DataSet->LoadFromPacket(std::move(answer->packet));
    } catch (const std::exception &e) {
        qWarning("%s: loading failed: %s", qPrintable(DataSet->Name()), e.what());
        DataSet->Close();
    }
}

} // namespace

TDM::TDM()
{
    InitServer();
}

TDM::~TDM() = default;

void TDM::InitServer()
{
    wire::ChannelOptions o = HTTPChannel.Options();
    o.url = Global->URL.toStdString();
    o.proxyUser = Global->ProxyLogin.toStdString();
    o.proxyPassword = Global->ProxyPass.toStdString();
    o.access = wire::ChannelOptions::Access::Direct;
    if (Global->Proxy == QLatin1String("1"))
        o.access = wire::ChannelOptions::Access::System;
    if (auto key = wire::ChannelKey::fromHex(Global->ChannelKey.toStdString()))
        o.key = *key;
    else
        qWarning("setting ChannelKey is not 32 hexadecimal digits; the default key is used");
    HTTPChannel.SetOptions(std::move(o));
}

void TDM::InitData()
{
    DoGetSql(QStringLiteral("SELECT * FROM xOrg Order By OrgName"), &CDSORG);
    DoGetSql(QStringLiteral("SELECT * FROM xDict Order By SN,SV"), &CDSDICT);
    DoGetSql(QStringLiteral("SELECT DISTINCT Province AS SV FROM Client WHERE "
                            "ISNULL(Province,'')<>'' Order By Province"),
             &CDSProvince);
    DoGetSql(QStringLiteral("SELECT DISTINCT City AS SV FROM Client WHERE ISNULL(City,'')<>'' "
                            "Order By City"),
             &CDSCITY);
    DoGetSql(QStringLiteral("SELECT * FROM xSql  WHERE IsPub=1 OR UUID=") + Global->UID
                 + QStringLiteral(" Order By SN"),
             &CDSSQL);
    DoGetSql(QStringLiteral("SELECT * FROM xCstFld Order By TID,COL"), &CDSCST);
    DoGetSql(QStringLiteral("SELECT ID,ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo "
                            "Order By OrgName,UNAME"),
             &CDSUSER);
    QString limit;
    if (Global->IsSearchAll == 0) {
        if (Global->IsSearchOrg == 1)
            limit = QStringLiteral(" AND (OrgID=") + Global->OrgID + QStringLiteral(" OR ID=")
                    + Global->UID + QStringLiteral(" OR ID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=")
                    + Global->SRoleID + QStringLiteral("))");
        else
            limit = QStringLiteral(" AND ( ID=") + Global->UID
                    + QStringLiteral(" OR ID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=")
                    + Global->SRoleID + QStringLiteral("))");
    }
    DoGetSql(QStringLiteral("SELECT ID,ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo "
                            "WHERE 1=1 ")
                 + limit + QStringLiteral(" Order By OrgName,UNAME "),
             &CDSUSER_LIMIT);
    if (Global->RoleID != QLatin1String("0"))
        DoGetSql(QStringLiteral("SELECT * FROM vRoleFunc WHERE RoleID=") + Global->RoleID, &CDSROLE);
    else if (Global->IsAdmin != 1)
        // Without a role the user holds no function; the rows of the previous user of this
        // run must not stay behind as his rights.
        CDSROLE.Close();
    DoGetSql(QStringLiteral("SELECT * FROM xSetting "), &CDSSETTING);

    auto setting = [this](const char *sn, const char *column) {
        if (!CDSSETTING.Active() || !CDSSETTING.FindField(QString::fromLatin1(column)))
            return QString();
        const QVariant v = CDSSETTING.Lookup(QStringLiteral("SN"), QString::fromLatin1(sn),
                                             QString::fromLatin1(column));
        return v.isValid() ? v.toString() : QString();
    };
    Global->WSULOGIN = setting("WSULOGIN", "SV");
    Global->WSPASS = setting("WSPASS", "SV");
    Global->MAXREC = setting("MAXREC", "IV");
}

int TDM::CheckAuth(const QString &s)
{
    if (Global->IsAdmin == 1)
        return 7;
    if (!CDSROLE.Active() || !CDSROLE.FindField(QStringLiteral("FunName")))
        return -1;
    if (!CDSROLE.Locate(QStringLiteral("FunName"), s, loCaseInsensitive))
        return -1;
    return CDSROLE.FieldByName(QStringLiteral("IsAdd"))->AsInteger()
           + 2 * CDSROLE.FieldByName(QStringLiteral("IsUpd"))->AsInteger()
           + 4 * CDSROLE.FieldByName(QStringLiteral("IsDel"))->AsInteger();
}

void DisableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord)
{
    DataSet->DisableControls();
    auto &s = DM->m_saved;
    s.BeforeDelete = std::exchange(DataSet->BeforeDelete, nullptr);
    s.BeforePost = std::exchange(DataSet->BeforePost, nullptr);
    s.BeforeScroll = std::exchange(DataSet->BeforeScroll, nullptr);
    s.BeforeInsert = std::exchange(DataSet->BeforeInsert, nullptr);
    s.BeforeEdit = std::exchange(DataSet->BeforeEdit, nullptr);
    s.AfterInsert = std::exchange(DataSet->AfterInsert, nullptr);
    s.AfterPost = std::exchange(DataSet->AfterPost, nullptr);
    s.AfterDelete = std::exchange(DataSet->AfterDelete, nullptr);
    s.AfterScroll = std::exchange(DataSet->AfterScroll, nullptr);
    s.AfterEdit = std::exchange(DataSet->AfterEdit, nullptr);
    if (!KeepNewRecord)
        s.OnNewRecord = std::exchange(DataSet->OnNewRecord, nullptr);
}

void EnableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord)
{
    auto &s = DM->m_saved;
    DataSet->BeforeDelete = std::move(s.BeforeDelete);
    DataSet->BeforePost = std::move(s.BeforePost);
    DataSet->BeforeScroll = std::move(s.BeforeScroll);
    DataSet->BeforeInsert = std::move(s.BeforeInsert);
    DataSet->BeforeEdit = std::move(s.BeforeEdit);
    DataSet->AfterInsert = std::move(s.AfterInsert);
    DataSet->AfterPost = std::move(s.AfterPost);
    DataSet->AfterDelete = std::move(s.AfterDelete);
    DataSet->AfterScroll = std::move(s.AfterScroll);
    DataSet->AfterEdit = std::move(s.AfterEdit);
    if (!KeepNewRecord)
        DataSet->OnNewRecord = std::move(s.OnNewRecord);
    s = {};
    DataSet->EnableControls();
}

int DoExecSql(const QString &Sql)
{
    QString ignored;
    return DoExecSql(Sql, ignored);
}

int DoExecSql(const QString &Sql, QString &Error)
{
    auto answer = IDService1(DM->HTTPChannel).ExecSql(Sql, Global->RecNo);
    if (!answer) {
        Error = QString::fromStdString(answer.error().message);
        return -100;
    }
    if (answer->sErr != wire::kOk) {
        Error = QString::fromStdString(answer->sErr);
        return -99;
    }
    if (auto *i = std::get_if<std::int64_t>(&answer->ret))
        return int(*i);
    if (auto *d = std::get_if<double>(&answer->ret))
        return int(*d);
    return 0;
}

void DoGetSql(const QString &Sql, TClientDataSet *DataSet)
{
    EventsOff off(DataSet);
    DataSet->Close();
    auto answer = IDService1(DM->HTTPChannel).GetSql(Sql, Global->RecNo);
    loadAnswer(answer, DataSet);
}

void DoGetProc(const QString &ProcName, const QVariant &Param, TClientDataSet *DataSet,
               qint64 iType)
{
    EventsOff off(DataSet);
    DataSet->Close();
    auto answer = IDService1(DM->HTTPChannel).GetProc(ProcName, Param, iType, Global->RecNo);
    loadAnswer(answer, DataSet);
}

QVariant DoGetValue(const QString &Sql)
{
    auto answer = IDService1(DM->HTTPChannel).GetValue(Sql, Global->RecNo);
    if (!answer)
        return {};
    if (answer->sErr == "Err")
        return {};
    if (answer->sErr != wire::kOk)
        return QString::fromStdString(answer->sErr);
    return FromWireValue(answer->ret);
}

bool ApplyLoginRow(TClientDataSet &CDS, const QString &Password)
{
    if (!CDS.Active() || CDS.RecordCount() != 1)
        return false;
    CDS.First();
    auto text = [&CDS](const char *name) { return CDS.FieldByName(QString::fromLatin1(name))->AsString(); };
    auto number = [&CDS](const char *name) { return CDS.FieldByName(QString::fromLatin1(name))->AsInteger(); };
    Global->UID = text("ID");
    Global->ULOGIN = text("ULOGIN");
    Global->UNAME = text("UNAME");
    Global->PASS = Password;
    Global->OrgID = text("OrgID");
    Global->SRoleID = text("SRoleID");
    Global->RoleID = text("RoleID");
    Global->WSPASS = text("WSPASS");
    Global->WSULOGIN = text("WSULOGIN");
    Global->IsAdmin = number("IsAdmin");
    Global->IsSearchAll = number("IsSearchAll");
    Global->IsSearchOrg = number("IsSearchOrg");
    Global->IsUse = number("IsUse");
    return true;
}
