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

#include <vector>

#include "data/ClientDataSet.h"
#include "data/ImportTable.h"
#include "data/QmServer_Intf.h"

// The handlers a load must not fire, taken off a dataset and put back as one. Each command
// helper keeps its own for the length of its call.
class TSavedEvents {
public:
    // Takes the before/after handlers (and OnNewRecord unless KeepNewRecord) off DataSet.
    TSavedEvents(TClientDataSet *DataSet, bool KeepNewRecord);
    // Puts them back on the dataset they were taken from; OnNewRecord only when neither
    // side keeps the dataset's own.
    void PutBack(bool KeepNewRecord);
    TClientDataSet *DataSet() const { return m_ds; }

private:
    TClientDataSet *m_ds; // not owned
    bool m_keepNewRecord;
    TDataSetNotifyEvent BeforeDelete, BeforePost, BeforeScroll, BeforeInsert, BeforeEdit;
    TDataSetNotifyEvent AfterInsert, AfterPost, AfterDelete, AfterScroll, AfterEdit;
    TDataSetNotifyEvent OnNewRecord;
};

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
    // CDSSQL alone: the saved queries the user may run (public ones and his own), by name.
    void LoadSavedQueries();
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

    // The save area of DisableDataSetEvents: one entry per Disable whose Enable is still to
    // come, so a pair that runs inside another (a timer's load while the outer one waits
    // for the server) never hands the outer pair's handlers to the wrong dataset.
    std::vector<TSavedEvents> m_saved;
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
// controls. Loading between the two fires none of the screen's handlers. Pairs may nest, on
// the same dataset or on others; each Enable takes back what the latest open Disable of its
// dataset took.
void DisableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord);
void EnableDataSetEvents(TClientDataSet *DataSet, bool KeepNewRecord);
