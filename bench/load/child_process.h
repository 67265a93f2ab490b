#pragma once
// Programs the load test starts: qmserver and the cluster script.

#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// Runs a program to its end with stdout and stderr appended to `logPath`;
// answers its exit status (-1 when it could not start).
int runProgram(const std::vector<std::string> &argv, const std::string &logPath);

// A program running beside the load test; stopped (SIGTERM, then SIGKILL)
// when the object ends, however the test ends.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string> &argv, const std::string &logPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }
    bool running();
    void stop();

private:
    pid_t m_pid = -1;
};

// A loopback TCP port that nothing listens on right now.
int freePort();

// The last lines of a log file, for error messages.
std::string tail(const std::string &path, int lines = 15);

} // namespace bench
