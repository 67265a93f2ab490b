// The tree of client groups: the nineteen headings and groups with their conditions, the
// children from the reference data (quoted by the SqlStr rules, saved queries with their
// quotes restored), the click that queries a group once, the rights the build applies, and
// "重新初始化" picking up changed custom fields.
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "QueryFixture.h"
#include "data/UnitGlobal.h"

namespace {

// Seeds reference data whose values hold quotes and angle brackets, plus saved queries of another
// user (one public, one private) and one owned by UUID 1. It then checks the nineteen headings and
// the children built from that data.
TEST_F(QueryTest, TreeHoldsTheGroupsWithTheirConditions)
{
    const QString east = AddOrg(QStringLiteral("东区"));
    // The doubled quote stores the level as A'<级>, with a single quote.
    Exec(QStringLiteral("INSERT xDict(SN,SV) Values('客户等级','A''<级>')"));
    Exec(QStringLiteral("INSERT INTO Client(UUID,ClientName,Province,City) values(1,'甲','山''东','济<南>')"));
    const QString other = AddUser(QStringLiteral("other"), QStringLiteral("别人"), {});
    // Markers of @@ stand where quotes go in the stored condition; the expected child shows them
    // turned back into single quotes.
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(%1,'公开',' AND sLevel=@@正式客户@@ AND City=@@杭州@@',1)")
             .arg(other));
    // This query is private to the other user, so it must not appear for the administrator.
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(%1,'别人的',' AND 1=0',0)").arg(other));
    Exec(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub) Values(1,'我的',' AND ClientName LIKE @@%甲%@@',0)"));
    LoginAdmin();
    OpenFrame();

    // IsSearch is 2 on nodes that carry a condition and 0 on plain headings. "自定义" carries a
    // single space, not an empty condition.
    const struct {
        const char *caption;
        int IsSearch;
        QString sql;
    } top[] = {
        {"我的客户", 2, QStringLiteral(" AND UUID=1")},
        {"全部客户", 2, {}},
        {"部门分组", 0, {}},
        {"客户等级", 0, {}},
        {"客户类型", 0, {}},
        {"咨询方式", 0, {}},
        {"客户行业", 0, {}},
        {"省份", 0, {}},
        {"城市", 0, {}},
        {"今天已联系", 2, QStringLiteral(" AND  DATEDIFF(DAY,LDATE,GetDate())=0")},
        {"本周已联系", 2, QStringLiteral(" AND DATEDIFF(WEEK,LDATE,GetDate())=0")},
        {"本月已联系", 2, QStringLiteral(" AND DATEDIFF(MONTH,LDATE,GetDate())=0")},
        {"今天需联系", 2, QStringLiteral(" AND  DATEDIFF(DAY,GetDate(),NextDATE)=0")},
        {"本周需联系", 2, QStringLiteral(" AND DATEDIFF(WEEK,GetDate(),NextDATE)=0")},
        {"本月需联系", 2, QStringLiteral(" AND DATEDIFF(MONTH,GetDate(),NextDATE)=0")},
        {"今天登记", 2, QStringLiteral(" AND  DATEDIFF(DAY,INDATE,GetDate())=0")},
        {"本周登记", 2, QStringLiteral(" AND DATEDIFF(WEEK,INDATE,GetDate())=0")},
        {"本月登记", 2, QStringLiteral(" AND DATEDIFF(MONTH,INDATE,GetDate())=0")},
        {"自定义", 0, QStringLiteral(" ")},
    };
    ASSERT_EQ(frame->Tree1->topLevelItemCount(), 19);
    int lastId = -1;
    for (int i = 0; i < 19; ++i) {
        const QTreeWidgetItem *item = frame->Tree1->topLevelItem(i);
        const TNodeData *d = frame->NodeData(item);
        ASSERT_TRUE(d);
        EXPECT_EQ(item->text(0), QString::fromUtf8(top[i].caption));
        EXPECT_EQ(d->IsSearch, top[i].IsSearch) << top[i].caption;
        EXPECT_EQ(d->sql, top[i].sql) << top[i].caption;
        // Counted up in creation order: children come between their heading and the next.
        EXPECT_GT(d->ID, lastId);
        // Children take the IDs right after their heading, so the next heading must be above ID
        // plus child count. For example, 我的客户 is 0, 全部客户 is 1, 部门分组 is 2, and its first child is
        // 3.
        lastId = d->ID + item->childCount();
    }
    EXPECT_EQ(frame->NodeData(frame->Tree1->topLevelItem(0))->ID, 0);
    EXPECT_EQ(frame->NodeData(Node(QStringLiteral("部门分组"))->child(0))->ID, 3);

