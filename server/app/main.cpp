// qmserver: serve | init | demo.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iomanip>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <pthread.h>

#include <openssl/rand.h>

#include "config.h"
#include "database_url.h"
#include "http/http_server.h"
#include "service/service.h"
#include "sms/gateway.h"
#include "translators.h"
#include "wire/envelope.h"
#include "schema/schema.h"

namespace {

using qm::app::Config;

// Finds the executable's directory through the Linux /proc/self/exe link. When that cannot be read
// it returns ".", so the default qmserver.ini is then looked for relative to the working
// directory.
std::string programDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Draws 32 bytes from OpenSSL's generator and writes them as 64 lowercase hex digits. An empty
// string signals failure, and serve checks for it.
std::string randomSecret() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// Prints the message and returns exit status 1; main uses 2 for configuration errors.
int fail(const std::string &message) {
    std::cerr << "qmserver: " << message << "\n";
    return 1;
}

// The order of steps matters. Key and databases are checked before anything starts. Signals are
// blocked before any worker thread exists. Every port and the SMS outbox are set up before the
// server starts. On shutdown the service stops before the listener.
int serve(Config &config) {
    // An empty channelKey falls back to the channel's default key. A key that is given but not hex
    // fails here, before any database is opened.
    auto key = wire::ChannelKey::fromHex(config.channelKey.empty() ? wire::kDefaultChannelKey
                                                                   : config.channelKey);
    if (!key)
        return fail("channel_key must be 32 hexadecimal digits");
    if (config.databases.empty())
        return fail("no database configured (--db URL or [port.1] db=URL; URL is sqlite:PATH or postgresql://USER@HOST/DB)");
    if (config.sessionSecret.empty()) {
        config.sessionSecret = randomSecret();
        if (config.sessionSecret.empty())
            return fail("cannot draw a random session secret");
        std::cerr << "qmserver: warning: no session_secret configured; a random one is used, so "
                     "sessions end when the server restarts and are not accepted by other "
                     "instances\n";
    }

    // Signals go to the thread that waits for them, not to the workers
    // started below (they inherit this mask).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    qm::ServiceOptions options;
    options.sessionSecret = config.sessionSecret;
    options.idleTimeoutSeconds = config.idleTimeout;
    options.slotsPerUser = config.slotsPerUser;
    options.log = &std::cerr;
    qm::Service service(options);
    qm::sms::GatewayOptions sms;
    // Half of the cache memory for the translations, half for the prepared
    // statements, each shared by the ports.
    const std::size_t cacheShare = (config.cacheMiB << 20) / 2 / std::max<std::size_t>(1, config.databases.size());
    // Example: a 64 MiB cache with two ports gives (64 << 20) / 2 / 2 = 16 MiB per port for
    // translations, and the same for each port's statements. openDatabaseUrl then splits that
    // share further by connection.
    qm::app::DatabaseLimits limits;
    // Seconds become milliseconds, so the default 30 gives 30000 ms. setPositive keeps the value
    // above zero, so this limit is never the "no limit" zero.
    limits.statementTimeout = std::chrono::milliseconds(config.statementTimeout * 1000);
    limits.statementCacheBytes = cacheShare;
    for (const auto &[port, url] : config.databases) {
        // Each port's pool is sized to the number of HTTP workers, config.threads.
        auto db = qm::app::openDatabaseUrl(url, config.threads, qm::app::sqliteOpenHook(), limits);
        if (!db)
            return fail("port " + std::to_string(port) + ": " + db.error().message);
        qm::TsqlOptions translation;
        translation.cacheBytes = cacheShare;
        service.addPort(port, db->database, qm::app::translatorFactory(translation));
        // Port 1's database is also the SMS gateway's outbox. Without a port 1, sms.outbox is
        // never set here.
        if (port == 1)
            sms.outbox = db->database;
        std::cerr << "qmserver: port " << port << " -> " << db->description << "\n";
    }

    qm::http::HttpOptions http;
    http.host = config.host;
    http.port = config.port;
    http.key = *key;
    http.threads = config.threads;
    http.maxBody = config.maxBody;
    sms.corpId = config.smsCorpId;
    sms.password = config.smsPassword;
    sms.maxChars = config.smsMaxChars;
    sms.fallbackHost = config.host + ":" + std::to_string(config.port);
    sms.log = &std::cerr;
    qm::sms::Gateway gateway(std::move(sms)); // outlives the server that calls it
    qm::http::HttpServer server(service, http);
    qm::sms::addGatewayRoutes(server, gateway);
    // start yields the port actually bound, which is printed below. With --listen HOST:0, this
    // line is how tests learn the port.
    auto bound = server.start();
    if (!bound)
        return fail(bound.error().message);
    std::cerr << "qmserver: listening on http://" << config.host << ":" << *bound << "/bin\n";

    int signal = 0;
    // The main thread blocks here until SIGINT or SIGTERM arrives. Both signals are blocked in
    // every thread, so sigwait is what receives them.
    sigwait(&stopSignals, &signal);
    std::cerr << "qmserver: stopping\n";
    // Running statements are stopped and rolled back, no new request starts;
    // the listener then closes, and the databases close as the service goes.
    service.stop();
    server.stop();
    return 0;
}

// init and demo work on the database of port 1.
int initOrDemo(const Config &config) {
    auto url = config.databases.find(1);
    if (url == config.databases.end())
        return fail("no database given (--db sqlite:PATH or postgresql://USER@HOST/DB)");
    // A pool of one connection with the default limits: no statement timeout and a 32 MiB
    // statement cache.
    auto db = qm::app::openDatabaseUrl(url->second, 1, qm::app::sqliteOpenHook());
    if (!db)
        return fail(db.error().message);
    auto lease = db->database->acquire();
    if (!lease)
        return fail(lease.error().message);
    // An empty table list is what tells an uninitialised database apart from one that already
    // holds the schema.
    auto tables = (*lease)->describe();
    if (!tables)
        return fail(tables.error().message);

    if (config.command == "init") {
        if (!tables->empty())
            return fail(db->description + " already holds tables; init needs an empty database");
        qm::schema::InitOptions init;
        init.adminPassword = config.adminPassword;
        if (auto r = qm::schema::init(**lease, init); !r)
            return fail("init: " + r.error().message);
        std::cerr << "qmserver: created the schema in " << db->description << "\n";
        return 0;
    }
    if (tables->empty())
        return fail(db->description + " holds no schema; run qmserver init first");
    qm::schema::DemoOptions demo;
    demo.clients = config.demoClients;
    // Only the demo step is timed, and it is printed with one decimal.
    const auto started = std::chrono::steady_clock::now();
    if (auto r = qm::schema::demo(**lease, demo); !r)
        return fail("demo: " + r.error().message);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cerr << "qmserver: added the demo data (" << demo.clients << " clients) to "
              << db->description << " in " << std::fixed << std::setprecision(1) << seconds << " s\n";
    return 0;
}

} // namespace

// --help or -h anywhere prints usage and exits 0 before anything is parsed, so it works even
// alongside invalid arguments. Configuration errors exit with 2 and print the usage text. Any
// command other than serve reaches initOrDemo, and loadConfig has already allowed only init or
// demo.
int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const auto &a : args)
        if (a == "--help" || a == "-h") {
            std::cout << qm::app::usage();
            return 0;
        }
    auto config = qm::app::loadConfig(args, programDir());
    if (!config) {
        std::cerr << "qmserver: " << config.error().message << "\n" << qm::app::usage();
        return 2;
    }
    if (config->command == "serve")
        return serve(*config);
    return initOrDemo(*config);
}
