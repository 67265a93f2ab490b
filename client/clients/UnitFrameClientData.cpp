// TFrameClient: the client list, the current client and its detail tabs, sharing and the
// batch change.

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>

#include "DetailRules.h"
#include "UnitFrameClient.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/GridColumn.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/WaitGuard.h"

namespace {

// Clears a flag however the scope ends.
struct Flag {
    bool &flag;
    explicit Flag(bool &f) : flag(f) { flag = true; }
    ~Flag() { flag = false; }
};

} // namespace

// ---- client list --------------------------------------------------------------------------

void TFrameClient::initCDS()
{
    WaitGuard wait(this);
    // While set, View1SelectionChanged ignores the signals raised by the reload and the row
    // selection; CDSAfterScroll then loads the details once.
    Flag loading(m_loading);
    EF->setText(EF->text().trimmed());
    // Example: a non-admin with UID 7 and MAXREC 500 gets "SELECT TOP 500 * FROM vClient WHERE
    // UUID=7", then the search condition and newest ID first. An admin's query has no owner
    // condition.
    const QString sql =
        (Global->IsAdmin == 1
             ? QStringLiteral("SELECT  TOP ") + Global->MAXREC + QStringLiteral(" * FROM vClient WHERE 1=1")
             : QStringLiteral("SELECT TOP ") + Global->MAXREC +
                   QStringLiteral(" * FROM vClient WHERE UUID=") + Global->UID) +
        ContactSearchSql(EF->text()) + QStringLiteral("   Order By ID DESC");
    DoGetSql(sql, CDS);
    CDS->First();
    // The current client is the selected one, as a click would leave it.
    if (!CDS->IsEmpty())
        View1->SelectRow(CDS->currentRow());
    CDSAfterScroll();
}

void TFrameClient::Btn3Click()
{
    initCDS();
}

void TFrameClient::initCDS_Detail(const QString &ID)
{
    WaitGuard wait(this);
    Flag loading(m_loading);
    // The ID is placed unquoted: only a whole number may go there.
    const QString id = IsValueOf(ID, 1) ? ID.trimmed() : QStringLiteral("0");
    DoGetSql(QStringLiteral("SELECT TOP 1 * FROM Client WHERE ID=") + id, CDS);
    CDSAfterScroll();
}

QString TFrameClient::currentKey() const
{
    return CurrentRowKey(CDS);
}

void TFrameClient::CDSAfterScroll()
{
    // Cleared first, so a list with no stored current row leaves CID and CUID at "0".
    m_client.Clear();
    m_loadedKey = currentKey();
    // Keys starting with '<' are CurrentRowKey's marks for no row or a new row: the detail tabs
    // are disabled and left as they were.
    if (m_loadedKey.startsWith(u'<')) {
        Page1->setEnabled(false);
        return;
    }
    Page1->setEnabled(true);
    // CID is set before the loads, because each detail statement ends in it.
    m_client.CID = CDS->FieldByName(QStringLiteral("ID"))->AsString();
    m_client.CUID = CDS->FieldByName(QStringLiteral("UUID"))->AsString();
    WaitGuard wait(this);
    initCDS2();
    initCDS3();
    initCDS4();
    // Order matters: initCDS5_2 ticks users from CDS5 and CDSSHARE, both loaded by initCDS5, and
    // CDS3PEOPLE reads the freshly loaded contacts.
    initCDS5();
    initCDS6();
    initCDS5_2();
    CDS3PEOPLE();
}

void TFrameClient::View1SelectionChanged()
{
    // The grid reports a new content, a new focus and a new selection; the details are
    // loaded once per change of the current client.
    if (m_loading || currentKey() == m_loadedKey)
        return;
    CDSAfterScroll();
}

// ---- detail tabs --------------------------------------------------------------------------

void TFrameClient::loadDetail(const QString &sql, TClientDataSet *ds)
{
    DoGetSql(sql, ds);
    ds->First();
}

void TFrameClient::initCDS2()
{
    loadDetail(QStringLiteral("SELECT * FROM ClientLink WHERE CID= ") + m_client.CID +
                   QStringLiteral("   Order By ID DESC"),
               CDS2);
}

void TFrameClient::initCDS3()
{
    loadDetail(QStringLiteral("SELECT * FROM ClientRec WHERE  CID= ") + m_client.CID +
                   QStringLiteral("    Order By ID DESC"),
               CDS3);
}

void TFrameClient::initCDS4()
{
    loadDetail(QStringLiteral("SELECT * FROM ClientSale WHERE  CID= ") + m_client.CID +
                   QStringLiteral("     Order By ID DESC"),
               CDS4);
}

void TFrameClient::initCDS6()
{
    loadDetail(QStringLiteral("SELECT * FROM ClientChg WHERE  CID= ") + m_client.CID +
                   QStringLiteral("   Order By ID DESC"),
               CDS6);
}

void TFrameClient::CDS3PEOPLE()
{
    // The same name list feeds the People column's pick list in View3 and the follow-up rules.
    const QStringList names = ContactNames(*CDS2, *CDSTMP);
    if (TGridColumn *c = FindViewColumn(View3, QStringLiteral("People")))
        c->Items = names;
    m_recRules->People = names;
}

// ---- sharing ------------------------------------------------------------------------------

