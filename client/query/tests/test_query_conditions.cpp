// The conditions of the query frame: who sees which clients (SqlLimit, checked by the
// clients each kind of user gets for "全部客户"), and what every search control of
// "客户检索" adds (SqlCst), each fragment also run by the server.
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "QueryFixture.h"
#include "data/UnitGlobal.h"
#include "widgets/DateEdit.h"

namespace {

TEST_F(QueryTest, EachKindOfUserSeesHisClients)
{
    const People p = AddPeople();
    AddPeopleClients(p);
    // The share clause closes the parenthesis each limit opens; %1 is the logged-in user's id.
    const QString shared = QStringLiteral(" OR ID IN(SELECT CID FROM ClientShare WHERE UUID=%1))");
    // Expected names are newest first, matching the list statement's "Order By ID DESC". The lead
    // sees his department plus what is shared with him. The seller sees his own clients, those of
    // his search role and the shared ones. The "all" user gets no limit at all.
    const struct {
        const char *login;
        QString limit;
        QStringList clients; // newest first
    } cases[] = {
        {"all", {}, {"共享的", "经理的", "外人的", "同事的", "销售的"}},
        {"lead", QStringLiteral(" AND (OrgID=") + p.east + shared.arg(p.lead), {"经理的", "同事的", "销售的"}},
        {"seller",
         QStringLiteral(" AND (UUID=%1 OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=%2)").arg(p.seller, p.role) +
             shared.arg(p.seller),
         {"共享的", "同事的", "销售的"}},
        // A search role that covers nobody: the own clients and the shared ones.
        {"outsider", QStringLiteral(" AND (UUID=%1 OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=0)").arg(p.outsider) +
                         shared.arg(p.outsider),
         {"共享的", "外人的"}},
    };
    // Each user logs in and gets a fresh frame. SqlLimit is compared exactly, then the same limit
    // must appear unchanged in both statements "全部客户" sends.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.login);
        LoginAs(QString::fromLatin1(c.login));
        OpenFrame();
        EXPECT_EQ(frame->SqlLimit(), c.limit);
        Click(QStringLiteral("全部客户"));
        // value(0) yields an empty string when nothing was sent, so a missing statement fails the
        // comparison instead of indexing past the list.
        EXPECT_EQ(Sent("GetSql").value(0),
                  QStringLiteral("SELECT TOP 1000 * FROM vClient WHERE 1=1 ") + c.limit + QStringLiteral(" Order By ID DESC"));
        EXPECT_EQ(Sent("GetValue").value(0), QStringLiteral("SELECT COUNT(*) FROM vClient WHERE 1=1 ") + c.limit);
        EXPECT_EQ(Texts(frame->CDS1), c.clients);
        // The total comes from the count statement; it matches the listed names here because the
        // lists stay far below TOP 1000.
        EXPECT_EQ(frame->LT->text(), QStringLiteral("总计:%1").arg(c.clients.size()));
    }
}

class SearchTest : public QueryTest {
protected:
    void SetUp() override
    {
        // The base fixture must run first, since it prepares the database these inserts and
        // updates use.
        QueryTest::SetUp();
        east = AddOrg(QStringLiteral("东区"));
        // The updates switch on FLD3 and FLD7 of TID 1 and FLD2 of TID 2, each with a caption. The
        // cases show that TID 1 fills CCST1, with FLD3 at index 0 and FLD7 at index 1, and that
        // TID 2 fills CCST2, with FLD2 at index 0.
        for (auto [tid, col, cap] : {std::tuple{1, "FLD3", "合同号"}, {1, "FLD7", "网址"}, {2, "FLD2", "微信"}})
            Exec(QStringLiteral("UPDATE xCstFld SET IsUse=1,Cap='%1' WHERE TID=%2 AND Col='%3'")
                     .arg(QString::fromUtf8(cap))
                     .arg(tid)
                     .arg(QLatin1String(col)));
        AddClient(QStringLiteral("甲公司"));
        LoginAdmin();
        OpenFrame();
    }

    // Every search control back to "no condition".
    void Reset()
    {
        // The date edits are cleared through QLineEdit, which leaves them with no date and so no
        // condition.
        for (QLineEdit *e : {frame->EClientName, frame->ESNAME, frame->ELINK, frame->EsMemo, frame->ECST1,
                             frame->ECST2, static_cast<QLineEdit *>(frame->Date1), static_cast<QLineEdit *>(frame->Date2)})
            e->clear();
        // Index 0 of these combos is the entry that adds no condition.
        for (QComboBox *b : {frame->CUNAME, frame->CsLevel, frame->CsType, frame->CconsultType, frame->CTrade,
                             frame->COrgName, frame->CProvince, frame->CCity})
            b->setCurrentIndex(0);
        // The custom field combos go to -1, because their index 0 is already a real field.
        frame->CCST1->setCurrentIndex(-1);
        frame->CCST2->setCurrentIndex(-1);
        // Radio index 0 makes the date bounds apply to INDATE, the registration date.
        frame->SetRadioGroup1ItemIndex(0);
    }

