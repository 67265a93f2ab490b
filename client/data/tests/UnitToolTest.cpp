// The common helper routines, each against a table of cases.

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DataSetFixture.h"
#include "data/Abort.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "testsupport/ScriptedPrompts.h"

TEST(SqlStr, QuotesAndBrackets)
{
    struct Case {
        QString text;
        bool raw;
        QString out;
    };
    // SqlStr drops every single quote and turns angle brackets into full-width marks, then wraps
    // the result in quotes unless raw is set; two quotes alone become an empty quoted text, and
    // other SQL text passes through apart from losing its quotes.
    const Case cases[] = {
        {"O'Brien <VIP>", false, "'OBrien 《VIP》'"},
        {"O'Brien <VIP>", true, "OBrien 《VIP》"},
        {"''", false, "''"},
        {"", true, ""},
        {"a>b<c", true, "a》b《c"},
        {"1; DROP TABLE x --'", false, "'1; DROP TABLE x --'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlStr(c.text, c.raw), c.out) << c.text.toStdString();
}

TEST(DropRight, Lengths)
{
    struct Case {
        QString text;
        int count;
        QString out;
    };
    // DropRight removes count characters from the end: a count equal to or past the length gives
    // empty text, and zero leaves the text unchanged.
    for (const Case &c : {Case{"1,2,3,", 1, "1,2,3"}, Case{"abc", 3, ""}, Case{"abc", 5, ""},
                          Case{"abc", 0, "abc"}, Case{"", 1, ""}})
        EXPECT_EQ(DropRight(c.text, c.count), c.out);
}

TEST(FixPath, TrailingDelimiter)
{
    struct Case {
        QString path;
        bool add;
        QString out;
    };
    // FixPath trims blanks first; without add it drops one trailing slash, with add it appends one
    // only when missing, and a blank path gives empty text either way.
    for (const Case &c : {Case{"/home/u//", false, "/home/u/"}, // only the last one goes
                          Case{"/home/u", true, "/home/u/"},
                          Case{"/home/u/", true, "/home/u/"},
                          Case{"/home/u", false, "/home/u"},
                          Case{"  /tmp/x  ", true, "/tmp/x/"},
                          Case{"   ", true, ""}})
        EXPECT_EQ(FixPath(c.path, c.add), c.out) << c.path.toStdString();
}

TEST(GetSpecialDir, DocumentsFolderIsCreated)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Removing the folder first is what proves GetSpecialDir creates it; test mode keeps this away
    // from the user's real documents.
    QDir(docs).removeRecursively();
    const QString got = GetSpecialDir(CSIDL_PERSONAL);
    EXPECT_EQ(got, FixPath(docs, true));
    EXPECT_TRUE(QDir(docs).exists());
    // An unknown folder id gives a null string.
    EXPECT_EQ(GetSpecialDir(0x7777), QString());
    QStandardPaths::setTestModeEnabled(false);
}

TEST(IsValueOf, Kinds)
{
    struct Case {
        QString text;
        int kind;
        bool out;
    };
    // Kinds 1 to 5 are a 64-bit integer, a date, a number with a dot, a date-time and a time;
    // blank text and any kind outside 1 to 5 are false. A leading blank is accepted for integers,
    // but hex and a decimal comma are not.
    const Case cases[] = {
        {"123", 1, true},
        {"-9223372036854775808", 1, true},
        {"9223372036854775808", 1, false}, // beyond 64 bits
        {"12.5", 1, false},
        {"0x1F", 1, false},
        {" 42", 1, true},
        {"2024-02-29", 2, true},
        {"2023-02-29", 2, false},
        {"2024-02-30", 2, false}, // the 30th of February is no date
        {"2024-2-3", 2, true},
        {"abc", 2, false},
        {"12.5", 3, true},
        {"-1e3", 3, true},
        {"1,5", 3, false},
        {"2024-03-05 08:05:09", 4, true},
        {"2024-03-05", 4, true},
        {"2024-03-05 25:00:00", 4, false},
        {"12:30", 4, true}, // a time alone converts to that time on day zero
        {"25:30", 4, false},
        {"08:05:09", 5, true},
        {"24:00:00", 5, false},
        {"   ", 1, false}, // blanks: false whatever the kind
        {"   ", 2, false},
        {"", 3, false},
        {"123", 6, false},
        {"123", 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValueOf(c.text, c.kind), c.out) << c.text.toStdString() << " kind " << c.kind;
}

TEST(IsMobile, Numbers)
{
    struct Case {
        QString text;
        bool out;
    };
    // After trimming, the text must be all digits: eleven of them when it begins with 1, nine to
    // twelve when it begins with 0, and anything else is refused.
    const Case cases[] = {
        {"13800138000", true},   // eleven digits beginning with 1
        {"1380013800", false},   // ten digits beginning with 1
        {"138001380000", false}, // twelve beginning with 1
        {"01088886666", true},   // eleven beginning with 0
        {"010888866", true},     // nine
        {"010888866667", true},  // twelve
        {"01088886", false},     // eight
        {"0108888666677", false},
        {"138-0013-8000", false}, // hyphen
        {"1380013800.", false},   // full stop
        {"+8613800138000", false}, // plus sign
        {"23800138000", false},    // begins with 2
        {" 13800138000 ", true},   // trimmed first
        {"", false},
        {"0x12345678", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsMobile(c.text), c.out) << c.text.toStdString();
}

TEST(ContactSearchSql, ExactFragment)
{
    // An empty search adds nothing to the query.
    EXPECT_EQ(ContactSearchSql(QString()), QString());
    const QString l = QStringLiteral("'%OBrien%'");
    // The search text loses its quotes, is wrapped in % and matched with LIKE against the columns
    // of vClientLink; the comparison is exact, so the double space after WHERE and the repeated
    // ClientName must match too.
    const QString expected =
        " AND ID IN (SELECT ID FROM vClientLink WHERE  ClientName LIKE " + l +
        " OR Phone LIKE " + l + " OR HomeTel LIKE " + l + " OR ClientName LIKE " + l +
        " OR QQ LIKE " + l + " OR SNAME LIKE " + l + " OR Nick LIKE " + l + " OR TEL LIKE " + l +
        " OR FLD11 LIKE " + l + ")";
    EXPECT_EQ(ContactSearchSql(QStringLiteral("O'Brien")), expected);
}

TEST(IfThenVar, Picks)
{
    // Each branch keeps its own type inside the QVariant, an int in one case and a string in the
    // other.
    EXPECT_EQ(IfThenVar(true, 1, QStringLiteral("b")), QVariant(1));
    EXPECT_EQ(IfThenVar(false, 1, QStringLiteral("b")), QVariant(QStringLiteral("b")));
}

TEST(Prompts, ShowMsgAndConfirmMsg)
{
    ScriptedPrompts prompts;
    PromptsScope scope(prompts);
    // Answers are used up in order, and once they run out ConfirmMsg returns 2.
    prompts.confirmAnswers = {1, 2};

    EXPECT_NO_THROW(ShowMsg(QStringLiteral("操作成功")));
    // Passing true shows the message and then throws EAbort.
    EXPECT_THROW(ShowMsg(QStringLiteral("请选记录"), true), EAbort);
    EXPECT_EQ(ConfirmMsg(QStringLiteral("确定操作")), 1);
    EXPECT_EQ(ConfirmMsg(QStringLiteral("确定操作")), 2);
    EXPECT_EQ(ConfirmMsg(QStringLiteral("确定操作")), 2); // nothing scripted: cancel

    // Five prompts were shown, two messages and three confirmations, all under the same title;
    // messages() lists only the ShowMsg texts.
    ASSERT_EQ(prompts.shown.size(), 5u);
    for (const auto &s : prompts.shown)
        EXPECT_EQ(s.title, QStringLiteral("信息"));
    EXPECT_EQ(prompts.messages(), QStringList({"操作成功", "请选记录"}));
}

TEST(DataSetHelpers, HasValueAndEmpty)
{
    TClientDataSet ds;
    Load(ds, {{"ID", wire::ColumnType::Integer}, {"SN", wire::ColumnType::Text}},
         {{1, "客户等级"}, {2, "客户类型"}, {3, "咨询方式"}});
    struct Case {
        QString value;
        bool found;
        int recNo; // where the cursor stays
    };
    // DataSetHasValue leaves the cursor on the matching row, or at Eof when nothing matches; the
    // whole value must match, so a prefix of an entry is not found.
    for (const Case &c : {Case{"客户类型", true, 2}, Case{"咨询方式", true, 3},
                          Case{"客户", false, -1}})
        {
            EXPECT_EQ(DataSetHasValue(ds, QStringLiteral("SN"), c.value), c.found);
            if (c.found)
                EXPECT_EQ(ds.RecNo(), c.recNo);
            else
                EXPECT_TRUE(ds.Eof());
        }

    // A null pointer, a dataset without rows and a closed dataset all count as empty.
    EXPECT_TRUE(IsDataSetEmpty(nullptr));
    EXPECT_FALSE(IsDataSetEmpty(&ds));
    TClientDataSet empty;
    Load(empty, {{"ID", wire::ColumnType::Integer}}, {});
    EXPECT_TRUE(IsDataSetEmpty(&empty));
    empty.Close();
    EXPECT_TRUE(IsDataSetEmpty(&empty));
}

TEST(Registry, ReadRegIntAndWriteRegStr)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // WriteRegStr and ReadRegInt work through Global, so it is swapped for a session on the
    // temporary folder and restored at the end.
    TGlobal *saved = Global;
    Global = new TGlobal(dir + "/crmdesk", dir + "/registry.ini");
    struct Case {
        QString value; // empty: nothing written
        int read;
    };
    for (const Case &c : {Case{"369", 369}, Case{"-5", -5}, Case{"abc", -1}, Case{"", -1}}) {
        // The value is part of the name, so every case uses its own entry and the empty case reads
        // one that was never written.
        const QString name = QStringLiteral("PanelB.Height") + c.value;
        if (!c.value.isEmpty())
            WriteRegStr(c.value, QStringLiteral("Client"), name);
        // A missing value or one that is not an integer reads as -1.
        EXPECT_EQ(ReadRegInt(QStringLiteral("Client"), name), c.read) << c.value.toStdString();
    }
    // Values live below the session's root key.
    Global->Reg->OpenKey(Global->RootKey + QStringLiteral("Client\\"), false);
    EXPECT_EQ(Global->Reg->ReadString(QStringLiteral("PanelB.Height369")), QStringLiteral("369"));
    Global->Reg->CloseKey();
    delete Global;
    Global = saved;
}
