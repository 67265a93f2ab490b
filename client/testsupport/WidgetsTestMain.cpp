// Runs widget tests inside a QApplication on the offscreen platform, with the program's date
// formats set and Qt's standard paths pointed at test folders, so no test touches the user's
// own configuration.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "data/UnitGlobal.h"

int main(int argc, char **argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    InitFormats();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