void TFrameClient::initCDS5()
{
    // Every user is listed; which ones are ticked comes from the client's rows in ClientShare,
    // applied by initCDS5_2.
    DoGetSql(QStringLiteral("SELECT ID,UNAME,OrgName,IsUse FROM vUserInfo Order by OrgName,UNAME "), CDS5);
    DoGetSql(QStringLiteral("SELECT * FROM ClientShare WHERE  CID= ") + m_client.CID + QStringLiteral("  "),
             CDSSHARE);
}

void TFrameClient::initCDS5_2()
{
    if (!CDS5->Active())
        return;
    QSet<QString> shared;
    // User IDs are matched as text: a CDSSHARE UUID of "9" ticks the CDS5 row whose ID reads "9".
    if (const int uuid = CDSSHARE->Active() ? CDSSHARE->FieldIndex(QStringLiteral("UUID")) : -1; uuid >= 0)
        for (int r = 0; r < CDSSHARE->rowCount(); ++r)
            shared.insert(CDSSHARE->displayText(r, uuid));
    // The ticks are set locally: nothing goes to the server while they are.
    struct Detached {
        TClientDataSet *ds;
        TDataSetNotifyEvent saved;
        // Saving AfterPost and restoring it in the destructor keeps each Post below from running
        // CDS5AfterPost. Controls are disabled so the grid does not redraw for each row, and both
        // are undone however the loop ends.
        explicit Detached(TClientDataSet *d) : ds(d), saved(std::exchange(d->AfterPost, nullptr))
        {
            ds->DisableControls();
        }
        ~Detached()
        {
            ds->AfterPost = std::move(saved);
            ds->EnableControls();
        }
    } detached(CDS5);
    TField *id = CDS5->FieldByName(QStringLiteral("ID"));
    TField *use = CDS5->FieldByName(QStringLiteral("IsUse"));
    // Example: with shares for users 3 and 9, their rows get IsUse 1 and every other row gets 0;
    // the list then returns to its first row.
    CDS5->First();
    while (!CDS5->Eof()) {
        CDS5->Edit();
        use->SetAsInteger(shared.contains(id->AsString()) ? 1 : 0);
        CDS5->Post();
        CDS5->Next();
    }
    CDS5->First();
}

void TFrameClient::CDS5AfterPost()
{
    const QString user = CDS5->FieldByName(QStringLiteral("ID"))->AsString();
    // A tick is written as a delete followed by an insert: ticking user 5 on client 42 runs the
    // DELETE for CID 42 and UUID 5, then inserts (42,5). Unticking runs only the DELETE, and a
    // negative result means failure.
    int result = DoExecSql(QStringLiteral("DELETE ClientShare WHERE CID=") + m_client.CID +
                           QStringLiteral(" AND UUID=") + user);
    if (result >= 0 && CDS5->FieldByName(QStringLiteral("IsUse"))->AsInteger() == 1)
        result = DoExecSql(QStringLiteral("INSERT ClientShare(CID,UUID) Values(") + m_client.CID +
                           u',' + user + u')');
    if (result < 0) {
        // The tick must show what the database holds, not what was asked for.
        DoGetSql(QStringLiteral("SELECT * FROM ClientShare WHERE  CID= ") + m_client.CID +
                     QStringLiteral("  "),
                 CDSSHARE);
        // initCDS5_2 ends on the first row, so the user's row is put back afterwards.
        const int row = CDS5->RecNo();
        initCDS5_2();
        CDS5->SetRecNo(row);
        ShowMsg(QStringLiteral("操作失败"));
    }
}

// ---- batch change -------------------------------------------------------------------------

void TFrameClient::Button1Click()
{
    // Nothing happens unless ConfirmMsg returns 1.
    if (ConfirmMsg(QStringLiteral("确定操作")) != 1)
        return;
    Edit1->setText(Edit1->text().trimmed());
    if (View1->SelectedRowCount() == 0)
        ShowMsg(QStringLiteral("请选记录"), true);
    View1->ClearFilter();
    QStringList ids;
    const int idCol = CDS->FieldIndex(QStringLiteral("ID"));
    // IDs are read from CDS at each selected row of View1.
    for (int row : View1->SelectedRows())
        ids << CDS->displayText(row, idCol);
    const int index = ComboBox1->currentIndex();
    // An index outside FLD1 stops before any statement is built.
    if (index < 0 || index >= FLD1.size())
        return;
    const QString column = FLD1.at(index);
    QString value = SqlStr(Edit1->text());
    // For the owner column the text is a user name, looked up in UserInfo; the quoted ID found
    // replaces the value.
    if (column == QLatin1String("UUID")) {
        if (Edit1->text().isEmpty())
            ShowMsg(QStringLiteral("请输入用户"), true);
        const QString id = DoGetValue(QStringLiteral("SELECT TOP 1 ID FROM UserInfo WHERE UNAME=") +
                                      SqlStr(Edit1->text()))
                               .toString();
        if (!IsValueOf(id, 1))
            ShowMsg(QStringLiteral("无此用户"), true);
        value = SqlStr(id);
    }
    // Example: column City and selected IDs 3 and 8 give "update client set City=", then the
    // quoted text, then " WHERE ID IN(3,8)".
    if (DoExecSql(QStringLiteral("update client set ") + column + u'=' + value +
                  QStringLiteral(" WHERE ID IN(") + ids.join(u',') + u')') < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    // The list is reloaded so the changed values show, and initCDS sets the current client again.
    initCDS();
    ShowMsg(QStringLiteral("操作成功"));
}