    // An empty expected condition means no node may exist under that caption.
    const struct {
        const char *caption;
        QString sql;
    } children[] = {
        {"东区", QStringLiteral(" AND  OrgID=") + east},
        {"A《级》", {}}, // the value as stored carries the quote; the condition does not
        {"跟进中", QStringLiteral(" AND   sLevel='跟进中'")},
        {"企业客户", QStringLiteral(" AND   sType='企业客户'")},
        {"展会", QStringLiteral(" AND   consultType='展会'")},
        {"制造业", QStringLiteral(" AND Trade='制造业'")},
        {"山'东", QStringLiteral(" AND   Province='山东'")},
        {"济<南>", QStringLiteral(" AND   City='济《南》'")},
        {"公开-公用", QStringLiteral(" AND sLevel='正式客户' AND City='杭州'")},
        {"我的", QStringLiteral(" AND ClientName LIKE '%甲%'")},
    };
    for (const auto &c : children) {
        const QTreeWidgetItem *item = Node(QString::fromUtf8(c.caption));
        if (c.sql.isEmpty()) {
            EXPECT_FALSE(item) << c.caption;
            continue;
        }
        ASSERT_TRUE(item) << c.caption;
        // Every child that is found is a condition node.
        EXPECT_EQ(frame->NodeData(item)->IsSearch, 2);
        EXPECT_EQ(frame->NodeData(item)->sql, c.sql) << c.caption;
    }
    // The caption keeps the stored quote and brackets, while the condition drops the quote and
    // swaps the brackets for full-width ones.
    const QTreeWidgetItem *quoted = Node(QStringLiteral("A'<级>"));
    ASSERT_TRUE(quoted);
    EXPECT_EQ(frame->NodeData(quoted)->sql, QStringLiteral(" AND   sLevel='A《级》'"));
    EXPECT_FALSE(Node(QStringLiteral("别人的")));
    // Two saved queries sit under 自定义: the other user's public one, with its "-公用" suffix, and
    // UUID 1's own one.
    EXPECT_EQ(Node(QStringLiteral("自定义"))->childCount(), 2);

    // The pick lists of the same passes.
    EXPECT_EQ(frame->CsLevel->itemText(0), QStringLiteral("-全部-"));
    // The stored level value comes after the "-全部-" placeholder at index 0.
    EXPECT_GE(frame->CsLevel->findText(QStringLiteral("A'<级>")), 1);
    EXPECT_EQ(frame->CCHGTO->itemText(0), QStringLiteral("-无-"));
    // CUSER6 starts with nothing selected.
    EXPECT_EQ(frame->CUSER6->currentIndex(), -1);
    // User names are listed with a leading "-", and each entry carries the user's UUID as item
    // data.
    const int outsider = frame->CUNAME->findText(QStringLiteral("-别人"));
    ASSERT_GE(outsider, 1);
    EXPECT_EQ(frame->CUNAME->itemData(outsider).toString(), other);
    // The department list keeps the org id as a number, not as text.
    EXPECT_GE(frame->EORG->findData(east.toLongLong()), 1);
}

