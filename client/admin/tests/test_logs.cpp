// The operation log and the SMS log viewers against a real server: each filter, the date
// bounds of the SMS log, the row limit, and what coming back to a tab resets.
#include <QComboBox>
#include <QDate>
#include <QLineEdit>

#include "FrameTest.h"
#include "admin/UnitFrameLog.h"
#include "admin/UnitFrameSmsLog.h"
#include "data/ClientDataSet.h"
#include "data/UnitGlobal.h"
#include "widgets/DateEdit.h"

namespace {

// Today shifted by offset days, in the yyyy-MM-dd form the date edits show, so day(-1) is
// yesterday and day(1) is tomorrow.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

// Two users, 甲 of 销售部 and 乙 without a department, and what they did.
class Logs : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The rows are created through the administrator's connection before any frame logs in,
        // and the department is tied to 甲 below by its name.
        exec(QStringLiteral("INSERT xOrg(OrgName) Values('销售部')"));
        // The returned ID is text that is spliced straight into later SQL.
        jia = addUser(QStringLiteral("jia"), QStringLiteral("甲"), QStringLiteral("0"));
        yi = addUser(QStringLiteral("yi"), QStringLiteral("乙"), QStringLiteral("0"));
        exec(QStringLiteral("UPDATE UserInfo SET OrgID=(SELECT ID FROM xOrg WHERE OrgName='销售部') "
                            "WHERE ID=")
             + jia);
    }
    void TearDown() override
    {
        m_frame.reset();
        FrameTest::TearDown();
    }
    template <class Frame> Frame *open()
    {
        // EXPECT rather than ASSERT because ASSERT cannot return from a function with a value, so
        // a failed login still builds and returns the frame.
        EXPECT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
        auto *frame = new Frame;
        // The fixture owns the frame, so TearDown destroys it before the base fixture's teardown.
        m_frame.reset(frame);
        frame->resize(1200, 700);
        setRoot(frame);
        frame->Init();
        return frame;
    }
    // A column of the listed rows, in the order shown.
    QStringList listed(const char *column) const
    {
        TClientDataSet *ds = dataSet("CDS");
        // A closed dataset reads as the single entry <closed>, which lets a test tell no search
        // apart from an empty result.
        if (!ds->Active())
            return {QStringLiteral("<closed>")};
        QStringList out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out << ds->displayText(r, ds->FieldIndex(QString::fromLatin1(column)));
        return out;
    }
    QStringList entries(const char *name) const
    {
        QStringList out;
        for (int i = 0; i < list(name)->count(); ++i)
            out << list(name)->itemText(i);
        return out;
    }

    QString jia, yi;
    // Either log frame is held as a plain widget, so one fixture serves both.
    std::unique_ptr<QWidget> m_frame;
};

// ---- the operation log ---------------------------------------------------------------------

class OperationLog : public Logs {
protected:
    void SetUp() override
    {
        Logs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        struct Entry {
            QString user, name;
            const char *type, *msg;
        };
        QString batch;
        // The rows are inserted in this order, and the expectations below list them in reverse as
        // newest first.
        for (const Entry &e : {Entry{jia, "甲", "删客户", "客户=一号"},
                               Entry{yi, "乙", "删联系人", "联系人=ab"},
                               Entry{jia, "甲", "删联系人", "联系人=《x》"},
                               Entry{yi, "乙", "删跟进记录", "跟进=电话"},
                               Entry{jia, "甲", "删成单记录", "成单=100"}})
            batch += QStringLiteral("INSERT INTO xLog(UUID,UNAME,sType,Msg,iTIME) values(%1,'%2','%3',"
                                    "'%4',GetDate()) ")
                         .arg(e.user, e.name, QString::fromUtf8(e.type), QString::fromUtf8(e.msg));
        // All five inserts go in one request.
        exec(batch);
    }
};

