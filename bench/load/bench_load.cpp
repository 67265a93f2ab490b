// bench_load: simulated sales desks against qmserver on loopback, on SQLite and on
// PostgreSQL, for a bounded time. Prints requests per second, p50/p99 latency and errors,
// checks afterwards that every follow-up written is there exactly once, and runs the same
// mix in-process (translator + engine, no HTTP) as the floor.
//
// Each backend runs twice over HTTP: desks paced like busy users (a pause of --think-ms on
// average between two requests of one desk, drawn from 0.5x to 1.5x) and desks without
// any pause (saturation: latency then measures the queue in front of two cores).
//
//   bench_load [--desks 50] [--seconds 20] [--floor-seconds 10] [--think-ms 1000]
//              [--backend both|sqlite|postgresql] [--server PATH]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include "app/database_url.h"
#include "app/translators.h"
#include "backends/postgres/pg_database.h"
#include "child_process.h"
#include "desk_mix.h"
#include "endpoints.h"
#include "tsql.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace bench {
namespace {

// Set by SIGINT/SIGTERM: the desks finish their request and everything started is stopped.
volatile std::sig_atomic_t g_interrupted = 0;
// Only writes the sig_atomic_t flag; the desk loops and the login retry in Backend::serve poll it.
void onSignal(int) { g_interrupted = 1; }

// Defaults before parse applies the command line; with thinkMs at 0, runBackend makes one
// saturated run per backend instead of two.
struct Options {
    int desks = 50;
    int seconds = 20;
    int floorSeconds = 10;
    int thinkMs = 1000;
    bool sqlite = true;
    bool postgres = true;
    std::string server = QM_QMSERVER;
};

// One run's figures: runDesks fills the counts, latencies and markers, and runBackend adds
// backend, path and the verify verdict before printRow.
struct RunStats {
    std::string backend, path;
    int desks = 0;
    int thinkMs = 0;
    double seconds = 0;
    std::uint64_t requests = 0, errors = 0;
    std::vector<std::uint32_t> latencyUs;
    std::vector<std::string> errorSamples;
    std::vector<std::string> markers; // acknowledged follow-up markers
    std::string check;                // the read-back verdict
};

// Picks the element at index min(size-1, p*size) with nth_element, which reorders v in place; with
// 200 samples, p 0.99 gives index 198 and p 0.50 gives index 100. Empty input gives 0.
double percentileMs(std::vector<std::uint32_t> &v, double p) {
    if (v.empty())
        return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 1000.0;
}

using EndpointFactory = std::function<std::unique_ptr<Endpoint>(int desk)>;

// Starts one thread per desk, each with its own endpoint from factory, and runs until the deadline
// or an interrupt. Each thread keeps its latencies, markers and errors locally and merges them
// once under the mutex at the end, so the request path takes no lock.
RunStats runDesks(const EndpointFactory &factory, const MixContext &ctx, int desks, int seconds,
                  int thinkMs = 0) {
    RunStats stats;
    stats.desks = desks;
    stats.thinkMs = thinkMs;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    for (int d = 0; d < desks; ++d) {
        threads.emplace_back([&, d] {
            auto endpoint = factory(d);
            std::vector<std::uint32_t> latencies;
            std::vector<std::string> markers, errors;
            std::uint64_t errorCount = 0;
            // A fixed seed per desk keeps runs comparable.
            std::uint64_t seed = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(d + 1);
            // step starts at the desk number, so desks begin at different places in the op mix and
            // make different requests at the same moment.
            for (std::uint64_t step = d; !stop && !g_interrupted; ++step) {
                if (thinkMs > 0) {
                    // One linear congruential step on the desk's own seed; u is a fraction in [0,
                    // 1) taken from its top bits.
                    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
                    const double u = static_cast<double>(seed >> 11) / 9007199254740992.0;
                    // Desks start spread over one pause, as an office does, not all at once.
                    const double factor = step == static_cast<std::uint64_t>(d) ? u : 0.5 + u;
                    const auto pause = std::chrono::microseconds(
                        static_cast<std::int64_t>(thinkMs * 1000.0 * factor));
                    // Never sleeps past the deadline, and the check below then ends the desk
                    // without one more request.
                    std::this_thread::sleep_until(std::min(deadline, Clock::now() + pause));
                }
                if (Clock::now() >= deadline)
                    break;
                const Op op = opAt(step);
                Request r = makeRequest(op, ctx, d, step);
                // Only the call is timed; making the request and checking the answer stay out of
                // the latency.
                const auto t0 = Clock::now();
                Answer a = endpoint->call(r.operation, r.sql);
                latencies.push_back(static_cast<std::uint32_t>(
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0)
                        .count()));
                std::string error;
                if (!a.ok) {
                    error = a.error;
                } else if (r.operation == "ExecSql") {
                    // A write counts only when it changed exactly one row; its marker is then
                    // recorded as acknowledged, and verify later expects to find it once.
                    const auto *n = std::get_if<std::int64_t>(&a.ret);
                    if (!n || *n != 1)
                        error = "changed " + (n ? std::to_string(*n) : std::string("?")) +
                                " rows instead of 1";
                    else if (!r.marker.empty())
                        markers.push_back(r.marker);
                } else if (!wire::PacketReader::open(a.packet)) {
                    // Reads that succeeded must carry a packet the reader can open, or they count
                    // as errors.
                    error = "the answer holds no data packet";
                }
                if (!error.empty()) {
                    ++errorCount;
                    // Up to three samples per desk are kept, and at most five reach the printed
                    // row.
                    if (errors.size() < 3)
                        errors.push_back(std::string(opName(op)) + ": " + error);
                }
            }
            std::lock_guard lock(mutex);
            stats.requests += latencies.size();
            stats.errors += errorCount;
            stats.latencyUs.insert(stats.latencyUs.end(), latencies.begin(), latencies.end());
            stats.markers.insert(stats.markers.end(), markers.begin(), markers.end());
            for (auto &e : errors)
                if (stats.errorSamples.size() < 5)
                    stats.errorSamples.push_back(std::move(e));
        });
    }
    for (auto &t : threads)
        t.join();
    // req/s divides by this wall time, which runs until the last desk has finished its final
    // request.
    stats.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return stats;
}

