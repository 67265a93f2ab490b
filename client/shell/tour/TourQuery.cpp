/*
 * Drives the client query frame through its tabs and takes a picture of the main window for each.
 * TourOpenQueryFrame finds the frame under the main window's tab "Tab1". The helpers
 * TourClickGroup, TourSelectFirst and TourChoose act as a user would: they set a tree item, a grid
 * selection or a combo index and call the frame's own click handlers. For the administrator,
 * shootResultTabs runs each search tab's query and shootDetailTabs shows one client per detail
 * table. Every user then ends on Tab1 with a group listed.
 */
#include "TourQuery.h"

#include <QComboBox>
#include <QDate>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "query/ConversionChart.h"
#include "query/UnitFrameClientQ.h"
#include "shell/UnitFrmMain.h"
#include "widgets/DateEdit.h"
#include "widgets/GridView.h"

void TourClickGroup(TFrameClientQ *q, const QString &caption)
{
    // Searches the whole tree, not only top-level items. With several matches the first one found
    // is taken, and with none nothing changes.
    const auto found = q->Tree1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty()) {
        q->Tree1->setCurrentItem(found.first());
        q->Tree1->scrollToItem(found.first());
        // Setting the current item does not list the group by itself; the frame's click handler
        // runs the listing.
        q->Tree1Click();
    }
}

void TourSelectFirst(TGridView *view, int rows)
{
    view->ClearSelection();
    // Stops at the data set's row count, so asking for 3 rows of a 2-row result selects 2. Without
    // a data set nothing is selected after the clear.
    for (int r = 0; r < rows && view->DataSet() && r < view->DataSet()->rowCount(); ++r)
        view->SelectRow(r, true);
}

void TourChoose(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    if (i >= 0)
        box->setCurrentIndex(i);
}

