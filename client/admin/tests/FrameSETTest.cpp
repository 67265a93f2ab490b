/*
 * Opens the settings frame after an administrator login, points the shared lookup helpers at it,
 * and switches its tab pages by object name.
 */
#include "FrameSETTest.h"

#include <QTabWidget>

#include "admin/UnitFrameSET.h"

void FrameSETTest::TearDown()
{
    // The frame goes before the base fixture tears down.
    m_frame.reset();
    FrameTest::TearDown();
}

void FrameSETTest::open()
{
    ASSERT_TRUE(login(QStringLiteral("admin"), kAdminPassword));
    m_frame = std::make_unique<TFrameSET>();
    m_frame->resize(1200, 760);
    setRoot(m_frame.get());
    m_frame->Init();
}

void FrameSETTest::page(const char *name)
{
    auto *pages = m_frame->findChild<QTabWidget *>(QStringLiteral("Page1"));
    ASSERT_TRUE(pages);
    auto *target = m_frame->findChild<QWidget *>(QString::fromLatin1(name));
    ASSERT_TRUE(target) << "no " << name;
    pages->setCurrentWidget(target);
}
