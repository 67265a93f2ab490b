// Data-bound editors of the dialogs on a shared data source, with a grid on
// the same dataset.

#include <QTest>

#include <gtest/gtest.h>

#include "CalcEval.h"
#include "DBEditors.h"
#include "DBNavigator.h"
#include "GridModel.h"
#include "GridTable.h"
#include "GridView.h"
#include "TestSupport.h"
#include "testsupport/ScriptedPrompts.h"

namespace {

// Fixture binding one editor of each kind to one TDataSource over a two-record dataset. The first
// record fills every field. The second leaves Born, sMoney and sMemo null, so the tests can see
// how empty values show.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dataset has six fields and two rows; the second row's QVariant() entries are the
        // nulls the cursor test reads after moving.
        ds = MakeDataSet({{"SNAME", ftString}, {"SEX", ftString}, {"Born", ftDate},
                          {"IsKP", ftInteger}, {"sMoney", ftFloat}, {"sMemo", ftString}},
                         {{"张三", "男", "1990-05-06", 1, 12.5, "第一行\n第二行"},
                          {"李四", "女", QVariant(), 0, QVariant(), QVariant()}});
        // The source gets its dataset before any editor is bound to it. The list box gets its two
        // items before binding, and the first test expects currentText to match the bound SEX
        // value.
        src.SetDataSet(ds.get());
        name.SetDataSource(&src);
        name.SetDataField("SNAME");
        sex.SetItems({"男", "女"});
        sex.SetDataSource(&src);
        sex.SetDataField("SEX");
        born.SetDataSource(&src);
        born.SetDataField("Born");
        kp.SetDataSource(&src);
        kp.SetDataField("IsKP");
        amount.SetDataSource(&src);
        amount.SetDataField("sMoney");
        memo.SetDataSource(&src);
        memo.SetDataField("sMemo");
        nav.SetDataSource(&src);
    }

    // prompts is declared before scope, so the scope is built after the recorder it wraps and
    // destroyed before it.
    ScriptedPrompts prompts;
    PromptsScope scope{prompts};
    // ds is declared before the source and the editors, so it is destroyed after all of them, in
    // reverse declaration order.
    std::unique_ptr<TClientDataSet> ds;
    TDataSource src;
    TDBEdit name;
    TDBListBox sex;
    TDBDateEdit born;
    TDBCheckBox kp;
    TDBCalcEdit amount;
    TDBMemo memo;
    TDBNavigator nav;
};

} // namespace

// Each editor must show the field of the current record and read its field again when the
// navigator moves the cursor.
TEST_F(EditorFixture, EditorsShowTheCurrentRecordAndFollowTheCursor)
{
    EXPECT_EQ(name.text(), QStringLiteral("张三"));
    EXPECT_EQ(sex.currentText(), QStringLiteral("男"));
    EXPECT_EQ(born.date(), QDate(1990, 5, 6));
    EXPECT_TRUE(kp.isChecked());
    EXPECT_EQ(amount.text(), QStringLiteral("12.5"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("第一行\n第二行"));

    // The second record has IsKP 0, so the checkbox is clear. Its null date and amount show as
    // empty text.
    nav.BtnClick(nbNext);
    EXPECT_EQ(name.text(), QStringLiteral("李四"));
    EXPECT_EQ(sex.currentText(), QStringLiteral("女"));
    EXPECT_EQ(born.text().trimmed(), QString()); // null date shows empty
    EXPECT_FALSE(kp.isChecked());
    EXPECT_EQ(amount.text(), QString());
}

// A keystroke in a bound edit puts the dataset into dsEdit at once and writes the field. Nothing
// is posted until the navigator's nbPost.
TEST_F(EditorFixture, TypingEditsTheRecordAndTheNavigatorPostsIt)
{
    name.setFocus();
    QTest::keyClicks(&name, "X");
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("SNAME")->AsString(), QStringLiteral("张三X"));
    // IsKP starts at 1, so a single click stores 0.
    kp.click();
    EXPECT_EQ(ds->FieldByName("IsKP")->AsString(), QStringLiteral("0"));
    // The calc edit stores the result of the expression, not the text: 12*3 = 36, plus 4 gives 40.
    // The field is written once editingFinished is emitted.
    amount.setText("12*3+4");
    emit amount.editingFinished();
    EXPECT_EQ(ds->FieldByName("sMoney")->AsString(), QStringLiteral("40"));
    // Posting returns the dataset to dsBrowse, and displayText of row 0, column 0 shows the name
    // with the typed X.
    nav.BtnClick(nbPost);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->displayText(0, 0), QStringLiteral("张三X"));
}

TEST_F(EditorFixture, RefusedEditAndReadOnlyKeepTheValue)
{
    // ShowMsg with true inside BeforeEdit refuses the edit. The state stays dsBrowse, the typed Y
    // never reaches the edit, and the message is recorded exactly once.
    ds->BeforeEdit = [](TClientDataSet *) { ShowMsg(QStringLiteral("不能修改"), true); };
    QTest::keyClicks(&name, "Y");
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(name.text(), QStringLiteral("张三"));
    EXPECT_EQ(prompts.messages(), QStringList({"不能修改"}));

    // With the handler gone, read-only alone must block both keys and mouse clicks. IsKP stays 1,
    // so the box stays checked.
    ds->BeforeEdit = nullptr;
    name.SetReadOnly(true);
    kp.SetReadOnly(true);
    QTest::keyClicks(&name, "Z");
    QTest::mouseClick(&kp, Qt::LeftButton);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_TRUE(kp.isChecked());
}

TEST_F(EditorFixture, MovingInTheDialogMovesTheGrid)
{
    // The grid shares the dataset, not the source, so cursor moves from either side must reach the
    // other.
    TGridView grid;
    grid.AddColumn("SNAME", "姓名");
    grid.SetDataSet(ds.get());
    nav.BtnClick(nbLast);
    // dataSetRow maps the grid's current display row back to a dataset row. After nbLast that row
    // is 1, the second record.
    EXPECT_EQ(grid.Model()->dataSetRow(grid.Table()->currentIndex().row()), 1);
    grid.Table()->setCurrentIndex(grid.Model()->index(0, 0));
    EXPECT_EQ(name.text(), QStringLiteral("张三"));

    // Pointing the source at another dataset rebinds every editor.
    auto other = MakeDataSet({{"SNAME", ftString}}, {{"王五"}});
    // Rebinding the source makes each editor look up its field in the new dataset. That dataset
    // has no SEX field, so the list box selects nothing, which is index -1.
    src.SetDataSet(other.get());
    EXPECT_EQ(name.text(), QStringLiteral("王五"));
    EXPECT_EQ(sex.currentIndex(), -1);
}

// evaluate returns nullopt for division by zero, a trailing operator, letters, an unclosed
// parenthesis and a number directly followed by a parenthesis. It accepts unary minus and
// surrounding spaces.
TEST(CalcEval, Sums)
{
    struct Case {
        const char *text;
        std::optional<double> value;
    };
    for (const Case &c : {Case{"12*3+4", 40.0}, Case{"(100-20)/4", 20.0}, Case{"-2.5", -2.5},
                          Case{" 7 ", 7.0}, Case{"1/0", std::nullopt}, Case{"1+", std::nullopt},
                          Case{"abc", std::nullopt}, Case{"(1", std::nullopt},
                          Case{"2(3)", std::nullopt}})
        EXPECT_EQ(CalcEval::evaluate(QString::fromLatin1(c.text)), c.value) << c.text;
}
