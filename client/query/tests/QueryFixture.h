#pragma once
// The query frame on screen (offscreen) against a real qmserver, with a fixture of the
// people whose visibility the frame computes: two departments, a search role, users of the
// three kinds (all, department, own + search role + shared) and clients that tell them apart.

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "ClientsFixture.h"
#include "data/ClientDataSet.h"
#include "query/UnitFrameClientQ.h"
#include "widgets/Slot.h"

// Function ids of the catalogue beyond those the client records tests name.
enum QueryFunc { kTransfer = 9, kPublicQuery = 10, kSendSms = 11, kConversion = 17 };

class QueryTest : public ClientsTest {
protected:
    void TearDown() override
    {
        frame.reset();
        ClientsTest::TearDown();
    }

    // A new frame, shown, with Init run (the main window's first showing).
    void OpenFrame();

    // The people of the visibility cases (ids as text). Departments 东区 and 西区; the
    // search role 华东组 covers 同事. Users (password "pw"): 全看 sees all, 部门经理 his
    // department (东区), 销售 his own, his search role's and what is shared with him; 同事
    // is in 东区, 外人 in 西区.
    struct People {
        QString east, west, role;
        QString all, lead, seller, colleague, outsider;
    };
    People AddPeople();
    // One client per owner (销售的, 同事的, 外人的, 经理的) and 共享的 (外人's, shared with 销售).
    void AddPeopleClients(const People &p);

    QString AddOrg(const QString &name);
    // Sets the user's department, search role and flags.
    void SetUser(const QString &id, const QString &org, const QString &sRole, int searchAll, int searchOrg);

    // Runs a user's action as the UI does: a refusal ends it silently.
    static bool Act(const std::function<void()> &fn) { return RunGuarded(fn); }

    QTreeWidgetItem *Node(const QString &caption) const;
    // Selects the node and runs the tree's click.
    void Click(const QString &caption);

    static QStringList Texts(const TClientDataSet *ds, const char *field = "ClientName");

    std::unique_ptr<TFrameClientQ> frame;
};

// Closes the modal dialog of type T the next click opens, after reading it. The dialog may
// load its data first (the event loop runs while the server answers), so the timer looks
// again until the dialog is there.
template <class T>
void onDialog(const std::function<void(T *)> &read, int tries = 500)
{
    QTimer::singleShot(10, [read, tries] {
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget())) {
            read(dlg);
            dlg->close();
        } else if (tries > 0) {
            onDialog<T>(read, tries - 1);
        }
    });
}
