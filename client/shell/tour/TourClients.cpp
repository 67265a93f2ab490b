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

// The newest client of the user with contacts, follow-ups, sales, shares and transfers.
QString richClient()
{
    const QString owner = Global->IsAdmin == 1 ? QString() : QStringLiteral(" AND UUID=") + Global->UID;
    for (const char *extra : {" AND ID IN (SELECT CID FROM ClientShare) AND ID IN (SELECT CID FROM ClientChg)",
                              " AND ID IN (SELECT CID FROM ClientShare)", ""}) {
        const QString id = DoGetValue(QStringLiteral("SELECT TOP 1 ID FROM Client WHERE 1=1") + owner +
                                      QStringLiteral(" AND ID IN (SELECT CID FROM ClientSale)"
                                                     " AND ID IN (SELECT CID FROM ClientRec)") +
                                      QString::fromLatin1(extra) + QStringLiteral(" Order By ID DESC"))
                               .toString();
        bool ok = false;
        id.toLongLong(&ok);
        if (ok)
            return id;
    }
    return {};
}

template <class Dialog> void shootDialog(Dialog &dlg, TClientDataSet *ds, const QString &name, const TourShoot &shoot)
{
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
    if (!pages || !tab || !pages->isTabVisible(pages->indexOf(tab)))
        return;
    pages->setCurrentWidget(tab); // runs the frame's Init
    auto *frame = tab->findChild<TFrameClient *>();
    if (!frame)
        return;
    const QString id = richClient();
    if (!id.isEmpty() && !frame->CDS->Locate(QStringLiteral("ID"), id.toLongLong())) {
        // Beyond the row limit: search for it by name, as a user would.
        frame->EF->setText(DoGetValue(QStringLiteral("SELECT ClientName FROM Client WHERE ID=") + id).toString());
        frame->Btn3->click();
    }
    frame->CDS->Locate(QStringLiteral("ID"), id.toLongLong());
    frame->View1->SelectRow(frame->CDS->currentRow());
    frame->CDSAfterScroll();
    for (int i = 0; i < frame->Page1->count(); ++i) {
        if (!frame->Page1->isTabVisible(i))
            continue;
        frame->Page1->setCurrentIndex(i);
        shoot(w, tag + QStringLiteral("-TabClient-") + frame->Page1->widget(i)->objectName());
    }
    frame->Page1->setCurrentIndex(0);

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
