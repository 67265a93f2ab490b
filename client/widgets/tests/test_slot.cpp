// The dispatch wrapper around UI slots: a silent abort ends the slot quietly, any other
// error is shown once.

#include <gtest/gtest.h>

#include "Slot.h"
#include "data/UnitTool.h"
#include "testsupport/ScriptedPrompts.h"

TEST(Prompts, SlotGuardStopsAbortsAndShowsOtherErrorsOnce)
{
    ScriptedPrompts prompts;
    PromptsScope scope(prompts);
    int after = 0;
    auto aborting = Slot([&] {
        ShowMsg(QStringLiteral("非管理员只能修改删除本人所属的客户"), true);
        ++after;
    });
    aborting();
    EXPECT_EQ(after, 0);
    EXPECT_EQ(prompts.messages(), QStringList({"非管理员只能修改删除本人所属的客户"}));

    prompts.clear();
    Slot([](int) { throw std::runtime_error("disk full"); })(7);
    EXPECT_EQ(prompts.messages(), QStringList({"disk full"}));
}
