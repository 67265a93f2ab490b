/*
 * Starts and reaps the programs a load test runs beside it, each with stdin from /dev/null and
 * with stdout and stderr appended to a log. spawn serves both the blocking runProgram and
 * ChildProcess. ChildProcess sets its pid to -1 once the child is reaped, so later stop calls do
 * nothing. PgCluster is a start run in its constructor and a stop run in its destructor.
 */
#include "child_process.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

// argv[0] is looked up on PATH when it has no slash (psql).
pid_t spawn(const std::vector<std::string> &argv, const std::string &logPath) {
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order in the child: fd 1 is opened on the log in append mode, so several
    // runs can share one file, then fd 2 is made a copy of it, then fd 0 reads /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

int runProgram(const std::vector<std::string> &argv, const std::string &logPath) {
    pid_t pid = spawn(argv, logPath);
    if (pid <= 0)
        return -1;
    int status = 0;
    // Only an interrupted wait is retried. A child ended by a signal answers -1 rather than an
    // exit code.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::string &logPath)
    : m_pid(spawn(argv, logPath)) {}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // Polls 100 times, 50 ms apart, so the child has about 5 seconds to exit after SIGTERM before
    // SIGKILL and a blocking wait.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back; 0 is answered when
    // bind or getsockname fails.
    addr.sin_port = 0;
    int port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

std::string tail(const std::string &path, int lines) {
    std::ifstream in(path);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (static_cast<int>(last.size()) > lines)
            last.pop_front();
    }
    std::string text;
    for (const auto &l : last)
        text += "    " + l + "\n";
    return text;
}

std::string lastLine(const std::string &text) {
    std::string t = text;
    // Example: tail output "    a\n    b\n" loses its trailing newline, keeps "    b" after the
    // last newline, and answers "b".
    while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
        t.pop_back();
    auto nl = t.rfind('\n');
    t = nl == std::string::npos ? t : t.substr(nl + 1);
    auto start = t.find_first_not_of(' ');
    return start == std::string::npos ? t : t.substr(start);
}

PgCluster::PgCluster(const std::string &script, std::string state)
    : m_script(script), m_state(std::move(state)), m_log(m_state + ".log") {
    // m_url stays empty unless the script exits 0; it is then the first line of the url file in
    // the state directory.
    if (runProgram({m_script, "start", m_state}, m_log) == 0) {
        std::ifstream in(m_state + "/url");
        std::getline(in, m_url);
    }
}

PgCluster::~PgCluster() { runProgram({m_script, "stop", m_state}, m_log); }

} // namespace bench
