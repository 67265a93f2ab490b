#pragma once
// The data module: the service channel, the reference datasets every screen uses, and the
// four command helpers that are the only road to the server. None of the helpers shows a
// message or throws for a server-side failure; the caller decides what to say:
//   DoExecSql   the server's count (0 or more), -99 when the server refused, -100 when the
//               call itself failed (transport, unreadable answer);
//   DoGetSql    the dataset open with the rows, or closed;
//   DoGetProc   as DoGetSql;
//   DoGetValue  the value, the server's error text, or null (an invalid QVariant; also for
//               the error "Err" and for a failed call).
// Every call sends Global->RecNo as "Port".

#include <QString>
#include <QVariant>

#include "data/ClientDataSet.h"
#include "data/ImportTable.h"
#include "data/QmServer_Intf.h"

class TDM {
public:
    // Runs InitServer (the data module's creation event).
    TDM();
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Channel target, proxy access type and credentials, channel key from Global.
    void InitServer();
    // Loads the reference datasets for the logged-in user and takes WSULOGIN, WSPASS and
    // MAXREC from the system settings.
    void InitData();
    // Right bits of function s: IsAdd + 2*IsUpd + 4*IsDel of the role's row, 7 for
    // administrators, -1 when the role does not hold the function.
    int CheckAuth(const QString &s);

    // The export and import dialogs' settings; the dialogs themselves are made on use.
    QString SaveDialog1Filter = QStringLiteral("Excel文件|*.xls");
    QString SaveDialog1DefaultExt = QStringLiteral("xls");
    QString OpenDialog1Filter = QStringLiteral("Excel文件(*.xls *.xlsx)");

    // Lets the user pick a spreadsheet and opens its first sheet in ADO1; false when the
    // dialog was cancelled or the file gave no sheet (the reason has been shown then).
    bool CheckImport();
    // The sheet being imported, open from CheckImport until the import closes it.
    TImportTable ADO1;

    TServiceChannel HTTPChannel;
    TClientDataSet CDSROLE{QStringLiteral("CDSROLE")};
    TClientDataSet CDSCST{QStringLiteral("CDSCST")};
    TClientDataSet CDSDICT{QStringLiteral("CDSDICT")};
    TClientDataSet CDSSQL{QStringLiteral("CDSSQL")};
    TClientDataSet CDSORG{QStringLiteral("CDSORG")};
    TClientDataSet CDSProvince{QStringLiteral("CDSProvince")};
    TClientDataSet CDSCITY{QStringLiteral("CDSCITY")};
    TClientDataSet CDSUSER{QStringLiteral("CDSUSER")};
    TClientDataSet CDSSETTING{QStringLiteral("CDSSETTING")};
    TClientDataSet CDSUSER_LIMIT{QStringLiteral("CDSUSER_LIMIT")};

private:
    friend void DisableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord);
    friend void EnableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord);

    // The one save area of DisableDataSetEvents: a Disable must be followed by its Enable
    // before the next Disable, on any dataset.
    struct SavedEvents {
        TDataSetNotifyEvent BeforeDelete, BeforePost, BeforeScroll, BeforeInsert, BeforeEdit;
        TDataSetNotifyEvent AfterInsert, AfterPost, AfterDelete, AfterScroll, AfterEdit;
        TDataSetNotifyEvent OnNewRecord;
    } m_saved;
};

extern TDM *DM;

// Copies the row that PP_Login answered into the user fields of Global (PASS := Password)
// when the dataset holds exactly one row; false otherwise (wrong name or password, or the
// call failed and left the dataset closed).
bool ApplyLoginRow(TClientDataSet &CDS, const QString &Password);

int DoExecSql(const QString &Sql);
// As DoExecSql; on a negative result Error holds the server's message or why the call failed.
int DoExecSql(const QString &Sql, QString &Error);
void DoGetSql(const QString &Sql, TClientDataSet *DataSet);
// Param: a QVariantList of the procedure's arguments in order.
void DoGetProc(const QString &ProcName, const QVariant &Param, TClientDataSet *DataSet,
               qint64 iType);
QVariant DoGetValue(const QString &Sql);

// Disables the dataset's controls and moves its handlers (and OnNewRecord unless
// KeepNewRecord) into the save area; EnableDataSetEvents puts them back and enables the
// controls. Loading between the two fires none of the screen's handlers.
void DisableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord);
void EnableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord);