TEST_F(OperationLog, FiltersByUserKindAndText)
{
    open<TFrameLog>();
    // Init runs no search.
    EXPECT_FALSE(dataSet("CDS")->Active());
    // The kind list holds -全部- followed by the four kinds in this order.
    EXPECT_EQ(entries("combo1"),
              QStringList({"-全部-", "删客户", "删联系人", "删跟进记录", "删成单记录"}));

    struct Case {
        const char *user, *type, *text;
        QStringList messages; // newest first
    };
    // Each case sets all three filters, so nothing carries over from the previous search.
    for (const Case &c :
         {Case{"-全部-", "-全部-", "", {"成单=100", "跟进=电话", "联系人=《x》", "联系人=ab", "客户=一号"}},
          Case{"销售部-甲", "-全部-", "", {"成单=100", "联系人=《x》", "客户=一号"}},
          Case{"-乙", "删联系人", "", {"联系人=ab"}},
          Case{"-全部-", "删联系人", "", {"联系人=《x》", "联系人=ab"}},
          // A quote is dropped; angle brackets are searched as the stored 《 》.
          Case{"-全部-", "-全部-", " a'b ", {"联系人=ab"}},
          Case{"-全部-", "-全部-", "<x>", {"联系人=《x》"}},
          Case{"销售部-甲", "删跟进记录", "", {}}}) {
        // User entries read department-name, so a user without a department shows as -name.
        choose("EUSER", QString::fromUtf8(c.user));
        choose("combo1", QString::fromUtf8(c.type));
        edit("Edit1")->setText(QString::fromUtf8(c.text));
        click("BtnS");
        EXPECT_EQ(listed("Msg"), c.messages) << c.user << " " << c.type << " " << c.text;
        // The text stays in the box, trimmed.
        EXPECT_EQ(edit("Edit1")->text(), QString::fromUtf8(c.text).trimmed());
    }
    // No filter combination raises a message, and that includes an empty result.
    EXPECT_EQ(takeMessages(), QStringList());
}

TEST_F(OperationLog, ListsAtMostTheRowLimit)
{
    open<TFrameLog>();
    // The limit is set after Init and before the search, so the search reads 2 and keeps the two
    // newest of the five rows.
    Global->MAXREC = QStringLiteral("2");
    click("BtnS");
    EXPECT_EQ(listed("Msg"), QStringList({"成单=100", "跟进=电话"}));
}

TEST_F(OperationLog, ComingBackResetsTheListsButKeepsTextAndResult)
{
    auto *frame = open<TFrameLog>();
    // Only the size and two entries are checked, because the order of the users is not asserted.
    const QStringList users = entries("EUSER");
    // Every user as "department-name" after "-全部-".
    ASSERT_EQ(users.size(), 4);
    EXPECT_EQ(users.front(), QStringLiteral("-全部-"));
    EXPECT_TRUE(users.contains(QStringLiteral("-乙")) && users.contains(QStringLiteral("销售部-甲")));
    choose("EUSER", QStringLiteral("-乙"));
    choose("combo1", QStringLiteral("删联系人"));
    edit("Edit1")->setText(QStringLiteral("ab"));
    click("BtnS");
    // Init runs twice to show that a repeated visit does not add the users a second time.
    frame->Init();
    frame->Init();
    // The lists and their selections are reset, while the text box and the last result stay.
    EXPECT_EQ(entries("EUSER"), users);
    EXPECT_EQ(list("EUSER")->currentText(), QStringLiteral("-全部-"));
    EXPECT_EQ(list("combo1")->currentText(), QStringLiteral("-全部-"));
    EXPECT_EQ(edit("Edit1")->text(), QStringLiteral("ab"));
    EXPECT_EQ(listed("Msg"), QStringList({"联系人=ab"}));
}

// ---- the SMS log ---------------------------------------------------------------------------

class SmsLog : public Logs {
protected:
    void SetUp() override
    {
        Logs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        struct Sent {
            QString user, time;
            const char *text;
        };
        QString batch;
        // The times straddle the day bounds: 23:59:59 yesterday, midnight at the start and at the
        // end of today, and one second after that end.
        for (const Sent &s : {Sent{jia, QStringLiteral("2020-01-01 10:00:00"), "很久以前"},
                              Sent{yi, day(-1) + QStringLiteral(" 23:59:59"), "昨天深夜"},
                              Sent{jia, day(0) + QStringLiteral(" 00:00:00"), "今天零点"},
                              Sent{yi, day(0) + QStringLiteral(" 12:30:00"), "今天中午"},
                              Sent{jia, day(1) + QStringLiteral(" 00:00:00"), "明天零点"},
                              Sent{jia, day(1) + QStringLiteral(" 00:00:01"), "明天凌晨"}})
            batch += QStringLiteral("INSERT INTO SMsLog(UUID,sContent,Infos,sTime) values(%1,'%2',"
                                    "'张先生 13800000000','%3') ")
                         .arg(s.user, QString::fromUtf8(s.text), s.time);
        exec(batch);
    }
    TDateEdit *date(const char *name) const
    {
        // The date edit is looked up on the frame directly, not through the root helpers, so a
        // missing edit yields null without a recorded failure.
        return m_frame->findChild<TDateEdit *>(QString::fromLatin1(name));
    }
};

