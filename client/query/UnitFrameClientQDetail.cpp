// TFrameClientQ: the current client of the group list and its five detail tabs.

#include <QTabWidget>

#include "UnitFrameClientQ.h"
#include "clients/DetailRules.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "widgets/GridColumn.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/WaitGuard.h"

// The key of CDS1's current row, compared with m_loadedKey to tell whether the current client has
// changed since the details were last loaded.
QString TFrameClientQ::currentKey() const
{
    return CurrentRowKey(CDS1);
}

void TFrameClientQ::CDS1AfterScroll()
{
    // While this flag holds m_loading, View1SelectionChanged returns at once, so grid signals
    // raised by the loads below do not start a second load.
    TLoadingFlag loading(m_loading);
    m_client.Clear();
    // Recorded before the empty check, so an empty or inactive list also counts as loaded and a
    // repeated signal for it does nothing.
    m_loadedKey = currentKey();
    if (!CDS1->Active() || CDS1->IsEmpty()) {
        PageControl1->setEnabled(false);
        return;
    }
    m_client.CID = CDS1->FieldByName(QStringLiteral("ID"))->AsString();
    m_client.CUID = CDS1->FieldByName(QStringLiteral("UUID"))->AsString();
    if (m_loadedKey.startsWith(u'<')) { // a new row, or one without ID
        PageControl1->setEnabled(false);
        return;
    }
    PageControl1->setEnabled(true);
    WaitGuard wait(this);
    initCDS12();
    initCDS13();
    initCDS14();
    loadDetail(QStringLiteral("SELECT * FROM vClientShare WHERE ID = ") + m_client.CID +
                   QStringLiteral("   Order By ID DESC"),
               CDS15);
    loadDetail(QStringLiteral("SELECT * FROM ClientChg WHERE CID=") + m_client.CID + QStringLiteral("   Order By ID DESC"),
               CDS16);
    // Runs last because it takes the contact names from CDS12, which initCDS12 has just reloaded
    // for this client.
    CDS13PEOPLE();
}

void TFrameClientQ::View1SelectionChanged()
{
    // The grid reports a new content, a new focus and a new selection; the details are
    // loaded once per change of the current client.
    if (m_loading || currentKey() == m_loadedKey)
        return;
    CDS1AfterScroll();
}

void TFrameClientQ::loadDetail(const QString &sql, TClientDataSet *ds)
{
    DoGetSql(sql, ds);
    // Moves the freshly loaded detail list to its first row.
    ds->First();
}

void TFrameClientQ::initCDS12()
{
    loadDetail(QStringLiteral("SELECT * FROM ClientLink WHERE CID=") + m_client.CID +
                   QStringLiteral("    Order By ID DESC"),
               CDS12);
}

void TFrameClientQ::initCDS13()
{
    loadDetail(QStringLiteral("SELECT * FROM ClientRec WHERE  CID=") + m_client.CID +
                   QStringLiteral("   Order By ID DESC"),
               CDS13);
}

void TFrameClientQ::initCDS14()
{
    loadDetail(QStringLiteral("SELECT * FROM ClientSale WHERE  CID=") + m_client.CID +
                   QStringLiteral("    Order By ID DESC"),
               CDS14);
}

void TFrameClientQ::CDS13PEOPLE()
{
    // One name list feeds both the People column's pick items in View13 and m_recRules->People, so
    // the two always offer the same names.
    const QStringList names = ContactNames(*CDS12, *CDSTMP);
    if (TGridColumn *c = FindViewColumn(View13, QStringLiteral("People")))
        c->Items = names;
    m_recRules->People = names;
}