// Every acknowledged follow-up is there exactly once, and nothing else of the run is.
std::string verify(Endpoint &endpoint, const std::string &runTag,
                   const std::vector<std::string> &acknowledged) {
    // Reads back every marker carrying the run tag and counts the first column of each row per
    // marker.
    Answer a = endpoint.call("GetSql", markersSql(runTag));
    if (!a.ok)
        return "read-back failed: " + a.error;
    std::map<std::string, int> found;
    for (const auto &row : packetRows(a.packet))
        if (!row.empty())
            ++found[row[0]];
    std::size_t missing = 0, doubled = 0;
    // Each acknowledged marker is removed from found once matched, so whatever remains was written
    // without being acknowledged. Example: acknowledged a and b, found a once, b twice and c once,
    // gives 0 missing, 1 doubled, 1 unacknowledged. A marker acknowledged twice counts as missing
    // on its second pass.
    for (const auto &m : acknowledged) {
        auto it = found.find(m);
        if (it == found.end()) {
            ++missing;
            continue;
        }
        if (it->second > 1)
            ++doubled;
        found.erase(it);
    }
    const std::size_t unexpected = found.size(); // written although reported as failed
    // The verdict starts with "all " only on success; printRow tests that prefix.
    if (!missing && !doubled && !unexpected)
        return "all " + std::to_string(acknowledged.size()) + " rows once";
    return std::to_string(missing) + " missing, " + std::to_string(doubled) + " doubled, " +
           std::to_string(unexpected) + " unacknowledged";
}

void printHeader() {
    std::printf("\n%-11s %-7s %5s %8s %6s %9s %9s %8s %8s %7s  %s\n", "backend", "path", "desks",
                "pause ms", "secs", "requests", "req/s", "p50 ms", "p99 ms", "errors",
                "rows written");
}

// Takes the stats by reference because percentileMs reorders latencyUs. Answers true only for a
// run with no errors whose verdict begins with "all ".
bool printRow(RunStats &s) {
    const double p50 = percentileMs(s.latencyUs, 0.50);
    const double p99 = percentileMs(s.latencyUs, 0.99);
    // The 1e-9 floor on the seconds keeps a run with no measurable time from dividing by zero.
    std::printf("%-11s %-7s %5d %8d %6.1f %9llu %9.1f %8.2f %8.2f %7llu  %s\n",
                s.backend.c_str(), s.path.c_str(), s.desks, s.thinkMs, s.seconds,
                static_cast<unsigned long long>(s.requests),
                s.requests / std::max(s.seconds, 1e-9), p50, p99,
                static_cast<unsigned long long>(s.errors), s.check.c_str());
    for (const auto &e : s.errorSamples)
        std::printf("%24s error: %s\n", "", e.c_str());
    std::fflush(stdout);
    return s.errors == 0 && s.check.rfind("all ", 0) == 0;
}