TEST_F(SmsLog, DateBoundsAndUser)
{
    open<TFrameSmsLog>();
    EXPECT_FALSE(dataSet("CDS")->Active());
    EXPECT_EQ(date("Date1")->text(), day(0));
    EXPECT_EQ(date("Date2")->text(), day(0));

    struct Case {
        const char *name;
        QString from, to; // empty: cleared
        const char *user;
        QStringList texts; // newest first
    };
    for (const Case &c : {
             // Today's, and the one sent at the midnight that ends today.
             Case{"Today", day(0), day(0), "-全部-", {"明天零点", "今天中午", "今天零点"}},
             Case{"BothCleared", {}, {}, "-全部-",
                  {"明天凌晨", "明天零点", "今天中午", "今天零点", "昨天深夜", "很久以前"}},
             Case{"FromOnly", day(0), {}, "-全部-", {"明天凌晨", "明天零点", "今天中午", "今天零点"}},
             Case{"ToOnly", {}, day(-1), "-全部-", {"今天零点", "昨天深夜", "很久以前"}},
             Case{"FirstAfterSecond", day(1), day(-1), "-全部-", {}},
             Case{"OneUser", {}, {}, "-乙", {"今天中午", "昨天深夜"}},
             Case{"UserAndDays", day(-1), day(0), "销售部-甲", {"明天零点", "今天零点"}}}) {
        // An empty bound gives an invalid QDate, which is the cleared state these cases rely on.
        // ToOnly ends yesterday yet lists 今天零点, because the end bound is the midnight after the
        // chosen day.
        date("Date1")->SetDate(QDate::fromString(c.from, QStringLiteral("yyyy-MM-dd")));
        date("Date2")->SetDate(QDate::fromString(c.to, QStringLiteral("yyyy-MM-dd")));
        // The user is chosen again in each case, so -全部- undoes an earlier pick.
        choose("CUNAME", QString::fromUtf8(c.user));
        click("Button4");
        EXPECT_EQ(listed("sContent"), c.texts) << c.name;
    }
    // The sender's name and department come with each message.
    EXPECT_EQ(listed("OrgName"), QStringList({"销售部", "销售部"}));
    EXPECT_EQ(listed("UNAME"), QStringList({"甲", "甲"}));
    EXPECT_EQ(takeMessages(), QStringList());
}

TEST_F(SmsLog, ListsAtMostTheRowLimit)
{
    open<TFrameSmsLog>();
    // With the limit at 1 and both bounds cleared, only the newest of the six rows, 明天凌晨, is
    // listed.
    Global->MAXREC = QStringLiteral("1");
    date("Date1")->clear();
    date("Date2")->clear();
    click("Button4");
    EXPECT_EQ(listed("sContent"), QStringList({"明天凌晨"}));
}

TEST_F(SmsLog, ComingBackResetsUserAndDaysButKeepsTheResult)
{
    auto *frame = open<TFrameSmsLog>();
    const QStringList users = entries("CUNAME");
    choose("CUNAME", QStringLiteral("-乙"));
    date("Date1")->clear();
    // Yesterday as the only bound, together with 乙, leaves one row, 昨天深夜, because 今天中午 falls after
    // the end bound.
    date("Date2")->SetDate(QDate::currentDate().addDays(-1));
    click("Button4");
    // Two visits in a row check that the reset does not pile up user entries.
    frame->Init();
    frame->Init();
    EXPECT_EQ(entries("CUNAME"), users);
    EXPECT_EQ(list("CUNAME")->currentText(), QStringLiteral("-全部-"));
    // Both dates go back to today, while the grid keeps the result of the earlier search.
    EXPECT_EQ(date("Date1")->text(), day(0));
    EXPECT_EQ(date("Date2")->text(), day(0));
    EXPECT_EQ(listed("sContent"), QStringList({"昨天深夜"}));
}

} // namespace
