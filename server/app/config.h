#pragma once
// qmserver's configuration: qmserver.ini, overridden by command-line flags.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "wire/result.h"

namespace qm::app {

struct Config {
    std::string command; // serve | init | demo
    std::string configPath;
    std::string host = "127.0.0.1";
    int port = 9911;
    std::string channelKey;    // 32 hex digits; the channel's default when empty
    std::string sessionSecret; // random per start when empty
    std::int64_t idleTimeout = 3600;
    std::size_t threads = 64;
    std::size_t maxBody = std::size_t{64} << 20;
    std::string adminPassword = "807219";
    int demoClients = 3000; // clients of the demo data set
    std::map<std::int32_t, std::string> databases; // port -> URL
    // The SMS gateway's account; it sends nothing while either is empty.
    std::string smsCorpId;
    std::string smsPassword;
    std::size_t smsMaxChars = 500;
    // Longest a statement may run before it is stopped (seconds).
    std::int64_t statementTimeout = 30;
    // Working slots one user may hold at once; 0: half of them.
    std::size_t slotsPerUser = 0;
    // Bytes the translation and prepared-statement caches may keep (MiB).
    std::size_t cacheMiB = 64;
};

// Reads the file named by --config (an error when it is missing) or else
// qmserver.ini beside the program (ignored when missing), then applies the
// flags. `programDir` is where the default file is looked for.
wire::Result<Config> loadConfig(const std::vector<std::string> &args,
                                const std::string &programDir);

// Applies one INI text to `config`.
wire::Result<void> applyIni(Config &config, const std::string &text);

std::string usage();

} // namespace qm::app
