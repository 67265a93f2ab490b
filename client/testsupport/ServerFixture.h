#pragma once
// A real qmserver on loopback with fresh SQLite databases: port 1 and port 3 each get their
// own, both initialised with the administrator password 807219. Global and DM point at it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QmServerProcess {
public:
    // Path of the qmserver binary of this build tree.
    static QString Binary();

    // Initialises the databases and starts serving (with ExtraArgs added to "serve"); false
    // with a reason when it cannot.
    bool Start(QString &why);
    QStringList ExtraArgs;
    void Stop();
    ~QmServerProcess() { Stop(); }
    int Port() const { return m_port; }
    // The SQLite file behind a port (1 or 3), for tests that change the database beneath
    // the server (a trigger that makes a statement fail).
    QString DbFile(int port = 1) const
    {
        return m_dir.filePath(port == 3 ? QStringLiteral("crm3.sqlite") : QStringLiteral("crm1.sqlite"));
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/bin").arg(m_port); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_serve;
    int m_port = 0;
};

// Global and DM for a program folder whose Setting.ini points at url (plus more lines of
// section "Setting"), freed again at the end.
class Session {
public:
    explicit Session(const QString &url, int recNo = 1, const QString &moreSettings = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

private:
    QTemporaryDir m_dir;
};

// PP_Login through the data module; true when the user was let in (Global holds him).
bool Login(const QString &user, const QString &pass);

// A port on loopback that nothing listens on.
int FreePort();
// GET http://127.0.0.1:port/path answers 200.
bool HttpOk(int port, const char *path);