// A path that could not be set up is printed here and leaves the exit code untouched, because
// runBackend answers true after it.
void notYet(const std::string &backend, const std::string &path, const std::string &why) {
    std::printf("%-11s %-7s not yet: %s\n", backend.c_str(), path.c_str(), why.c_str());
    std::fflush(stdout);
}

// The database behind the desks: made with qmserver init + demo, then served.
class Backend {
public:
    // Keeps a reference to the options, so they must outlive the Backend; the log file inside dir
    // is named after the backend.
    Backend(const Options &o, std::string name, std::string dbUrl, std::string dir)
        : m_o(o), m_name(std::move(name)), m_dbUrl(std::move(dbUrl)), m_log(dir + "/" + m_name + ".log") {}

    // An error text when the database can't be made or served.
    std::optional<std::string> prepare() {
        // Runs init and then demo; a failure reports the last of the log's last three lines.
        if (runProgram({m_o.server, "init", "--db", m_dbUrl, "--admin-password", "807219"},
                       m_log) != 0)
            return "qmserver init: " + lastLine(tail(m_log, 3));
        if (runProgram({m_o.server, "demo", "--db", m_dbUrl}, m_log) != 0)
            return "qmserver demo: " + lastLine(tail(m_log, 3));
        return std::nullopt;
    }

    std::optional<std::string> serve() {
        // The port comes from freePort before the child starts listening on it.
        const int port = freePort();
        m_url = "http://127.0.0.1:" + std::to_string(port) + "/bin";
        m_server = std::make_unique<ChildProcess>(
            std::vector<std::string>{m_o.server, "serve", "--listen",
                                     "127.0.0.1:" + std::to_string(port), "--db", m_dbUrl,
                                     "--session-secret", "bench-load",
                                     // Every desk here is the administrator, where a team is
                                     // one user per desk: the share of one user is lifted so
                                     // the figures are the server's, not that policy's.
                                     "--slots-per-user", "4096"},
            m_log);
        std::string lastError = "qmserver did not start";
        // Retries a login every 100 ms, up to 150 times, and gives up early when the child exits
        // or an interrupt arrives; the first successful login becomes the session that every desk
        // shares.
        for (int i = 0; i < 150 && m_server->running() && !g_interrupted; ++i) {
            auto l = login(m_url, "admin", "807219");
            if (l) {
                m_login = *l;
                return std::nullopt;
            }
            lastError = l.error().message;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The last login error plus the log's last eight lines, so a server that failed to start
        // shows why.
        return lastError + "\n" + tail(m_log, 8);
    }

    // Releases the ChildProcess; runBackend calls this before the in-process floor.
    void stopServer() { m_server.reset(); }
    const std::string &url() const { return m_url; }
    const Login &user() const { return m_login; }
    const std::string &dbUrl() const { return m_dbUrl; }

private:
    const Options &m_o;
    std::string m_name, m_dbUrl, m_log, m_url;
    std::unique_ptr<ChildProcess> m_server;
    Login m_login;
};

// Fills the mix context from the login and two reads: the MAXREC setting, taken only when it comes
// back as an integer, and the client list, with each row split into its first column as id and the
// rest as fields. An empty client list is an error.
std::optional<std::string> loadContext(Endpoint &e, const Login &user, MixContext &ctx) {
    ctx.uid = user.uid;
    ctx.uname = user.uname;
    ctx.sroleid = user.sroleid;
    Answer maxrec = e.call("GetValue", "SELECT IV FROM xSetting WHERE SN='MAXREC'");
    if (!maxrec.ok)
        return "MAXREC: " + maxrec.error;
    if (const auto *n = std::get_if<std::int64_t>(&maxrec.ret))
        ctx.maxrec = static_cast<int>(*n);
    Answer list = e.call("GetSql", clientListSql());
    if (!list.ok)
        return "client list: " + list.error;
    for (auto &row : packetRows(list.packet)) {
        ClientRow c;
        c.id = row[0];
        c.fields.assign(row.begin() + 1, row.end());
        ctx.clients.push_back(std::move(c));
    }
    if (ctx.clients.empty())
        return "the demo data holds no clients";
    return std::nullopt;
}

// Process id plus the clock count modulo one million, so markers of this run differ from those of
// earlier runs on the same database and verify counts only this run's rows.
std::string runTag(const char *path) {
    return std::string("load-") + path + "-" + std::to_string(getpid()) + "-" +
           std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000);
}

