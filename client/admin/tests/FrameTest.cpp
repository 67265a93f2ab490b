/*
 * Implements the fixture helpers. Each control lookup finds a named child of the root frame and
 * records a failure when it is absent, while the query helpers run SQL through the data module's
 * calls. SetUp installs the scripted prompts scope after the shell fixture starts, and TearDown
 * drops the root and that scope before the shell stops.
 */
#include "FrameTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

namespace {

template <class T> T *childOf(const QObject *frame, const char *name)
{
    // Uses EXPECT rather than ASSERT so the helper can still return a value, and a missing control
    // yields null after a recorded failure.
    T *c = frame ? frame->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_TRUE(c) << "no " << name;
    return c;
}

} // namespace

void FrameTest::SetUp()
{
    ShellTest::SetUp();
    // A skipped or fatally failed base setup gets no prompts scope.
    if (IsSkipped() || HasFatalFailure())
        return;
    m_scriptScope = std::make_unique<PromptsScope>(m_script);
}

void FrameTest::TearDown()
{
    m_root = nullptr;
    m_scriptScope.reset();
    ShellTest::TearDown();
}

TClientDataSet *FrameTest::dataSet(const char *name) const
{
    return childOf<TClientDataSet>(m_root, name);
}

TGridView *FrameTest::grid(const char *name) const
{
    return childOf<TGridView>(m_root, name);
}

QPushButton *FrameTest::button(const char *name) const
{
    return childOf<QPushButton>(m_root, name);
}

QCheckBox *FrameTest::box(const char *name) const
{
    return childOf<QCheckBox>(m_root, name);
}

QLineEdit *FrameTest::edit(const char *name) const
{
    return childOf<QLineEdit>(m_root, name);
}

QComboBox *FrameTest::list(const char *name) const
{
    return childOf<QComboBox>(m_root, name);
}

void FrameTest::click(const char *name) const
{
    button(name)->click();
}

void FrameTest::choose(const char *name, const QString &text) const
{
    QComboBox *c = list(name);
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << "no entry " << text.toStdString() << " in " << name;
    c->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, which is the signal a user's pick sends, so
    // the helper emits it by hand.
    emit c->activated(i);
}

void FrameTest::post(TClientDataSet *ds)
{
    RunGuarded([ds] { ds->Post(); });
}

QStringList FrameTest::rows(const QString &sql)
{
    TClientDataSet ds;
    DoGetSql(sql, &ds);
    // A failed query leaves the dataset closed. The single marker row then makes the failure show
    // in a comparison instead of passing as an empty result.
    if (!ds.Active())
        return {QStringLiteral("<failed: %1>").arg(sql)};
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds.columnCount(); ++c)
            cells << ds.displayText(r, c);
        out << cells.join(u'|');
    }
    return out;
}

QString FrameTest::value(const QString &sql)
{
    return DoGetValue(sql).toString();
}

void FrameTest::exec(const QString &sql)
{
    adminExec(sql);
}

QStringList FrameTest::takeMessages()
{
    const QStringList out = m_script.messages();
    // Clearing lets each check see only the messages raised since the previous one.
    m_script.clear();
    return out;
}
