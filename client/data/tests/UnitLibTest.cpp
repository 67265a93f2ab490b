// The ownership rule: who may change or delete which client rows.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DataSetFixture.h"
#include "testsupport/ScriptedPrompts.h"
#include "data/UnitGlobal.h"
#include "data/UnitLib.h"
#include "data/UnitTool.h"

using wire::ColumnType;

namespace {

// The session user is 5, and the UUID column is each row's owner: row 1 belongs to 5, row 2 to
// 147, row 3 to 9.
class OwnerCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Global = new TGlobal(dir.filePath("crmdesk"), dir.filePath("registry.ini"));
        Global->UID = "5";
        Load(ds, {{"ID", ColumnType::Integer}, {"UUID", ColumnType::Integer},
                  {"ClientName", ColumnType::Text}},
             {{1, 5, "own"}, {2, 147, "shared"}, {3, 9, "other"}});
    }
    void TearDown() override
    {
        // Global is a process-wide pointer; resetting it keeps later tests away from the freed
        // object.
        delete Global;
        Global = nullptr;
    }

    // Edits the client of row `recNo`, then runs the client check as a before-post handler.
    bool tryPost(int recNo)
    {
        // SetRecNo counts from 1.
        ds.SetRecNo(recNo);
        ds.Edit();
        ds.FieldByName("ClientName")->SetAsString("changed");
        // CheckClientOwner refuses by throwing EAbort out of Post; catching it here turns the
        // refusal into false.
        ds.BeforePost = [](TClientDataSet *d) { CheckClientOwner(d); };
        try {
            ds.Post();
            return true;
        } catch (const EAbort &) {
            return false;
        }
    }

    QTemporaryDir dir;
    TClientDataSet ds{QStringLiteral("CDS")};
    ScriptedPrompts prompts;
    // Declared after prompts, so it is destroyed first and never outlives the prompts it installs;
    // messages are captured rather than shown.
    PromptsScope scope{prompts};
};

} // namespace

// IsUse 2 lets a user change other owners' clients, IsAdmin 1 passes everything, and owner 147
// passes for any user.
TEST_F(OwnerCheck, PassesOwnersAdministratorsAndTheSharedOwner)
{
    struct Case {
        const char *name;
        int isAdmin;
        int isUse;
        int recNo;
        bool allowed;
    } cases[] = {
        {"own client", 0, 1, 1, true},
        {"shared owner 147", 0, 1, 2, true},
        {"other owner", 0, 1, 3, false},
        {"other owner, may change others", 0, 2, 3, true},
        {"other owner, administrator", 1, 1, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Global->IsAdmin = c.isAdmin;
        Global->IsUse = c.isUse;
        prompts.clear();
        // displayText takes a zero-based row and column, hence recNo - 1 and column 2 for
        // ClientName.
        const QString before = ds.displayText(c.recNo - 1, 2);
        EXPECT_EQ(tryPost(c.recNo), c.allowed);
        if (c.allowed) {
            EXPECT_TRUE(prompts.messages().isEmpty());
            EXPECT_EQ(ds.displayText(c.recNo - 1, 2), "changed");
        } else {
            // Refused: the message, the edit undone, the dataset back in browse state.
            EXPECT_EQ(prompts.messages(), QStringList{"非管理员只能修改删除本人所属的客户"});
            EXPECT_EQ(ds.displayText(c.recNo - 1, 2), before);
            EXPECT_EQ(ds.State(), dsBrowse);
        }
    }
}

TEST_F(OwnerCheck, DetailRowsFollowTheOwnerOfTheirClient)
{
    Global->IsAdmin = 0;
    Global->IsUse = 1;
    // CheckOwner compares the owner id it is given, not the row's UUID, so row 1 is refused when
    // it is passed "9".
    ds.SetRecNo(1); // a detail row of some client; only the given owner id counts
    ds.Edit();
    EXPECT_NO_THROW(CheckOwner(&ds, "5"));
    EXPECT_NO_THROW(CheckOwner(&ds, "147"));
    EXPECT_THROW(CheckOwner(&ds, "9"), EAbort);
    // A refusal also cancels the edit, leaving the dataset in browse state.
    EXPECT_EQ(ds.State(), dsBrowse);
}