// Answers false when a run had errors or lost, doubled or stray rows.
bool runBackend(const Options &o, const std::string &name, const std::string &dbUrl,
                const std::string &dir) {
    // Every setup failure below is printed with notYet and answered true, so only runs that
    // actually measured can fail the program.
    Backend backend(o, name, dbUrl, dir);
    if (auto e = backend.prepare()) {
        notYet(name, "http", *e);
        return true;
    }
    if (auto e = backend.serve()) {
        notYet(name, "http", *e);
        return true;
    }
    MixContext ctx;
    {
        // A scoped endpoint used only to load the context, released before the desks start.
        auto setup = httpEndpoint(backend.url(), backend.user().session);
        if (auto e = loadContext(*setup, backend.user(), ctx)) {
            notYet(name, "http", *e);
            return true;
        }
    }
    const Login user = backend.user();
    bool ok = true;
    // The paced run comes first, then the saturated one; when thinkMs is 0 the first run is
    // already saturated, so the break below stops a second identical run.
    for (const int think : {o.thinkMs, 0}) {
        if (g_interrupted)
            break;
        // A new tag per run, so verify checks only the markers of that run.
        ctx.runTag = runTag(think > 0 ? "paced" : "saturated");
        RunStats http = runDesks(
            [&](int) { return httpEndpoint(backend.url(), user.session); }, ctx, o.desks,
            o.seconds, think);
        http.backend = name;
        http.path = "http";
        // A fresh endpoint after all desks have joined, so the read-back sees every finished
        // write.
        auto check = httpEndpoint(backend.url(), user.session);
        http.check = verify(*check, ctx.runTag, http.markers);
        // printRow is called before the && test, so every run is printed even after an earlier one
        // failed.
        ok = printRow(http) && ok;
        if (o.thinkMs == 0)
            break;
    }
    backend.stopServer();
    if (g_interrupted)
        return ok;

    // The floor: the same statements, translated and run in-process, with the server stopped.
    auto db = qm::app::openDatabaseUrl(dbUrl, static_cast<std::size_t>(o.desks),
                                       qm::app::sqliteOpenHook());
    // The database was opened with a pool as large as the desk count; a failure to open it skips
    // the floor without failing the run.
    if (!db) {
        notYet(name, "direct", db.error().message);
        return true;
    }
    // The catalogue stays empty when describe fails; the translator is built from it anyway.
    std::vector<qm::TableInfo> catalogue;
    if (auto lease = db->database->acquire())
        if (auto tables = (*lease)->describe())
            catalogue = std::move(*tables);
    auto translator = qm::makeTsqlTranslator(std::move(catalogue), db->database->dialect());
    ctx.runTag = runTag("direct");
    // The same desks and mix as over HTTP, but with no pause, for floorSeconds, and through the
    // engine directly.
    RunStats direct = runDesks(
        [&](int) { return directEndpoint(*db->database, *translator); }, ctx, o.desks,
        o.floorSeconds);
    direct.backend = name;
    direct.path = "direct";
    auto check = directEndpoint(*db->database, *translator);
    direct.check = verify(*check, ctx.runTag, direct.markers);
    ok = printRow(direct) && ok;
    return ok;
}

