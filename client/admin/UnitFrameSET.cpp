// The frame itself: its page control, the datasets, Init and the loads on each change of
// page. The pages are built and handled in the UnitFrameSET*.cpp files beside this one.

#include "UnitFrameSET.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "data/ClientDataSet.h"
#include "data/ControlsGuard.h"
#include "data/UnitDM.h"
#include "widgets/DBNavigator.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

TFrameSET::TFrameSET(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameSET"));
    setFrameShape(QFrame::NoFrame);

    CDSROLE = addDataSet("CDSROLE");
    CDSSRole = addDataSet("CDSSRole");
    CDSOrg = addDataSet("CDSOrg");
    CDSP2 = addDataSet("CDSP2");
    CDSRoleFunc = addDataSet("CDSRoleFunc");
    CDSSROLE1 = addDataSet("CDSSROLE1");
    CDSSROLE2 = addDataSet("CDSSROLE2");
    CDS_xSRoleD = addDataSet("CDS_xSRoleD");
    CDSDict = addDataSet("CDSDict");
    CDSCst = addDataSet("CDSCst");
    CDSCst1 = addDataSet("CDSCst1");
    CDS = addDataSet("CDS");

    Page1 = new QTabWidget(this);
    Page1->setObjectName(QStringLiteral("Page1"));
    // Each page is an empty widget owned by the tab control; the build functions below lay their
    // grids and buttons onto it, so the pages must exist before those calls.
    auto addPage = [this](const char *name, const QString &caption) {
        auto *page = new QWidget(Page1);
        page->setObjectName(QString::fromLatin1(name));
        Page1->addTab(page, caption);
        return page;
    };
    Tab1 = addPage("Tab1", QStringLiteral("组别部门"));
    TabRole = addPage("TabRole", QStringLiteral("权限组设置"));
    TabSRole = addPage("TabSRole", QStringLiteral("查询组设置"));
    TabCst = addPage("TabCst", QStringLiteral("自定义"));
    TabSETTING = addPage("TabSETTING", QStringLiteral("系统参数"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Page1);

    // The build functions bind grids to the datasets created above, so the datasets must exist
    // before these calls.
    buildTab1();
    buildTabRole();
    buildTabSRole();
    buildTabCst();
    buildTabSETTING();
}

TFrameSET::~TFrameSET()
{
    // The grids hold the datasets; they go first.
    const auto views = findChildren<TGridView *>();
    // findChildren searches every level, so the grids on all five pages are detached before the
    // dataset children are destroyed with the frame.
    for (TGridView *v : views)
        v->SetDataSet(nullptr);
}

TClientDataSet *TFrameSET::addDataSet(const char *name)
{
    return new TClientDataSet(QString::fromLatin1(name), this);
}

TGridView *TFrameSET::makeGrid(QWidget *parent, const char *name, TClientDataSet *ds,
                               GridKind kind)
{
    auto *view = new TGridView(parent);
    // Before the columns: they are named after the view.
    view->setObjectName(QString::fromLatin1(name));
    view->SetGroupByBoxVisible(false);
    view->SetDataSet(ds);
    // Editable lists keep the navigator only for its remaining buttons; moving and editing happen
    // in the grid and its new-item row.
    if (kind == GridKind::EditableList) {
        view->SetNewItemRowVisible(true);
        view->SetNavigatorVisible(true);
        TDBNavigator *nav = view->Navigator();
        for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbEdit})
            nav->SetButtonVisible(b, false);
    } else {
        // Read-only grids lose editing, inserting and deleting; a caller may switch editing back
        // on afterwards, as the members grid does.
        view->SetEditing(false);
        view->SetInserting(false);
        view->SetDeleting(false);
    }
    return view;
}

void TFrameSET::loadMaster(TClientDataSet *ds, const QString &sql, const QString &field,
                           const QString &s, std::function<void()> afterScroll)
{
    // Detaching the handler first keeps it from running for each row that the load and Locate pass
    // through. It is attached again only once the cursor has settled, so callers that need the
    // details shown run the handler once themselves.
    ds->AfterScroll = nullptr;
    DoGetSql(sql, ds);
    if (!s.isEmpty())
        ds->Locate(field, s);
    else
        ds->First();
    // The lambda owns the moved function and ignores the dataset pointer the dataset passes to it.
    ds->AfterScroll = [afterScroll = std::move(afterScroll)](TClientDataSet *) { afterScroll(); };
}

void TFrameSET::Init()
{
    fillLists();
    // Init runs on every visit, so the old connection is dropped before a new one is made.
    // Otherwise each visit would add another call to Page1Change per page change. Moving to Tab1
    // while disconnected avoids a load from the signal; the load then happens once, through the
    // direct call below.
    disconnect(m_page1Change);
    Page1->setCurrentWidget(Tab1);
    m_page1Change = connect(Page1, &QTabWidget::currentChanged, this,
                            Slot([this] { Page1Change(); }));
    Page1Change();
}

void TFrameSET::Page1Change()
{
    WaitGuard wait(this);
    ControlsGuard controls{CDSROLE, CDSOrg, CDSSRole, CDSDict, CDSCst,
                           CDSCst1, CDSP2,  CDSSROLE1, CDSSROLE2};
    QWidget *page = Page1->currentWidget();
    // All three lists of this page are visible side by side, so all three are reloaded.
    if (page == Tab1) {
        initRole();
        initSRole();
        initOrg();
    } else if (page == TabRole) {
        // Shows the first role's rights.
        initCDSP2(QString());
    } else if (page == TabCst) {
        // Both caption halves are reloaded with an empty key, so each starts on its first field;
        // the dictionary is reloaded as well.
        initCDSCst(QString());
        initCDSCst1(QString());
        initDict();
    } else if (page == TabSRole) {
        // The users are loaded before the search roles, because the member ticks are set only
        // while CDSSROLE2 is active. The move to the first role then shows its members.
        initCDSSRole2(QString());
        initCDSSRole1(QString());
        CDSSROLE1->First();
    } else if (page == TabSETTING) {
        showSettings();
    }
}
