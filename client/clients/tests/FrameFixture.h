#pragma once
// A client data frame on screen (offscreen) for the logged-in user, and small helpers that
// change rows as the dialogs and grids do, through the dataset and its rules.

#include <QApplication>
#include <QTabWidget>

#include <functional>
#include <memory>

#include "ClientsFixture.h"
#include "clients/UnitFrameClient.h"
#include "data/ClientDataSet.h"
#include "widgets/Slot.h"

class FrameTest : public ClientsTest {
protected:
    void TearDown() override
    {
        frame.reset();
        ClientsTest::TearDown();
    }

    // A new frame, shown, with Init run (the main window's visit to the tab).
    void OpenFrame()
    {
        frame = std::make_unique<TFrameClient>();
        frame->resize(1200, 800);
        frame->show();
        frame->Init();
        QApplication::processEvents();
        Forget();
    }

    // Runs a user's action as the UI does: a refusal ends it silently.
    static bool Act(const std::function<void()> &fn) { return RunGuarded(fn); }

    // Sets fields of the current row (entering edit first when browsing).
    static void Set(TClientDataSet *ds, std::initializer_list<std::pair<const char *, QString>> values)
    {
        Act([&] {
            if (ds->State() == dsBrowse)
                ds->Edit();
            for (const auto &[f, v] : values)
                ds->FieldByName(QString::fromLatin1(f))->SetAsString(v);
        });
    }
    static QString Text(TClientDataSet *ds, const char *field)
    {
        return ds->FieldByName(QString::fromLatin1(field))->AsString();
    }
    // Makes the client with this name the current row, as a click on it does.
    void Select(const QString &name)
    {
        ASSERT_TRUE(frame->CDS->Locate(QStringLiteral("ClientName"), name));
        frame->CDSAfterScroll();
        Forget();
    }

    std::unique_ptr<TFrameClient> frame;
};

inline QString Blanks10(const char *prefix, const char *suffix)
{
    QString s;
    for (int i = 1; i <= 10; ++i)
        s += QString::fromLatin1(prefix).arg(i) + QString::fromLatin1(suffix);
    return s;
}