TEST_F(QueryTest, AGroupClickedTwiceQueriesOnce)
{
    const QString east = AddOrg(QStringLiteral("东区"));
    AddClient(QStringLiteral("甲公司"));
    LoginAdmin();
    OpenFrame();
    // With no condition, the two spaces between "1=1" and "Order By" are left together.
    const QString all = QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE 1=1  Order By ID DESC");
    const struct {
        const char *node;
        QStringList queries;
    } clicks[] = {
        {"全部客户", {all}},
        {"全部客户", {}},
        // A heading runs nothing and leaves the list, but it is the last node clicked.
        {"部门分组", {}},
        {"全部客户", {all}},
        {"东区", {QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE 1=1  AND  OrgID=%1 Order By ID DESC").arg(east)}},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.node);
        // Recorded requests are cleared before each click, so Sent sees only what that click
        // produced.
        Forget();
        Click(QString::fromUtf8(c.node));
        // A group queries its list (and then its first client's details); a repeat, nothing.
        if (c.queries.isEmpty()) {
            EXPECT_TRUE(Sent("GetSql").isEmpty());
        } else {
            // Only the first GetSql is compared; any later requests from the same click are not
            // checked.
            EXPECT_EQ(Sent("GetSql").mid(0, 1), c.queries);
        }
        // Even a heading updates the last node clicked. That is why the fourth click on 全部客户,
        // coming after 部门分组, queries again.
        EXPECT_EQ(frame->PreviousNodeId(), frame->NodeData(Node(QString::fromUtf8(c.node)))->ID);
    }
    EXPECT_TRUE(Texts(frame->CDS1).isEmpty()); // 甲公司 is the administrator's, of 管理部
    // "查询" runs the group again.
    Forget();
    // The button reruns the last group even though no other node was clicked in between.
    frame->BtnS1->click();
    EXPECT_EQ(Sent("GetSql").value(0),
              QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE 1=1  AND  OrgID=%1 Order By ID DESC").arg(east));
}

TEST_F(QueryTest, RightsHideWhatTheUserMayNotUse)
{
    // The first number in a grant matters for conversion: kConversion with 0 leaves the tab hidden
    // for "some", and with 1 shows it for "more".
    const struct {
        const char *login;
        std::vector<Grant> grants;
        bool publicQuery, sms, transfer, exports, conversion;
    } cases[] = {
        {"none", {}, false, false, false, false, false},
        {"some", {{kPublicQuery, 0, 0, 0}, {kSendSms, 0, 0, 0}, {kExport, 0, 0, 0}, {kConversion, 0, 0, 0}},
         true, true, false, true, false},
        {"more", {{kTransfer, 0, 0, 0}, {kConversion, 1, 0, 0}}, false, false, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login);
        // Each case adds a fresh user, logs in as that user and opens a new frame.
        AddUser(QString::fromLatin1(c.login), QString::fromLatin1(c.login), c.grants);
        LoginAs(QString::fromLatin1(c.login));
        OpenFrame();
        EXPECT_EQ(frame->N1->isVisible(), c.publicQuery);
        EXPECT_EQ(!frame->BtnSendSMS->isHidden(), c.sms);
        EXPECT_EQ(!frame->BtnSendSMS6->isHidden(), c.sms);
        EXPECT_EQ(!frame->GroupBoxCHG->isHidden(), c.transfer);
        EXPECT_EQ(!frame->GroupBoxCHG2->isHidden(), c.transfer);
        for (QPushButton *b : {frame->BtnExport1, frame->BtnExport2, frame->BtnExport3, frame->BtnExport4,
                               frame->BtnExport5, frame->BtnExport6})
            EXPECT_EQ(!b->isHidden(), c.exports) << b->objectName().toStdString();
        EXPECT_EQ(frame->Page1->isTabVisible(frame->Page1->indexOf(frame->ClientZHL)), c.conversion);
        // The delete button stays hidden for every user in the cases, whatever their grants; only
        // the administrator below sees it.
        EXPECT_TRUE(frame->BtnDEL->isHidden());
    }
    LoginAdmin();
    OpenFrame();
    EXPECT_FALSE(frame->BtnDEL->isHidden());
    EXPECT_TRUE(frame->Page1->isTabVisible(frame->Page1->indexOf(frame->ClientZHL)));
}

TEST_F(QueryTest, ReinitialisingFollowsChangedCustomFields)
{
    // Sets IsUse and the caption of one custom column. TID 1 feeds the client columns and TID 2
    // the contact columns, as the checks below show.
    const auto use = [this](int tid, const char *col, const char *cap, int on) {
        Exec(QStringLiteral("UPDATE xCstFld SET IsUse=%1,Cap='%2' WHERE TID=%3 AND Col='%4'")
                 .arg(on)
                 .arg(QString::fromUtf8(cap))
                 .arg(tid)
                 .arg(QLatin1String(col)));
    };
    use(1, "FLD3", "合同号", 1);
    use(1, "FLD7", "网址", 1);
    use(2, "FLD2", "微信", 1);
    LoginAdmin();
    OpenFrame();
    // One entry per enabled client field. The column lists end with a trailing comma.
    EXPECT_EQ(frame->CCST1->count(), 2);
    EXPECT_EQ(frame->ClientCstColumns(), QStringLiteral("FLD3,FLD7,"));
    EXPECT_EQ(frame->ContactCstColumns(), QStringLiteral("FLD2,"));
    EXPECT_EQ(frame->CCST1->currentIndex(), -1);

    // These changes and the new department are made behind the open frame, which sees them only
    // after the reinitialise action runs.
    use(1, "FLD3", "合同号", 0);
    use(2, "FLD2", "微信", 0);
    Exec(QStringLiteral("INSERT xOrg(OrgName) Values('新部门')"));
    Forget();
    frame->NINIT->trigger();
    EXPECT_EQ(frame->CCST1->count(), 1);
    EXPECT_EQ(frame->CCST1->itemText(0), QStringLiteral("网址"));
    EXPECT_EQ(frame->ClientCstColumns(), QStringLiteral("FLD7,"));
    // With its only field switched off, the contact list becomes empty.
    EXPECT_EQ(frame->CCST2->count(), 0);
    EXPECT_TRUE(frame->ContactCstColumns().isEmpty());
    // The reference data was loaded again and the user's own clients listed again.
    EXPECT_TRUE(Node(QStringLiteral("新部门")));
    // The selection goes back to ID 0, which is 我的客户, and its UUID=1 query is sent again.
    EXPECT_EQ(frame->PreviousNodeId(), 0);
    EXPECT_TRUE(Sent("GetSql").contains(QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE 1=1  AND UUID=1 Order By ID DESC")));
}

} // namespace
