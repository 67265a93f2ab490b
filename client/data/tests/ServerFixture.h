#pragma once
// A real qmserver on loopback with fresh SQLite databases: port 1 and port 3 each get their
// own, both initialised with the administrator password 807219. Global and DM point at it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QmServerProcess {
public:
    // Path of the qmserver binary of this build tree.
    static QString Binary();

    // Initialises the databases and starts serving; false with a reason when it cannot.
    bool Start(QString &why);
    void Stop();
    ~QmServerProcess() { Stop(); }
    int Port() const { return m_port; }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/bin").arg(m_port); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_serve;
    int m_port = 0;
};

// A port on loopback that nothing listens on.
int FreePort();
// GET http://127.0.0.1:port/path answers 200.
bool HttpOk(int port, const char *path);
