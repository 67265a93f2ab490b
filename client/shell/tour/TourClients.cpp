/*
 * Walks the client tab of the main window and the client dialogs, passing each view with a name to
 * the shoot callback. TourClientRecords returns at once when the tab is hidden; otherwise it makes
 * the tab current and steps through the frame's visible inner tabs. On each inner tab it shows a
 * client chosen by richClient and located by showClient. Only for the tag admin does it then open
 * the four edit dialogs, each bound through shootDialog to one of the frame's datasets, followed
 * by the client detail form on its second page.
 */
#include "TourClients.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "clients/UnitFormClientDetail.h"
#include "clients/UnitFrameClient.h"
#include "clients/UnitFrmClientEdit.h"
#include "clients/UnitFrmClientLinkEdit.h"
#include "clients/UnitFrmClientRecEdit.h"
#include "clients/UnitFrmClientSaleEdit.h"
#include "clients/DetailRules.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "shell/UnitFrmMain.h"
#include "widgets/DataSource.h"
#include "widgets/GridView.h"

namespace {

// The newest client of the user with follow-ups and sales and, when one has it, the detail
// the picture is about (shares, transfers); any client of the user as the last resort.
QString richClient(const char *detailTable)
{
    // Non-administrators see only their own clients, so the query is limited to UUID equal to the
    // user's id.
    const QString owner = Global->IsAdmin == 1 ? QString() : QStringLiteral(" AND UUID=") + Global->UID;
    const QString detail = detailTable ? QStringLiteral(" AND ID IN (SELECT CID FROM %1)").arg(QLatin1String(detailTable))
                                       : QString();
    // The filters are tried from the richest down to none. For ClientShare, a client with sales,
    // follow-ups and shares is preferred, then any client with shares, then any of the user's
    // clients.
    for (const QString &extra : {QStringLiteral(" AND ID IN (SELECT CID FROM ClientSale) AND ID IN (SELECT CID FROM "
                                                "ClientRec)") + detail,
                                 detail, QString()}) {
        const QString id = DoGetValue(QStringLiteral("SELECT TOP 1 ID FROM Client WHERE 1=1") + owner + extra +
                                      QStringLiteral(" Order By ID DESC"))
                               .toString();
        bool ok = false;
        // An id is accepted only when it parses as an integer, so an empty or null result falls
        // through to the next filter.
        id.toLongLong(&ok);
        if (ok)
            return id;
    }
    return {};
}

// Makes the client current in the frame, searching for it by name when the list does not
// hold it (beyond the row limit), as a user would.
void showClient(TFrameClient *frame, const QString &id)
{
    if (id.isEmpty())
        return;
    // If Locate misses, the client's name is typed into EF and Btn3 is clicked to search for it,
    // and then Locate is tried again.
    if (!frame->CDS->Locate(QStringLiteral("ID"), id.toLongLong())) {
        frame->EF->setText(DoGetValue(QStringLiteral("SELECT ClientName FROM Client WHERE ID=") + id).toString());
        frame->Btn3->click();
        frame->CDS->Locate(QStringLiteral("ID"), id.toLongLong());
    }
    // Brings the grid selection and the after-scroll step to the dataset's current row.
    frame->View1->SelectRow(frame->CDS->currentRow());
    frame->CDSAfterScroll();
}

template <class Dialog> void shootDialog(Dialog &dlg, TClientDataSet *ds, const QString &name, const TourShoot &shoot)
{
    // The dialog is bound to the dataset before it is shown, so the shot shows that dataset's
    // data.
    dlg.DataSource1->SetDataSet(ds);
    dlg.show();
    shoot(dlg, name);
    dlg.close();
}

} // namespace

void TourClientRecords(TFrmMain &w, const QString &tag, const TourShoot &shoot)
{
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("Page1"));
    auto *tab = w.findChild<QWidget *>(QStringLiteral("TabClient"));
    // Users without the client tab get no pictures of it.
    if (!pages || !tab || !pages->isTabVisible(pages->indexOf(tab)))
        return;
    pages->setCurrentWidget(tab); // runs the frame's Init
    auto *frame = tab->findChild<TFrameClient *>();
    if (!frame)
        return;
    const QString id = richClient(nullptr);
    for (int i = 0; i < frame->Page1->count(); ++i) {
        if (!frame->Page1->isTabVisible(i))
            continue;
        const QString tabName = frame->Page1->widget(i)->objectName();
        showClient(frame, tabName == QLatin1String("Tab5")   ? richClient("ClientShare")
                          : tabName == QLatin1String("Tab6") ? richClient("ClientChg")
                                                             : id);
        frame->Page1->setCurrentIndex(i);
        if (tabName == QLatin1String("Tab5")) // the first user the client is shared with in view
            frame->CDS5->Locate(QStringLiteral("IsUse"), 1);
        shoot(w, tag + QStringLiteral("-TabClient-") + tabName);
    }
    showClient(frame, id);
    frame->Page1->setCurrentIndex(0);

    // The edit dialogs and the detail form are shot only for the admin tour.
    if (tag != QLatin1String("admin"))
        return;
    {
        TFrmClientEdit dlg(frame);
        shootDialog(dlg, frame->CDS, QStringLiteral("client-edit"), shoot);
    }
    {
        TFrmClientLinkEdit dlg(frame);
        shootDialog(dlg, frame->CDS2, QStringLiteral("contact-edit"), shoot);
    }
    {
        TFrmClientRecEdit dlg(frame);
        dlg.EPeople->SetItems(ContactNames(*frame->CDS2, *frame->CDSTMP));
        shootDialog(dlg, frame->CDS3, QStringLiteral("followup-edit"), shoot);
    }
    {
        TFrmClientSaleEdit dlg(frame);
        shootDialog(dlg, frame->CDS4, QStringLiteral("sale-edit"), shoot);
    }
    TFormClientDetail detail(&w);
    detail.InitDetail(id);
    detail.show();
    detail.Frame()->Page1->setCurrentIndex(1);
    shoot(detail, QStringLiteral("client-detail"));
    detail.close();
}
