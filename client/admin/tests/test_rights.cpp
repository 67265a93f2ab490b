// The rights page: what the boxes show for a role, what a save stores, and that a save the
// server refuses leaves the role's old rights whole.
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>

#include "FrameSETTest.h"
#include "admin/UnitFrameSET.h"
#include "data/ClientDataSet.h"

namespace {

// Object names of every box of the rights page, functions and flags.
QStringList allBoxes()
{
    QStringList out;
    for (int id = 1; id <= 17; ++id) {
        out << QStringLiteral("Check%1").arg(id);
        if (id == 3 || id == 4 || id == 5 || id == 7)
            for (int k = 1; k <= 3; ++k)
                out << QStringLiteral("Check%1_%2").arg(id).arg(k);
    }
    return out;
}

class Rights : public FrameSETTest {
protected:
    QStringList ticked() const
    {
        QStringList out;
        for (const QString &name : allBoxes())
            if (box(name.toLatin1().constData())->isChecked())
                out << name;
        return out;
    }
    void tick(const QStringList &names) const
    {
        for (const QString &name : names)
            box(name.toLatin1().constData())->setChecked(true);
    }
    // The role's rows as "FuncID:IsAdd,IsDel,IsUpd", by function.
    QStringList stored(const QString &role)
    {
        return rows(QStringLiteral("SELECT FuncID,IsAdd,IsDel,IsUpd FROM xRoleFunc WHERE RoleID=%1 "
                                   "Order By FuncID")
                        .arg(role))
            .replaceInStrings(QRegularExpression(QStringLiteral("^(\\d+)\\|(\\d)\\|(\\d)\\|(\\d)$")),
                              QStringLiteral("\\1:\\2,\\3,\\4"));
    }
    void current(const QString &roleName) const
    {
        ASSERT_TRUE(dataSet("CDSP2")->Locate(QStringLiteral("RoleName"), roleName));
    }
};

TEST_F(Rights, BoxesShowTheStoredRowsOfTheCurrentRole)
{
    addRole(QStringLiteral("甲"), {{3, 1, 0, 1}, {7, 0, 1, 0}, {9, 1, 1, 1}});
    addRole(QStringLiteral("乙"), {});
    open();
    page("TabRole");
    current(QStringLiteral("甲"));
    EXPECT_EQ(ticked(), QStringList({"Check3", "Check3_1", "Check3_2", "Check7", "Check7_3", "Check9"}));
    EXPECT_TRUE(button("BtnSaveP2")->isEnabled());

    // A role without rows clears every box, flags included.
    current(QStringLiteral("乙"));
    EXPECT_EQ(ticked(), QStringList());
    EXPECT_TRUE(button("BtnSaveP2")->isEnabled());

    // Unsaved ticks are lost when another role becomes current.
    click("BtnSELALL");
    current(QStringLiteral("甲"));
    current(QStringLiteral("乙"));
    EXPECT_EQ(ticked(), QStringList());
}

struct SaveCase {
    const char *name;
    QStringList ticks; // boxes ticked after "全不选"; "BtnSELALL" presses "全选" instead
    QStringList rows;  // FuncID:IsAdd,IsDel,IsUpd
};

void PrintTo(const SaveCase &c, std::ostream *os)
{
    *os << c.name;
}

QStringList everyFunctionWithAllFlags()
{
    QStringList out;
    for (int id = 1; id <= 17; ++id)
        out << QStringLiteral("%1:1,1,1").arg(id);
    return out;
}

// The boxes that show these rows.
QStringList boxesOf(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows) {
        const QStringList parts = row.split(QRegularExpression(QStringLiteral("[:,]")));
        out << QStringLiteral("Check") + parts[0];
        const int id = parts[0].toInt();
        if (id == 3 || id == 4 || id == 5 || id == 7)
            for (int k = 1; k <= 3; ++k)
                if (parts[k] == QLatin1String("1"))
                    out << QStringLiteral("Check%1_%2").arg(id).arg(k);
    }
    // In the order of the page.
    QStringList ordered;
    for (const QString &name : allBoxes())
        if (out.contains(name))
            ordered << name;
    return ordered;
}

class RightsSave : public Rights, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(RightsSave, StoresOneRowPerTickedFunction)
{
    const QString role = addRole(QStringLiteral("销售"), {{2, 1, 1, 1}, {4, 1, 1, 0}});
    open();
    page("TabRole");
    click("BtnSELNONE");
    if (GetParam().ticks == QStringList{"BtnSELALL"})
        click("BtnSELALL");
    else
        tick(GetParam().ticks);
    click("BtnSaveP2");
    EXPECT_EQ(takeMessages(), QStringList({"操作成功"}));
    EXPECT_EQ(stored(role), GetParam().rows);

    // Entering the page again shows what was stored.
    page("Tab1");
    page("TabRole");
    EXPECT_EQ(ticked(), boxesOf(GetParam().rows));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RightsSave,
    ::testing::Values(
        SaveCase{"FunctionWithoutFlagsIsReadOnly", {"Check3"}, {"3:0,0,0"}},
        SaveCase{"FlagsOfAnUntickedFunctionAreIgnored",
                 {"Check4_1", "Check4_3", "Check5", "Check5_2"},
                 {"5:0,1,0"}},
        SaveCase{"FlagsInColumnOrderAddDeleteUpdate", {"Check7", "Check7_1", "Check7_3"}, {"7:1,0,1"}},
        SaveCase{"OtherFunctionsGetEveryFlag",
                 {"Check1", "Check6", "Check17"},
                 {"1:1,1,1", "6:1,1,1", "17:1,1,1"}},
        SaveCase{"SelectAll", {"BtnSELALL"}, everyFunctionWithAllFlags()},
        SaveCase{"NothingTickedLeavesNoRights", {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Rights, RefusedSaveKeepsTheOldRights)
{
    const QString role = addRole(QStringLiteral("客服"), {{3, 1, 1, 0}, {9, 1, 1, 1}});
    // A function that left the catalogue: its row is refused, after the delete of the old
    // rows has already run in the same request.
    exec(QStringLiteral("DELETE xFunc WHERE ID=17"));
    open();
    page("TabRole");
    const QStringList before = ticked();
    click("BtnSELALL");
    click("BtnSaveP2");
    EXPECT_EQ(takeMessages(), QStringList({"操作失败"}));
    EXPECT_EQ(stored(role), QStringList({"3:1,0,1", "9:1,1,1"}));
    // The user's ticks stay for another try.
    EXPECT_EQ(ticked().size(), allBoxes().size());
    page("Tab1");
    page("TabRole");
    EXPECT_EQ(ticked(), before);
}

TEST_F(Rights, SaveWithoutARoleAsksForOne)
{
    open();
    page("TabRole");
    EXPECT_FALSE(button("BtnSaveP2")->isEnabled());
    click("Button1");
    EXPECT_EQ(takeMessages(), QStringList({"请选择记录"}));
}

} // namespace
