// Grid demo: 100,000 generated clients grouped by city with footer and group
// sums. "griddemo --shot file.png" renders the window offscreen and exits.

#include <QApplication>
#include <QTimer>

#include "DemoData.h"
#include "GridModel.h"
#include "GridTable.h"
#include "GridView.h"
#include "QtPrompts.h"
#include "Style.h"
#include "data/ClientDataSet.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplyStyle(app);
    QtPrompts prompts;
    PromptsScope scope(prompts);

    TClientDataSet ds;
    const wire::Bytes packet = MakeDemoPacket(100000);
    if (!ds.LoadFromPacket(packet).ok())
        return 1;

    TGridView view;
    view.setObjectName(QStringLiteral("View1"));
    view.setWindowTitle(QStringLiteral("客户资料 — 100,000 行"));
    TGridColumn *name = view.AddColumn("ClientName", "客户名称", 170);
    view.AddColumn("OrgName", "所属部门", 90);
    TGridColumn *city = view.AddColumn("City", "城市", 70);
    view.AddColumn("sLevel", "客户等级", 90);
    view.AddColumn("INDATE", "登记日期", 95);
    TGridColumn *money = view.AddColumn("NoGetMoney", "待收款", 100);
    TGridColumn *kp = view.AddColumn("IsKP", "是否开票", 70);
    kp->SetEditor(TEditorKind::CheckBox);
    name->SetFooterSummary(TSummaryKind::Count, QStringLiteral("合计 #"));
    money->SetFooterSummary(TSummaryKind::Sum, QStringLiteral("0.00"));
    money->SetGroupSummary(TSummaryKind::Sum, QStringLiteral("金额合计:#"));
    view.SetDataSet(&ds);
    view.SetFooterVisible(true);
    view.SetNavigatorVisible(true);
    view.SetNewItemRowVisible(true);
    view.SetMultiSelect(true);
    view.GroupBy({city});
    view.SortBy(money, Qt::DescendingOrder);
    // Two groups folded, so that the picture shows headings and rows; the
    // cursor on the first row of the third group.
    view.Model()->toggleGroup(0);
    view.Model()->toggleGroup(1);
    ds.SetRecNo(view.Model()->dataSetRow(3) + 1);
    view.Table()->scrollToTop();
    view.resize(980, 560);
    view.show();

    const QStringList args = app.arguments();
    const qsizetype shot = args.indexOf(QStringLiteral("--shot"));
    if (shot >= 0 && shot + 1 < args.size()) {
        QTimer::singleShot(200, &app, [&] {
            view.grab().save(args.at(shot + 1));
            app.quit();
        });
    }
    return app.exec();
}
