#include "FrameSETTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "admin/UnitFrameSET.h"
#include "data/ClientDataSet.h"
#include "data/UnitDM.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"

namespace {

template <class T> T *childOf(const QObject *frame, const char *name)
{
    T *c = frame->findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << "no " << name;
    return c;
}

} // namespace

void FrameSETTest::SetUp()
{
    ShellTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    m_scriptScope = std::make_unique<PromptsScope>(m_script);
}

void FrameSETTest::TearDown()
{
    m_frame.reset();
    m_scriptScope.reset();
    ShellTest::TearDown();
}

void FrameSETTest::open()
{
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    m_frame = std::make_unique<TFrameSET>();
    m_frame->resize(1200, 760);
    m_frame->Init();
}

void FrameSETTest::page(const char *name)
{
    auto *pages = childOf<QTabWidget>(m_frame.get(), "Page1");
    pages->setCurrentWidget(childOf<QWidget>(m_frame.get(), name));
}

TClientDataSet *FrameSETTest::dataSet(const char *name) const
{
    return childOf<TClientDataSet>(m_frame.get(), name);
}

TGridView *FrameSETTest::grid(const char *name) const
{
    return childOf<TGridView>(m_frame.get(), name);
}

QPushButton *FrameSETTest::button(const char *name) const
{
    return childOf<QPushButton>(m_frame.get(), name);
}

QCheckBox *FrameSETTest::box(const char *name) const
{
    return childOf<QCheckBox>(m_frame.get(), name);
}

QLineEdit *FrameSETTest::edit(const char *name) const
{
    return childOf<QLineEdit>(m_frame.get(), name);
}

QComboBox *FrameSETTest::list(const char *name) const
{
    return childOf<QComboBox>(m_frame.get(), name);
}

void FrameSETTest::click(const char *name) const
{
    button(name)->click();
}

void FrameSETTest::choose(const char *name, const QString &text) const
{
    QComboBox *c = list(name);
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << "no entry " << text.toStdString() << " in " << name;
    c->setCurrentIndex(i);
    emit c->activated(i);
}

void FrameSETTest::post(TClientDataSet *ds)
{
    RunGuarded([ds] { ds->Post(); });
}

QStringList FrameSETTest::rows(const QString &sql)
{
    TClientDataSet ds;
    DoGetSql(sql, &ds);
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

QString FrameSETTest::value(const QString &sql)
{
    return DoGetValue(sql).toString();
}

void FrameSETTest::exec(const QString &sql)
{
    adminExec(sql);
}

QStringList FrameSETTest::takeMessages()
{
    const QStringList out = m_script.messages();
    m_script.clear();
    return out;
}
