// crmshots: the screenshot tour of crmdesk. Logs in to a running qmserver as each user given
// and saves a PNG of the login dialog and of every tab and dialog of the main window,
// rendered offscreen. tools/shots.sh starts the server on a demo database and runs this.
//
//   crmshots --url http://127.0.0.1:PORT/bin --out DIR --user TAG:LOGIN:PASSWORD ...
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "shell/UnitFrmLogin.h"
#include "shell/UnitFrmMain.h"
#include "shell/tour/TourClients.h"
#include "shell/tour/TourImport.h"
#include "shell/tour/TourPickers.h"
#include "shell/tour/TourQuery.h"
#include "shell/tour/TourQueryActions.h"
#include "shell/tour/TourSettings.h"
#include "shell/tour/TourSms.h"
#include "shell/tour/TourUsers.h"
#include "widgets/Style.h"

namespace {

struct TourUser {
    QString tag;
    QString login;
    QString password;
};

// The tour never waits for a person: messages go to the error output, questions are
// answered with Cancel.
class TourPrompts : public TPrompts {
public:
    void showMessage(const QString &title, const QString &text) override {
        std::fprintf(stderr, "crmshots: [%s] %s\n", qPrintable(title), qPrintable(text));
    }
    int confirm(const QString &title, const QString &text) override {
        showMessage(title, text);
        return 2;
    }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
};

class Camera {
public:
    explicit Camera(QString dir) : m_dir(std::move(dir)) {}

    bool shoot(QWidget &w, const QString &name) {
        // Layouts and style polish settle over a few rounds of posted events.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString path = QDir(m_dir).filePath(name + QStringLiteral(".png"));
        if (!w.grab().save(path)) {
            std::fprintf(stderr, "crmshots: cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        ++m_count;
        return true;
    }
    int count() const { return m_count; }

private:
    QString m_dir;
    int m_count = 0;
};

template <class T> T *child(QWidget &w, const char *name) {
    return w.findChild<T *>(QString::fromLatin1(name));
}

void fillLogin(TFrmLogin &dlg, const TourUser &u) {
    child<QComboBox>(dlg, "EUSER")->setCurrentText(u.login);
    child<QLineEdit>(dlg, "EPASS")->setText(u.password);
}

// The login dialog as it opens, with the proxy panel, and after a wrong password.
void tourLoginDialog(Camera &cam, const TourUser &u) {
    TFrmLogin dlg;
    fillLogin(dlg, u);
    dlg.show();
    cam.shoot(dlg, QStringLiteral("login"));
    child<QCheckBox>(dlg, "CheckBox2")->click();
    cam.shoot(dlg, QStringLiteral("login-proxy"));
    child<QCheckBox>(dlg, "CheckBox2")->click();
    child<QLineEdit>(dlg, "EPASS")->setText(QStringLiteral("not-the-password"));
    child<QPushButton>(dlg, "BtnOk")->click();
    cam.shoot(dlg, QStringLiteral("login-wrong-password"));
}

bool logIn(const TourUser &u) {
    TFrmLogin dlg;
    fillLogin(dlg, u);
    child<QPushButton>(dlg, "BtnOk")->click();
    if (dlg.result() != QDialog::Accepted) {
        std::fprintf(stderr, "crmshots: %s cannot log in: %s\n", qPrintable(u.login),
                     qPrintable(child<QLabel>(dlg, "Linfo")->text()));
        return false;
    }
    return true;
}

// Every tab the user sees, in order; frames and dialogs of later screens join here.
void tourMainWindow(Camera &cam, TFrmMain &w, const TourUser &u) {
    auto *pages = child<QTabWidget>(w, "Page1");
    // The offscreen pictures carry no window frame, so the caption is reported here.
    std::fprintf(stderr, "crmshots: %s: caption \"%s\"\n", qPrintable(u.tag),
                 qPrintable(w.windowTitle()));
    int n = 0;
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i))
            continue;
        pages->setCurrentIndex(i);
        cam.shoot(w, QStringLiteral("%1-%2-%3")
                         .arg(u.tag)
                         .arg(++n, 2, 10, QLatin1Char('0'))
                         .arg(pages->widget(i)->objectName()));
    }
    pages->setCurrentIndex(0);
}

int usage() {
    std::fprintf(stderr,
                 "usage: crmshots --url URL --out DIR --user TAG:LOGIN:PASSWORD [--user ...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitFormats();
    QApplication app(argc, argv);
    ApplyStyle(app);

    QString url, out;
    std::vector<TourUser> users;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--url")) {
            url = args[i + 1];
        } else if (args[i] == QLatin1String("--out")) {
            out = args[i + 1];
        } else if (args[i] == QLatin1String("--user")) {
            const QStringList parts = args[i + 1].split(u':');
            if (parts.size() < 3)
                return usage();
            users.push_back({parts[0], parts[1], parts.mid(2).join(u':')});
        } else {
            return usage();
        }
    }
    if (url.isEmpty() || out.isEmpty() || users.empty() || !QDir().mkpath(out))
        return usage();

    // Settings and the per-user store of the tour live in a scratch folder, so the tour
    // neither reads nor changes those of the person running it.
    QTemporaryDir home;
    Global = new TGlobal(home.filePath(QStringLiteral("crmdesk")),
                         home.filePath(QStringLiteral("registry.ini")));
    Global->ProjectName = QStringLiteral("客户管理系统");
    Global->Title = Global->ProjectName + QStringLiteral("[" CRM_VERSION "]");
    Global->URL = url;
    DM = new TDM;
    TourPrompts prompts;
    int rc = 0;
    {
        PromptsScope scope(prompts);
        Camera cam(out);
        tourLoginDialog(cam, users.front());
        auto w = std::make_unique<TFrmMain>();
        // A fixed size instead of the maximised state, so every picture has the same size.
        w->setWindowState(Qt::WindowNoState);
        w->resize(1280, 800);
        bool shown = false;
        for (const TourUser &u : users) {
            if (!logIn(u)) {
                rc = 1;
                continue;
            }
            if (!shown) {
                w->show(); // the first showing builds the tabs
                shown = true;
            } else {
                w->Init();
            }
            TourQueryActions(*w, u.tag, [&cam](QWidget &x, const QString &n) { return cam.shoot(x, n); });
            TourClientQuery(*w, u.tag, [&cam](QWidget &x, const QString &n) { return cam.shoot(x, n); });
            tourMainWindow(cam, *w, u);
            TourClientRecords(*w, u.tag, [&cam](QWidget &x, const QString &n) { return cam.shoot(x, n); });
            TourSettings(*w, [&cam](QWidget &wd, const QString &name) { return cam.shoot(wd, name); });
            TourPickers(*w, [&cam](QWidget &wd, const QString &name) { return cam.shoot(wd, name); });
            TourUsers(*w, u.tag, [&cam](QWidget &wd, const QString &name) { return cam.shoot(wd, name); });
            if (&u == &users.front())
                TourSms(w.get(), [&](QWidget &x, const QString &n) { cam.shoot(x, n); });
        }
        if (shown)
            TourImportProgress(*w, [&cam](QWidget &x, const QString &name) { return cam.shoot(x, name); });
        std::fprintf(stderr, "crmshots: %d pictures in %s\n", cam.count(), qPrintable(out));
    }
    delete DM;
    DM = nullptr;
    delete Global;
    Global = nullptr;
    return rc;
}
