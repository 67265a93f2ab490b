/*
 * Builds the query-frame fixture on top of the base ClientsTest, using its inherited Exec and
 * Value to write rows and read ids back. OpenFrame shows the frame and runs Init as the main
 * window would. AddPeople creates two departments, a search role and five users with different
 * visibility flags, and AddPeopleClients takes those ids to give each owner a client plus one
 * shared client. Node and Click drive the tree through Act, so a refusal ends the click quietly.
 * Texts turns one dataset column into a list.
 */
#include "QueryFixture.h"

void QueryTest::OpenFrame()
{
    frame = std::make_unique<TFrameClientQ>();
    frame->resize(1280, 800);
    frame->show();
    frame->Init();
    // Handles the events queued by show and Init before Forget is called.
    QApplication::processEvents();
    Forget();
}

QString QueryTest::AddOrg(const QString &name)
{
    // The id is read back by name, so this relies on the name being unique within xOrg.
    Exec(QStringLiteral("INSERT xOrg(OrgName) Values('%1')").arg(name));
    return Value(QStringLiteral("SELECT ID FROM xOrg WHERE OrgName='%1'").arg(name));
}

void QueryTest::SetUser(const QString &id, const QString &org, const QString &sRole, int searchAll, int searchOrg)
{
    // arg(org, sRole) fills %1 and %2, and each later arg fills the next lowest number.
    // SetUser(lead, east, "0", 0, 1) therefore gives
    // OrgID=east,SRoleID=0,IsSearchAll=0,IsSearchOrg=1 WHERE ID=lead.
    Exec(QStringLiteral("UPDATE UserInfo SET OrgID=%1,SRoleID=%2,IsSearchAll=%3,IsSearchOrg=%4 WHERE ID=%5")
             .arg(org, sRole)
             .arg(searchAll)
             .arg(searchOrg)
             .arg(id));
}

QueryTest::People QueryTest::AddPeople()
{
    People p;
    p.east = AddOrg(QStringLiteral("东区"));
    p.west = AddOrg(QStringLiteral("西区"));
    Exec(QStringLiteral("INSERT xSRole(SRoleName) Values('华东组')"));
    p.role = Value(QStringLiteral("SELECT ID FROM xSRole WHERE SRoleName='华东组'"));
    // Every user gets these same four functions; only the seller's list is extended below.
    const std::vector<Grant> grants = {{kClients, 1, 1, 1}, {kContacts, 1, 1, 1}, {kFollowUps, 1, 1, 1},
                                       {kSales, 1, 1, 1}};
    p.all = AddUser(QStringLiteral("all"), QStringLiteral("全看"), grants);
    p.lead = AddUser(QStringLiteral("lead"), QStringLiteral("部门经理"), grants);
    // The salesperson also sees the conversion tab (the server answers its statistics only
    // to holders of that right with a flag set).
    std::vector<Grant> sellerGrants = grants;
    sellerGrants.push_back({kConversion, 1, 0, 0});
    p.seller = AddUser(QStringLiteral("seller"), QStringLiteral("销售"), sellerGrants);
    p.colleague = AddUser(QStringLiteral("colleague"), QStringLiteral("同事"), grants);
    p.outsider = AddUser(QStringLiteral("outsider"), QStringLiteral("外人"), grants);
    // 全看 has the department flag too: seeing all wins.
    SetUser(p.all, p.west, QStringLiteral("0"), 1, 1);
    SetUser(p.lead, p.east, QStringLiteral("0"), 0, 1);
    // Only the seller is given the search role; every other user gets "0".
    SetUser(p.seller, p.east, p.role, 0, 0);
    SetUser(p.colleague, p.east, QStringLiteral("0"), 0, 0);
    SetUser(p.outsider, p.west, QStringLiteral("0"), 0, 0);
    // Puts the colleague in the seller's search role, so the seller's visibility reaches the
    // colleague's clients through it.
    Exec(QStringLiteral("INSERT xSRoleD(SRoleID,UUID) Values(%1,%2)").arg(p.role, p.colleague));
    return p;
}

void QueryTest::AddPeopleClients(const People &p)
{
    AddClient(QStringLiteral("销售的"), p.seller);
    AddClient(QStringLiteral("同事的"), p.colleague);
    AddClient(QStringLiteral("外人的"), p.outsider);
    AddClient(QStringLiteral("经理的"), p.lead);
    // Owned by the outsider; the share row below is the only way the seller reaches it.
    const QString shared = AddClient(QStringLiteral("共享的"), p.outsider);
    Exec(QStringLiteral("INSERT ClientShare(CID,UUID) Values(%1,%2)").arg(shared, p.seller));
}

QTreeWidgetItem *QueryTest::Node(const QString &caption) const
{
    // Searches the whole tree for an exact caption and returns the first match, or null when none
    // is found.
    const auto found = frame->Tree1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void QueryTest::Click(const QString &caption)
{
    QTreeWidgetItem *item = Node(caption);
    // A failed ASSERT returns from Click only; the calling test keeps running unless it checks for
    // a fatal failure.
    ASSERT_TRUE(item) << caption.toStdString();
    frame->Tree1->setCurrentItem(item);
    Act([this] { frame->Tree1Click(); });
}

QStringList QueryTest::Texts(const TClientDataSet *ds, const char *field)
{
    QStringList out;
    // col is -1 for an inactive dataset or a missing field, which yields an empty list.
    const int col = ds->Active() ? ds->FieldIndex(QString::fromLatin1(field)) : -1;
    for (int r = 0; col >= 0 && r < ds->rowCount(); ++r)
        out << ds->displayText(r, col);
    return out;
}
