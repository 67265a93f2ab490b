/*
 * Implements the data module's server helpers: each Do* call sends one request over DM's shared
 * channel through a fresh IDService1. The answer is then either loaded as a packet into a dataset
 * or turned into a number or a value. Dataset loads run with the dataset's event handlers taken
 * off and its controls disabled, either through EventsOff for one call or through the DM->m_saved
 * stack for a DisableDataSetEvents/EnableDataSetEvents pair. InitServer sets the channel from
 * Global, InitData then fills the reference datasets, and CheckAuth reads rights from the role
 * rows InitData loaded.
 */
#include "data/UnitDM.h"

#include <QDebug>

#include <algorithm>
#include <utility>

#include "data/SystemSettings.h"
#include "data/UnitGlobal.h"

TDM *DM = nullptr;

namespace {

// Takes the handlers off for one helper call and puts them back however it ends. The area
// is the call's own: a call nested in it (from a timer) cannot overwrite it.
class EventsOff {
public:
    // KeepNewRecord false takes OnNewRecord off as well, and the destructor puts back all of the
    // handlers.
    explicit EventsOff(TClientDataSet *ds) : m_saved(ds, false) { ds->DisableControls(); }
    ~EventsOff()
    {
        m_saved.PutBack(false);
        m_saved.DataSet()->EnableControls();
    }
    EventsOff(const EventsOff &) = delete;
    EventsOff &operator=(const EventsOff &) = delete;

private:
    TSavedEvents m_saved;
};

void loadAnswer(wire::Result<wire::Response> &answer, TClientDataSet *DataSet)
{
    // A transport failure or a server error leaves the dataset as the caller left it, which is
    // closed.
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
    // Starting from the current options keeps every field not set here.
    channel::ChannelOptions o = HTTPChannel.Options();
    o.url = Global->URL.toStdString();
    o.proxyUser = Global->ProxyLogin.toStdString();
    o.proxyPassword = Global->ProxyPass.toStdString();
    o.access = channel::ChannelOptions::Access::Direct;
    if (Global->Proxy == QLatin1String("1"))
        o.access = channel::ChannelOptions::Access::System;
    // An unreadable key leaves the key already in the options unchanged.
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
    LoadSavedQueries();
    DoGetSql(QStringLiteral("SELECT * FROM xCstFld Order By TID,COL"), &CDSCST);
    DoGetSql(QStringLiteral("SELECT ID,ISNULL(OrgName,'')+'-'+UNAME AS UNAME FROM vUserInfo "
                            "Order By OrgName,UNAME"),
             &CDSUSER);
    QString limit;
    // Example: with IsSearchOrg 1, OrgID 3, UID 7 and SRoleID 2 the limit reads " AND (OrgID=3 OR
    // ID=7 OR ID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=2))". An IsSearchAll other than 0
    // leaves the limit empty, so every user is listed.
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
    // An admin with role "0" keeps whatever CDSROLE already holds; CheckAuth answers 7 for admins
    // without reading it.
    if (Global->RoleID != QLatin1String("0"))
        DoGetSql(QStringLiteral("SELECT * FROM vRoleFunc WHERE RoleID=") + Global->RoleID, &CDSROLE);
    else if (Global->IsAdmin != 1)
        // Without a role the user holds no function; the rows of the previous user of this
        // run must not stay behind as his rights.
        CDSROLE.Close();
    LoadSystemSettings();
}

void TDM::LoadSavedQueries()
{
    DoGetSql(QStringLiteral("SELECT * FROM xSql  WHERE IsPub=1 OR UUID=") + Global->UID
                 + QStringLiteral(" Order By SN"),
             &CDSSQL);
}

// Rights come back as a bit mask: 1 add, 2 update, 4 delete. For example, IsAdd 1, IsUpd 0 and
// IsDel 1 give 5. The result -1 means the function has no role row or the role rows cannot be
// read.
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

TSavedEvents::TSavedEvents(TClientDataSet *DataSet, bool KeepNewRecord)
    : m_ds(DataSet), m_keepNewRecord(KeepNewRecord)
{
    // Each exchange keeps the handler here and leaves the dataset with none, so nothing fires
    // while the handlers are off.
    BeforeDelete = std::exchange(DataSet->BeforeDelete, nullptr);
    BeforePost = std::exchange(DataSet->BeforePost, nullptr);
    BeforeScroll = std::exchange(DataSet->BeforeScroll, nullptr);
    BeforeInsert = std::exchange(DataSet->BeforeInsert, nullptr);
    BeforeEdit = std::exchange(DataSet->BeforeEdit, nullptr);
    AfterInsert = std::exchange(DataSet->AfterInsert, nullptr);
    AfterPost = std::exchange(DataSet->AfterPost, nullptr);
    AfterDelete = std::exchange(DataSet->AfterDelete, nullptr);
    AfterScroll = std::exchange(DataSet->AfterScroll, nullptr);
    AfterEdit = std::exchange(DataSet->AfterEdit, nullptr);
    if (!KeepNewRecord)
        OnNewRecord = std::exchange(DataSet->OnNewRecord, nullptr);
}

void TSavedEvents::PutBack(bool KeepNewRecord)
{
    m_ds->BeforeDelete = std::move(BeforeDelete);
    m_ds->BeforePost = std::move(BeforePost);
    m_ds->BeforeScroll = std::move(BeforeScroll);
    m_ds->BeforeInsert = std::move(BeforeInsert);
    m_ds->BeforeEdit = std::move(BeforeEdit);
    m_ds->AfterInsert = std::move(AfterInsert);
    m_ds->AfterPost = std::move(AfterPost);
    m_ds->AfterDelete = std::move(AfterDelete);
    m_ds->AfterScroll = std::move(AfterScroll);
    m_ds->AfterEdit = std::move(AfterEdit);
    // OnNewRecord is restored only when it was taken at construction and the caller does not ask
    // to keep it; otherwise the dataset's current OnNewRecord stays as it is.
    if (!m_keepNewRecord && !KeepNewRecord)
        m_ds->OnNewRecord = std::move(OnNewRecord);
}

void DisableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord)
{
    DataSet->DisableControls();
    // Pairs nest: each disable pushes its own entry, even for a dataset that is already on the
    // stack.
    DM->m_saved.emplace_back(DataSet, KeepNewRecord);
}

void EnableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord)
{
    auto &saved = DM->m_saved;
    // Searching from the back restores the latest entry for this dataset, so nested pairs unwind
    // in reverse order.
    auto it = std::find_if(saved.rbegin(), saved.rend(),
                           [DataSet](const TSavedEvents &s) { return s.DataSet() == DataSet; });
    if (it == saved.rend()) {
        // Nothing was taken off this dataset: clearing its handlers now would lose them.
        qWarning("EnableDataSetEvents(%s) without DisableDataSetEvents", qPrintable(DataSet->Name()));
    } else {
        it->PutBack(KeepNewRecord);
        // std::next(it).base() is the forward iterator to the element that it points to.
        saved.erase(std::next(it).base());
    }
    // EnableControls runs in both branches.
    DataSet->EnableControls();
}

int DoExecSql(const QString &Sql)
{
    QString ignored;
    return DoExecSql(Sql, ignored);
}

int DoExecSql(const QString &Sql, QString &Error)
{
    // Global->RecNo is sent as the call's port argument.
    auto answer = IDService1(DM->HTTPChannel).ExecSql(Sql, Global->RecNo);
    // Results: -100 for a transport failure, -99 for a server error, otherwise the answered
    // number. A double is truncated (3.9 gives 3), and 0 comes back when the answer holds neither
    // type.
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
    // Closing before the call leaves the dataset closed if the call or the load fails.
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
    // The answer "Err" gives an invalid QVariant, while any other error text is returned as the
    // value itself.
    if (answer->sErr == "Err")
        return {};
    if (answer->sErr != wire::kOk)
        return QString::fromStdString(answer->sErr);
    return FromWireValue(answer->ret);
}

bool ApplyLoginRow(TClientDataSet &CDS, const QString &Password)
{
    // Only a login that found exactly one user is applied; the password comes from the caller, not
    // from the row.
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