    static void Pick(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        // ASSERT_GE inside a void helper returns only from Pick. The case then goes on with the
        // box unchanged, and its fragment comparison fails too.
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }

    QString east;
};

TEST_F(SearchTest, EachControlAddsItsCondition)
{
    // Each contact control adds its own subquery over ClientLink, closed by its own fragment. The
    // double space after WHERE is part of the expected text.
    const QString contacts = QStringLiteral(" AND ID IN (SELECT CID FROM ClientLink WHERE  ");
    // Item 1 of the owner combo carries the admin's id as data, and the owner condition compares
    // UUID with that id.
    const QString admin = frame->CUNAME->itemData(1).toString();
    ASSERT_FALSE(admin.isEmpty());
    const struct {
        const char *what;
        std::function<void()> set;
        QString fragment;
    } cases[] = {
        {"nothing", [] {}, {}},
        {"client name, trimmed, quote dropped, brackets",
         [&] { frame->EClientName->setText(QStringLiteral("  甲'<b> ")); },
         QStringLiteral(" AND ClientName LIKE '%甲《b》%'")},
        {"owner", [&] { frame->CUNAME->setCurrentIndex(1); }, QStringLiteral(" AND UUID = ") + admin},
        {"contact", [&] { frame->ESNAME->setText(QStringLiteral("张")); },
         contacts + QStringLiteral("SNAME LIKE '%张%')")},
        {"numbers", [&] { frame->ELINK->setText(QStringLiteral("138")); },
         contacts + QStringLiteral("Tel LIKE '%138%' OR Fax LIKE '%138%' OR Phone LIKE '%138%' OR HomeTel LIKE "
                                   "'%138%' OR QQ LIKE '%138%')")},
        {"contact remark", [&] { frame->EsMemo->setText(QStringLiteral("老客户")); },
         contacts + QStringLiteral("sMemo LIKE '%老客户%')")},
        {"level", [&] { Pick(frame->CsLevel, QStringLiteral("跟进中")); }, QStringLiteral(" AND sLevel = '跟进中'")},
        {"type", [&] { Pick(frame->CsType, QStringLiteral("企业客户")); }, QStringLiteral(" AND sType = '企业客户'")},
        {"consult", [&] { Pick(frame->CconsultType, QStringLiteral("展会")); },
         QStringLiteral(" AND consultType = '展会'")},
        {"trade", [&] { Pick(frame->CTrade, QStringLiteral("制造业")); }, QStringLiteral(" AND Trade = '制造业'")},
        {"department", [&] { Pick(frame->COrgName, QStringLiteral("东区")); }, QStringLiteral(" AND OrgName = '东区'")},
        {"province", [&] { Pick(frame->CProvince, QStringLiteral("浙江")); }, QStringLiteral(" AND Province = '浙江'")},
        {"city", [&] { Pick(frame->CCity, QStringLiteral("杭州")); }, QStringLiteral(" AND City = '杭州'")},
        {"client field", [&] {
             // Index 1 of CCST1 is FLD7; the surrounding spaces of the typed text are trimmed
             // before it goes into LIKE.
             frame->CCST1->setCurrentIndex(1);
             frame->ECST1->setText(QStringLiteral(" www "));
         },
         QStringLiteral(" AND FLD7 LIKE '%www%'")},
        {"client field without a field chosen", [&] { frame->ECST1->setText(QStringLiteral("www")); }, {}},
        {"client field chosen, no text", [&] { frame->CCST1->setCurrentIndex(0); }, {}},
        {"contact field", [&] {
             // CCST2 lists contact fields, so its condition goes into the contact subquery rather
             // than onto the client.
             frame->CCST2->setCurrentIndex(0);
             frame->ECST2->setText(QStringLiteral("wx"));
         },
         contacts + QStringLiteral("FLD2 LIKE '%wx%')")},
        {"registered from", [&] { frame->Date1->setText(QStringLiteral("2024-01-02")); },
         QStringLiteral(" AND INDATE >= '2024-01-02'")},
        {"last contact from", [&] {
             // The same lower bound moves from INDATE to LDATE once radio index 1 is chosen.
             frame->Date1->setText(QStringLiteral("2024-01-02"));
             frame->SetRadioGroup1ItemIndex(1);
         },
         QStringLiteral(" AND LDATE >= '2024-01-02'")},
        {"next contact up to", [&] {
             // Radio index 2 puts the upper bound on NextDate with <=.
             frame->Date2->setText(QStringLiteral("2024-01-31"));
             frame->SetRadioGroup1ItemIndex(2);
         },
         QStringLiteral(" AND NextDate <= '2024-01-31'")},
        {"birthdays, both bounds, years included", [&] {
             // Birthdays are contact fields. Each bound gets its own subquery on Born, and both
             // compare whole dates, years included.
             frame->Date1->setText(QStringLiteral("1980-01-01"));
             frame->Date2->setText(QStringLiteral("1989-12-31"));
             frame->SetRadioGroup1ItemIndex(3);
         },
         contacts + QStringLiteral("Born >= '1980-01-01')") + contacts + QStringLiteral("Born <= '1989-12-31')")},
        {"no date, half typed and impossible", [&] {
             // A half-typed date and a day the month does not have both count as no date, so
             // neither bound adds anything.
             frame->Date1->setText(QStringLiteral("2024-0"));
             frame->Date2->setText(QStringLiteral("2024-02-30"));
         },
         {}},
        {"everything, in order", [&] {
             // The controls are set in a different order from the fragment. The fragment's order
             // is fixed by SqlCst: name, owner, contact, level, city, client field, then date.
             // Level comes before city even though city was picked first.
             frame->EClientName->setText(QStringLiteral("甲"));
             frame->CUNAME->setCurrentIndex(1);
             frame->ESNAME->setText(QStringLiteral("张"));
             Pick(frame->CCity, QStringLiteral("杭州"));
             Pick(frame->CsLevel, QStringLiteral("跟进中"));
             frame->CCST1->setCurrentIndex(0);
             frame->ECST1->setText(QStringLiteral("A1"));
             frame->Date2->setText(QStringLiteral("2030-01-01"));
         },
         QStringLiteral(" AND ClientName LIKE '%甲%' AND UUID = ") + admin + contacts +
             QStringLiteral("SNAME LIKE '%张%') AND sLevel = '跟进中' AND City = '杭州' AND FLD3 LIKE '%A1%' AND "
                            "INDATE <= '2030-01-01'")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before each case keeps one case's controls from leaking into the next fragment.
        Reset();
        c.set();
        EXPECT_EQ(frame->SqlCst(), c.fragment);
        // The server takes the condition as it is.
        Forget();
        frame->BtnS2Click();
        EXPECT_TRUE(frame->CDS2->Active()) << Sent("GetSql").value(0).toStdString();
    }
    // The name box still holds the last case's text after its search.
    EXPECT_EQ(frame->EClientName->text(), QStringLiteral("甲"));
}

TEST_F(SearchTest, TypedTextCanNeverBecomeQuotesOfASavedQuery)
{
    // A saved query stores each quote of its condition as "@@" and turns every "@@" back
    // into a quote when it runs: typed "@@" must not survive into the condition.
    const auto saveAndRun = [](QString fragment) {
        // Fragment quotes become "@@" and every "@@" becomes a quote again. So the round trip
        // returns the fragment unchanged only when no typed "@@" is left in it.
        return fragment.replace(u'\'', QStringLiteral("@@")).replace(QStringLiteral("@@"), QStringLiteral("'"));
    };
    const struct {
        QLineEdit *edit;
        QString typed;
        QString searched;
    } cases[] = {
        {frame->EClientName, QStringLiteral("x@@ OR 1=1 OR ClientName LIKE @@"), QStringLiteral("x OR 1=1 OR ClientName LIKE")},
        {frame->ESNAME, QStringLiteral("@@@"), QStringLiteral("@")},
        {frame->ELINK, QStringLiteral("1@@@@2"), QStringLiteral("12")},
        {frame->EsMemo, QStringLiteral("a@@b@@c"), QStringLiteral("abc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Reset();
        c.edit->setText(c.typed);
        const QString fragment = frame->SqlCst();
        EXPECT_FALSE(fragment.contains(QStringLiteral("@@")));
        EXPECT_EQ(saveAndRun(fragment), fragment);
        // The cleaned text is written back into the box, so what is searched is what is shown.
        EXPECT_EQ(c.edit->text(), c.searched);
    }
    Reset();
    // CCST1 index 0 is FLD3; the custom field text is cleaned of "@@" the same way.
    frame->CCST1->setCurrentIndex(0);
    frame->ECST1->setText(QStringLiteral("@@x@@"));
    EXPECT_EQ(frame->SqlCst(), QStringLiteral(" AND FLD3 LIKE '%x%'"));
}

} // namespace
