/*
 * Runs a real server binary for tests and sets up a client session against it.
 * QmServerProcess::Start initialises two SQLite databases in its temporary folder, serves them on
 * a loopback port found by FreePort and waits until HttpOk gets 200 from /health; Stop ends the
 * process. Session writes a Setting.ini with the server URL into its own folder and creates Global
 * and DM, which its destructor deletes. Login calls the login procedure through them, so it needs
 * a live Session.
 */
#include "testsupport/ServerFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "data/UnitDM.h"
#include "data/UnitGlobal.h"

// The path comes from the build's QMSERVER_BIN macro.
QString QmServerProcess::Binary() { return QStringLiteral(QMSERVER_BIN); }

int FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back. The socket is then
    // closed, so the port is only known to be free at that moment; 0 is returned when bind or
    // getsockname fails.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool HttpOk(int port, const char *path)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        const std::string req = std::string("GET ") + path
                                + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, req.data(), req.size(), 0) == ssize_t(req.size())) {
            char buf[64] = {0};
            ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
            // Only the first read is checked. The status code sits at bytes 9 to 11 of "HTTP/1.1
            // 200 OK", so n must exceed 12; a failed connect, send or read gives false.
            ok = n > 12 && std::strncmp(buf + 9, "200", 3) == 0;
        }
    }
    ::close(fd);
    return ok;
}

bool QmServerProcess::Start(QString &why)
{
    // Without a valid temporary folder nothing is started.
    if (!m_dir.isValid()) {
        why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString db1 = QStringLiteral("sqlite:") + m_dir.filePath("crm1.sqlite");
    const QString db3 = QStringLiteral("sqlite:") + m_dir.filePath("crm3.sqlite");
    for (const QString &db : {db1, db3}) {
        QProcess init;
        // Each database gets its own init run. A run that takes over 60 seconds or exits nonzero
        // stops the start, with the server's error output in why.
        init.start(Binary(), {"init", "--db", db, "--admin-password", "807219"});
        if (!init.waitForFinished(60000) || init.exitCode() != 0) {
            why = QStringLiteral("qmserver init failed: ") + init.readAllStandardError();
            return false;
        }
    }
    // Ports are picked by probing, so another test may take the same one at the same
    // moment: the server then ends at once, and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreePort();
        m_serve = std::make_unique<QProcess>();
        // The request log would only clutter the test output.
        m_serve->setStandardOutputFile(QProcess::nullDevice());
        m_serve->setStandardErrorFile(QProcess::nullDevice());
        // db1 goes to --db and db3 to --port-db as "3=<path>"; ExtraArgs are appended last.
        m_serve->start(Binary(), QStringList{"serve", "--listen",
                                             QStringLiteral("127.0.0.1:%1").arg(m_port), "--db",
                                             db1, "--port-db", "3=" + db3}
                                     + ExtraArgs);
        // A failure to launch is not retried.
        if (!m_serve->waitForStarted(10000)) {
            why = QStringLiteral("qmserver serve did not start");
            return false;
        }
        QElapsedTimer t;
        t.start();
        // Polls /health every 50 ms for up to 15 seconds, stopping early when the process exits.
        while (t.elapsed() < 15000 && m_serve->state() != QProcess::NotRunning) {
            if (HttpOk(m_port, "/health"))
                return true;
            QThread::msleep(50);
        }
        // A server that still runs but never answers is an error and is not retried; only a server
        // that has ended leads to the next attempt.
        if (m_serve->state() != QProcess::NotRunning) {
            why = QStringLiteral("qmserver never answered /health");
            Stop();
            return false;
        }
        why = QStringLiteral("qmserver serve ended");
    }
    // After three servers that ended, why holds "qmserver serve ended".
    return false;
}

void QmServerProcess::Stop()
{
    if (!m_serve)
        return;
    m_serve->terminate();
    // Asks the process to terminate first, and kills it if it has not ended within 5 seconds.
    if (!m_serve->waitForFinished(5000)) {
        m_serve->kill();
        m_serve->waitForFinished(5000);
    }
    m_serve.reset();
}

Session::Session(const QString &url, int recNo, const QString &moreSettings)
{
    // Writes a [Setting] section with URL and RecNo, followed by moreSettings as given. If the
    // file cannot be opened, nothing is written.
    QFile f(m_dir.filePath("Setting.ini"));
    if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("[Setting]\nURL=%1\nRecNo=%2\n%3")
                    .arg(url)
                    .arg(recNo)
                    .arg(moreSettings)
                    .toUtf8());
    f.close();
    // Sets Global and DM, with DM made after Global; the destructor deletes DM first and resets
    // both to null.
    Global = new TGlobal(m_dir.filePath("crmdesk"), m_dir.filePath("registry.ini"));
    DM = new TDM;
}

Session::~Session()
{
    delete DM;
    DM = nullptr;
    delete Global;
    Global = nullptr;
}

bool Login(const QString &user, const QString &pass)
{
    TClientDataSet cds;
    // PP_Login is called with the user and password, and ApplyLoginRow decides the result from the
    // returned row.
    DoGetProc("PP_Login", QVariantList{user, pass}, &cds, 1);
    return ApplyLoginRow(cds, pass);
}