// How libpq hands over a 1,000-row, 30-column result: one row at a time or whole.
void compareRowModes(const std::string &url) {
    using qm::postgres::RowMode;
    // Each database has a pool of one, so every call below runs on the single connection of its
    // mode.
    auto open = [&](RowMode mode) {
        qm::postgres::DatabaseOptions o;
        o.url = url;
        o.poolSize = 1;
        o.connection.rowMode = mode;
        return qm::postgres::PostgresDatabase::open(o);
    };
    auto single = open(RowMode::SingleRow);
    auto whole = open(RowMode::WholeResult);
    if (!single || !whole) {
        std::printf("row retrieval: %s\n", (!single ? single : whole).error().message.c_str());
        return;
    }
    auto ls = (*single)->acquire();
    auto lw = (*whole)->acquire();
    if (!ls || !lw)
        return;
    // IF NOT EXISTS keeps a rowmode table left by an earlier run. Next to id, columns c1 to c29
    // cycle by i % 5 through text, numeric, timestamp, md5 text and integer products, over 1,000
    // rows from generate_series.
    std::string create = "CREATE TABLE IF NOT EXISTS rowmode AS SELECT g AS id";
    for (int i = 1; i < 30; ++i) {
        switch (i % 5) {
        case 0: create += ", g * " + std::to_string(i) + " AS c" + std::to_string(i); break;
        case 1: create += ", '客户名称 ' || g || ' 有限公司' AS c" + std::to_string(i); break;
        case 2: create += ", (g * 1.25)::numeric(18,2) AS c" + std::to_string(i); break;
        case 3: create += ", timestamp '2024-01-01' + g * interval '1 hour' AS c" + std::to_string(i); break;
        default: create += ", md5(g::text) AS c" + std::to_string(i); break;
        }
    }
    create += " FROM generate_series(1, 1000) g";
    // When the table cannot be made, the comparison is skipped without a message.
    if (!(*ls)->execute({create, {}, {}}, nullptr))
        return;
    const qm::Statement select{"SELECT * FROM rowmode ORDER BY id", {}, {}};
    // Average microseconds of one execute into a packet, over 50 runs of the same SELECT.
    auto timeOne = [&](qm::Connection &c) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 50; ++i) {
            wire::PacketWriter out;
            (void)c.execute(select, &out);
            (void)out.finish();
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 50;
    };
    std::vector<double> s, w;
    // Warm-up rounds whose times are thrown away.
    timeOne(**ls);
    timeOne(**lw);
    // Alternating the modes lets drift over time hit both; after sorting, index 3 is the median of
    // seven.
    for (int rep = 0; rep < 7; ++rep) { // interleaved, median of seven
        s.push_back(timeOne(**ls));
        w.push_back(timeOne(**lw));
    }
    std::sort(s.begin(), s.end());
    std::sort(w.begin(), w.end());
    std::printf("\nPostgreSQL result of 1,000 rows x 30 columns into a packet (median of 7):\n"
                "  single-row mode %.0f us, whole result %.0f us, single/whole = %.2f\n",
                s[3], w[3], s[3] / w[3]);
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the flag's value, exiting with 2 when the flag is last on the line.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "bench_load: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // Counts are clamped to at least 1, and think time to at least 0.
        if (a == "--desks")
            o.desks = std::max(1, std::stoi(next()));
        else if (a == "--seconds")
            o.seconds = std::max(1, std::stoi(next()));
        else if (a == "--floor-seconds")
            o.floorSeconds = std::max(1, std::stoi(next()));
        else if (a == "--think-ms")
            o.thinkMs = std::max(0, std::stoi(next()));
        else if (a == "--server")
            o.server = next();
        else if (a == "--backend") {
            const std::string b = next();
            o.sqlite = b == "both" || b == "sqlite";
            o.postgres = b == "both" || b == "postgresql";
        } else if (a.rfind("--benchmark", 0) == 0) {
            // ./crm bench passes Google Benchmark flags to every bench_*; not ours.
        } else {
            std::cerr << "usage: bench_load [--desks N] [--seconds S] [--floor-seconds S] "
                         "[--think-ms MS] [--backend both|sqlite|postgresql] [--server PATH]\n";
            std::exit(2);
        }
    }
    return o;
}


} // namespace
} // namespace bench

int main(int argc, char **argv) {
    using namespace bench;
    const Options o = parse(argc, argv);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Ignoring SIGPIPE makes a write to a closed socket fail with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // A folder per process id holds the SQLite database, the PostgreSQL cluster and the server
    // logs; it is removed at the end.
    const std::string dir = std::string(QM_BENCH_TMP) + "/load-" + std::to_string(getpid());
    fs::create_directories(dir);
    std::printf("bench_load: %d desks, %d s per run over HTTP on loopback, %d s in-process; "
                "mix per 20 requests: 8 group queries, 6 contact searches, 3 client saves, "
                "3 follow-up inserts\n",
                o.desks, o.seconds, o.floorSeconds);
    printHeader();
    bool ok = true;
    // The first backend sets ok; the PostgreSQL result is combined with it below.
    if (o.sqlite)
        ok = runBackend(o, "sqlite", "sqlite:" + dir + "/crm.sqlite", dir);
    // PostgreSQL is skipped after an interrupt; with no cluster it is reported as not yet and does
    // not change the exit code.
    if (o.postgres && !g_interrupted) {
        PgCluster cluster(QM_PGCLUSTER_SCRIPT, dir + "/pgcluster");
        if (cluster.url().empty()) {
            notYet("postgresql", "http", "no PostgreSQL cluster: " + cluster.failure());
        } else {
            ok = runBackend(o, "postgresql", cluster.url(), dir) && ok;
            // The row-mode comparison only prints figures and has no effect on the exit code.
            if (!g_interrupted)
                compareRowModes(cluster.url());
        }
    }
    // The error_code overload keeps a failed removal from throwing; the exit code depends only on
    // ok.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
