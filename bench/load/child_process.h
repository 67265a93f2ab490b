#pragma once
// Programs the benchmarks start: qmserver and the cluster script.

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

// The last non-empty line of a text, without its indentation.
std::string lastLine(const std::string &text);

// The throwaway cluster of tools/pgcluster.sh (`script`), removed however the run ends.
class PgCluster {
public:
    PgCluster(const std::string &script, std::string state);
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // Empty when the cluster did not start.
    const std::string &url() const { return m_url; }
    std::string failure() const { return lastLine(tail(m_log, 3)); }

private:
    std::string m_script, m_state, m_log, m_url;
};

} // namespace bench
