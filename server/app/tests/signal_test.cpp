// The program itself, stopped by SIGTERM or SIGINT while a statement runs
// that would never end by itself: it exits in time, and the database file is
// whole and holds what was acknowledged before.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "http_channel.h"
#include "wire/message.h"

namespace {

using namespace std::chrono_literals;

// Runs qmserver with `args`; its stderr is read through `err` when given.
pid_t spawn(const std::vector<std::string> &args, int *err = nullptr) {
    // The pipe is made only when err is wanted. The child points its stderr at the write end and
    // closes both original descriptors, while the parent keeps only the read end.
    int fds[2] = {-1, -1};
    if (err && pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (err) {
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
        }
        std::vector<char *> argv;
        std::string program = QM_SERVER_BIN;
        argv.push_back(program.data());
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // QM_SERVER_BIN is the program's path as the build defines it. If execv fails, the child
        // leaves at once with 127 through _exit, so no exit handlers inherited from the test run.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (err) {
        close(fds[1]);
        *err = fds[0];
    }
    return pid;
}

// The exit status, or -1 when the process is still running after `wait`.
int waitFor(pid_t pid, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        // Polls with WNOHANG every 20 ms instead of blocking, so the caller can give up after
        // wait. A process ended by a signal reports 128 plus the signal number.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(20ms);
    }
}

// Reads the server's log until it names the port it listens on.
int listeningPort(int err) {
    std::string log;
    char c;
    while (read(err, &c, 1) == 1) {
        log.push_back(c);
        const auto at = log.find("listening on http://127.0.0.1:");
        if (c == '\n' && at != std::string::npos)
            return std::atoi(log.c_str() + at + 30);
    }
    return 0;
}

std::string scalarOf(const std::string &path, const char *sql) {
    sqlite3 *db = nullptr;
    std::string out = "cannot open";
    // Opens read-only and returns the first column of the first row as text, or a marker string
    // when opening or preparing fails.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        out = "cannot prepare";
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

TEST(Signals, StopTheServerWithinFiveSecondsDuringARunawayStatement) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const std::string path = (std::filesystem::path(QM_TEST_TMP) / "signals.sqlite").string();
        // Database, WAL and shared-memory files left from an earlier run are removed, so init
        // starts on an empty database.
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        const pid_t init = spawn({"init", "--db", "sqlite:" + path});
        ASSERT_EQ(waitFor(init, 60s), 0) << "qmserver init";

        int err = -1;
        // The 120-second statement timeout keeps the server's own limit from ending the runaway
        // query inside the test's window, so only the signal can stop it.
        const pid_t server = spawn({"serve", "--db", "sqlite:" + path, "--listen", "127.0.0.1:0",
                                    "--session-secret", "signals", "--statement-timeout", "120"},
                                   &err);
        ASSERT_GT(server, 0);
        const int port = listeningPort(err);
        // Without a port the server is killed here, so the failing assert leaves no process
        // behind.
        if (port == 0)
            kill(server, SIGKILL);
        ASSERT_GT(port, 0);

        channel::ChannelOptions o;
        o.url = "http://127.0.0.1:" + std::to_string(port) + "/bin";
        o.timeoutMs = 30'000;
        channel::HttpChannel channel(o);
        wire::Request login;
        login.operation = wire::Operation::GetProc;
        login.procName = "PP_Login";
        login.param = {std::string("admin"), std::string("807219")};
        login.iType = 1;
        // Logs in as the administrator that init creates, using Config's default admin password.
        auto session = channel.call(login);
        ASSERT_TRUE(session && !session->session.empty());
        wire::Request insert;
        insert.operation = wire::Operation::ExecSql;
        insert.session = session->session;
        // One acknowledged insert; after the stop it must still be in the file.
        insert.sql = "INSERT INTO Client(UUID,ClientName,INDATE) VALUES('1','kept',GetDate())";
        auto inserted = channel.call(insert);
        ASSERT_TRUE(inserted);
        ASSERT_EQ(inserted->sErr, "OK");

        // xCstFld holds a few dozen rows: eight copies never end.
        auto runaway = std::async(std::launch::async, [&] {
            // The query runs on its own channel and thread, which leaves the main thread free to
            // send the signal.
            channel::HttpChannel other(o);
            wire::Request r;
            r.operation = wire::Operation::GetValue;
            r.session = session->session;
            r.sql = "SELECT COUNT(*) FROM xCstFld a, xCstFld b, xCstFld c, xCstFld d, xCstFld e, xCstFld f, "
                    "xCstFld g, xCstFld h";
            return other.call(r);
        });
        // Half a second lets the statement start. The assert confirms it is still running, so the
        // signal lands mid-statement.
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(runaway.wait_for(0s), std::future_status::timeout) << "the statement ended by itself";
        kill(server, signal);
        // The process must exit cleanly with status 0 within five seconds. One that hangs is
        // killed so later loop rounds and tests do not meet it.
        const int status = waitFor(server, 5s);
        if (status < 0)
            kill(server, SIGKILL), waitFor(server, 5s);
        close(err);
        EXPECT_EQ(status, 0) << "-1: still running after 5 s";
        auto answer = runaway.get();
        // The runaway call must not report success: either the transport fails or the answer
        // carries an error.
        EXPECT_TRUE(!answer || answer->sErr != "OK");

        // "ok" from integrity_check shows the file is whole, and the count of 1 shows the
        // acknowledged insert survived.
        EXPECT_EQ(scalarOf(path, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(scalarOf(path, "SELECT COUNT(*) FROM Client WHERE ClientName='kept'"), "1");
    }
}

} // namespace