namespace {

// The newest client of the list with a row in the table, made current.
void showClientWith(TFrameClientQ *q, const char *table)
{
    // Takes the highest ID among clients that have rows in the given table and also in ClientRec
    // and ClientSale. The table name is spliced into the SQL text.
    const QString id = DoGetValue(QStringLiteral("SELECT TOP 1 ID FROM Client WHERE ID IN (SELECT CID FROM %1) AND ID IN "
                                                 "(SELECT CID FROM ClientRec) AND ID IN (SELECT CID FROM ClientSale) "
                                                 "Order By ID DESC")
                                      .arg(QLatin1String(table)))
                           .toString();
    // When no client qualifies, the current row is left as it is.
    if (id.isEmpty())
        return;
    // When the client is not among the listed rows, the frame's name search is run with its name
    // and the lookup is tried again.
    if (!q->CDS1->Locate(QStringLiteral("ID"), id.toLongLong())) {
        q->EF->setEditText(DoGetValue(QStringLiteral("SELECT ClientName FROM Client WHERE ID=") + id).toString());
        q->BtnS1Click();
        q->CDS1->Locate(QStringLiteral("ID"), id.toLongLong());
    }
    q->View1->ClearSelection();
    // Selection and current row are set by hand, and the frame's row-change handler is then called
    // as a scroll of the data set would call it.
    q->View1->SelectRow(q->CDS1->currentRow());
    q->CDS1AfterScroll();
}

void shootResultTabs(TFrmMain &w, TFrameClientQ *q, const TourShoot &shoot)
{
    q->Page1->setCurrentWidget(q->Tab2);
    TourChoose(q->CsLevel, QStringLiteral("正式客户"));
    TourChoose(q->CProvince, QStringLiteral("浙江"));
    q->BtnS2Click();
    TourSelectFirst(q->View2, 3);
    shoot(w, QStringLiteral("query-Tab2"));
    // Both boxes go back to their first item once the picture is taken.
    q->CsLevel->setCurrentIndex(0);
    q->CProvince->setCurrentIndex(0);

    q->Page1->setCurrentWidget(q->Tab3);
    // Tab3 searches from 30 days before today and Tab4 from six months before, so what the
    // pictures show depends on the day of the run.
    q->DATE3_1->SetDate(QDate::currentDate().addDays(-30));
    q->BtnS3Click();
    shoot(w, QStringLiteral("query-Tab3"));

    q->Page1->setCurrentWidget(q->Tab4);
    q->Date4_1->SetDate(QDate::currentDate().addMonths(-6));
    q->BtnS4Click();
    shoot(w, QStringLiteral("query-Tab4"));

    q->Page1->setCurrentWidget(q->Tab5);
    q->BtnS5Click();
    shoot(w, QStringLiteral("query-Tab5"));

    // The administrator keeps no favourites in the demo data: five clients are marked as
    // "加收藏" marks them.
    TClientDataSet newest;
    // Each of the five highest IDs among clients with a ClientLink row is inserted into ClientFav
    // for Global->UID. Each run of the tour issues these inserts again.
    DoGetSql(QStringLiteral("SELECT TOP 5 ID FROM Client WHERE ID IN (SELECT CID FROM ClientLink) Order By ID DESC"),
             &newest);
    for (int r = 0; newest.Active() && r < newest.rowCount(); ++r)
        DoExecSql(QStringLiteral("INSERT ClientFav(CID,SUID) Values(") + newest.displayText(r, 0) + u',' + Global->UID +
                  u')');
    q->Page1->setCurrentWidget(q->TabFav);
    q->BtnS6Click();
    shoot(w, QStringLiteral("query-TabFav"));

    // The statistics tab is only shot when it is visible to this user. Its chart is shown twice
    // from the one query, first by department and then by user.
    if (q->Page1->isTabVisible(q->Page1->indexOf(q->ClientZHL))) {
        q->Page1->setCurrentWidget(q->ClientZHL);
        q->BtnS7Click();
        q->ChartZHL->Show(TConversionChart::Kind::Departments);
        shoot(w, QStringLiteral("query-ClientZHL"));
        q->ChartZHL->Show(TConversionChart::Kind::Users);
        shoot(w, QStringLiteral("query-ClientZHL-users"));
    }
}

void shootDetailTabs(TFrmMain &w, TFrameClientQ *q, const TourShoot &shoot)
{
    q->Page1->setCurrentWidget(q->Tab1);
    TourClickGroup(q, QStringLiteral("全部客户"));
    // Each detail page is paired with the table in which a client must have rows for that page to
    // show data.
    const std::pair<QWidget *, const char *> tabs[] = {{q->TabSheet1, "ClientLink"}, {q->TabSheet2, "ClientRec"},
                                                       {q->TabSheet3, "ClientSale"}, {q->TabSheet4, "ClientShare"},
                                                       {q->Tab6, "ClientChg"}};
    for (auto [tab, table] : tabs) {
        showClientWith(q, table);
        q->PageControl1->setCurrentWidget(tab);
        // The picture is named after the page's object name, for example TabSheet2 gives
        // "query-TabSheet2".
        shoot(w, QStringLiteral("query-") + tab->objectName());
    }
    q->PageControl1->setCurrentIndex(0);
}

} // namespace

TFrameClientQ *TourOpenQueryFrame(TFrmMain &w)
{
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("Page1"));
    auto *tab = w.findChild<QWidget *>(QStringLiteral("Tab1"));
    // The frame is searched only under Tab1, and null is returned when either the tab control or
    // the frame is missing.
    auto *q = tab ? tab->findChild<TFrameClientQ *>() : nullptr;
    if (!pages || !q)
        return nullptr;
    pages->setCurrentWidget(tab);
    return q;
}

void TourClientQuery(TFrmMain &w, const QString &tag, const TourShoot &shoot)
{
    auto *q = TourOpenQueryFrame(w);
    if (!q)
        return;
    // Only the tag "admin" takes the result and detail pictures; any other tag goes straight to
    // the final state.
    if (tag == QLatin1String("admin")) {
        shootResultTabs(w, q, shoot);
        shootDetailTabs(w, q, shoot);
    }

    // The tab as the main window's picture shows it: every heading open, one level of
    // clients listed.
    q->Page1->setCurrentWidget(q->Tab1);
    // The tree is expanded before the click, so when the caller takes its picture the whole tree
    // is open and "正式客户" is selected and listed.
    q->Tree1->expandAll();
    TourClickGroup(q, QStringLiteral("正式客户"));
}
