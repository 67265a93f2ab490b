// bench_server: what the server adds over the database, and whether idle
// desks delay an active one.
//
//   GetSql/1row, GetSql/1000rows   channel -> HTTP -> service -> SQLite -> packet -> decode
//   Floor/1row, Floor/1000rows     the same SELECT run in-process, cells copied into vectors
//
// After the benchmarks it prints the ratios GetSql/Floor and the latency of
// one active client with (workers + 20) idle keep-alive connections open,
// against the same client alone, for the elastic worker pool and for a
// fixed pool of the same size (the listener library's own model).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "backends/sqlite/sqlite_database.h"
#include "http/http_server.h"
#include "http_channel.h"
#include "service/passthrough_translator.h"
#include "service/service.h"

namespace {

using wire::Value;

// Rows inserted by createData and the larger argument of both benchmarks.
constexpr int kRows = 1000;
constexpr int kColumnGroups = 6; // 5 columns each: 30 columns

// The same path under the system temporary directory on every run; createData deletes any
// leftovers before writing.
std::string dbPath() {
    auto dir = std::filesystem::temp_directory_path() / "bench_server";
    std::filesystem::create_directories(dir);
    return (dir / "bench.sqlite").string();
}

// Rebuilds the file: a Client table of ID plus 30 columns, and UserInfo with one row so that
// PP_Login finds a user. All rows go in one transaction through one prepared statement; no SQLite
// return code is checked.
void createData(const std::string &path) {
    for (const char *suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string ddl = "CREATE TABLE Client (ID INTEGER PRIMARY KEY";
    for (int g = 0; g < kColumnGroups; ++g) {
        auto n = std::to_string(g);
        ddl += ", Name" + n + " TEXT, Level" + n + " INT, Money" + n + " MONEY, Stamp" + n +
               " DATETIME, Memo" + n + " TEXT";
    }
    ddl += ")";
    sqlite3_exec(db, ddl.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE UserInfo (ID INTEGER PRIMARY KEY, ULOGIN TEXT)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "INSERT INTO UserInfo (ULOGIN) VALUES ('admin')", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::string insert = "INSERT INTO Client VALUES (NULL";
    for (int g = 0; g < kColumnGroups; ++g)
        insert += ", '客户公司名称' || ?1, ?1 % 7, ?1 * 1.25, '2024-05-06 07:08:09', "
                  "'备注 remark text of moderate length'";
    insert += ")";
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr);
    for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// IDs run from 1 to kRows, so "ID <= rows" returns exactly `rows` rows: 1 for the small case and
// 1000 for the large.
std::string query(int rows) {
    return "SELECT * FROM Client WHERE ID <= " + std::to_string(rows) + " ORDER BY ID";
}

// Login procedure: looks up the first argument's ID and writes the result rows into the answer
// packet; the second argument is never read here. args.at(0) throws when no argument is given.
const qm::procs::Procedure kLogin{
    "PP_Login", true,
    [](qm::Connection &c, const std::vector<Value> &args, wire::PacketWriter &out) -> qm::Result<void> {
        auto r = c.execute(
            qm::Statement{"SELECT ID FROM UserInfo WHERE ULOGIN = ?1", {args.at(0)}, {}}, &out);
        if (!r)
            return r.error();
        return {};
    }};

// A service with only PP_Login and one SQLite database on port 1, translated by the passthrough
// translator, served over HTTP. `http` is declared after `service`, so it is destroyed first.
struct Server {
    std::unique_ptr<qm::Service> service;
    std::unique_ptr<qm::http::HttpServer> http;
    int port = 0;

    // `threads` sizes both the SQLite pool and the HTTP base pool; `maxThreads` is the HTTP
    // ceiling, equal to `threads` for a fixed pool.
    Server(const std::string &path, std::size_t threads, std::size_t maxThreads) {
        qm::ServiceOptions options;
        options.sessionSecret = "bench";
        // Only the name PP_Login resolves; any other name is not a procedure.
        options.procedures = [](std::string_view name) -> const qm::procs::Procedure * {
            return name == kLogin.name ? &kLogin : nullptr;
        };
        service = std::make_unique<qm::Service>(options);
        qm::sqlite::DatabaseOptions db;
        db.path = path;
        db.poolSize = threads;
        auto opened = qm::sqlite::SqliteDatabase::open(db);
        if (!opened) {
            std::fprintf(stderr, "%s\n", opened.error().message.c_str());
            std::exit(1);
        }
        qm::Service *svc = service.get();
        service->addPort(1, std::shared_ptr<qm::Database>(std::move(*opened)),
                         [svc](qm::Database &) {
                             return std::make_unique<qm::PassthroughTranslator>(
                                 [svc](std::string_view n) { return svc->isProcedure(n); });
                         });
        qm::http::HttpOptions h;
        // Port 0 lets the OS choose a free port; start returns the port actually bound.
        h.port = 0;
        h.threads = threads;
        h.maxThreads = maxThreads;
        http = std::make_unique<qm::http::HttpServer>(*service, h);
        port = *http->start();
    }
};

// A desk: the client's channel with a session.
struct Desk {
    std::unique_ptr<channel::HttpChannel> channel;
    std::string session;

    // Logs in through GetProc PP_Login and keeps the session it returns; with no answer or an
    // empty session the whole process exits with status 1.
    explicit Desk(int port) {
        channel::ChannelOptions o;
        o.url = "http://127.0.0.1:" + std::to_string(port) + "/bin";
        channel = std::make_unique<channel::HttpChannel>(o);
        wire::Request login;
        login.operation = wire::Operation::GetProc;
        login.procName = "PP_Login";
        login.param = {std::string("admin"), std::string("x")};
        auto r = channel->call(login);
        if (!r || r->session.empty()) {
            std::fprintf(stderr, "login failed: %s\n",
                         r ? r->sErr.c_str() : r.error().message.c_str());
            std::exit(1);
        }
        session = r->session;
    }

    // Maps the operation name with wire::operationOf and sends the current session. Any failure
    // exits the process; on success the session is replaced by the answer's, so a renewed session
    // carries into the next call.
    wire::Response call(const std::string &operation, const std::string &sql) {
        wire::Request r;
        r.operation = wire::operationOf(operation);
        r.sql = sql;
        r.session = session;
        auto answer = channel->call(r);
        if (!answer || answer->sErr != "OK") {
            std::fprintf(stderr, "call failed: %s\n",
                         answer ? answer->sErr.c_str() : answer.error().message.c_str());
            std::exit(1);
        }
        session = answer->session;
        return std::move(*answer);
    }
};

// Decodes a packet into column vectors of values, as the client dataset does.
class VectorSink final : public wire::CellSink {
public:
    // m_at is the column cursor: each cell callback appends to column m_at and moves one column
    // right, and endRow sets it back to 0. rows() is the length of the first column.
    explicit VectorSink(std::size_t columns) : m_columns(columns) {}
    void null() override { m_columns[m_at++].emplace_back(wire::Null{}); }
    void integer(std::int64_t v) override { m_columns[m_at++].emplace_back(v); }
    void real(double v) override { m_columns[m_at++].emplace_back(v); }
    void boolean(bool v) override { m_columns[m_at++].emplace_back(v); }
    void text(std::string_view v) override { m_columns[m_at++].emplace_back(std::string(v)); }
    void bytes(std::span<const std::uint8_t> v) override {
        m_columns[m_at++].emplace_back(wire::Bytes(v.begin(), v.end()));
    }
    void endRow() override { m_at = 0; }
    std::size_t rows() const { return m_columns.empty() ? 0 : m_columns[0].size(); }

private:
    std::vector<std::vector<Value>> m_columns;
    std::size_t m_at = 0;
};

// Points at main's server only while the Google benchmarks run, and is null before and after.
Server *g_server = nullptr;
std::string g_path;

// The desk connects and logs in once, outside the timed loop; each iteration is a full round trip
// plus decoding into column vectors, checked against the requested row count.
void BM_GetSql(benchmark::State &state) {
    Desk desk(g_server->port);
    const std::string sql = query(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto answer = desk.call("GetSql", sql);
        auto reader = wire::PacketReader::open(answer.packet);
        VectorSink sink(reader->columns().size());
        (void)reader->read(sink);
        if (sink.rows() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sink);
    }
}

// The statement is prepared once; each iteration steps through every row and copies each cell by
// its type, with text and blobs both read as text. The reset after the loop lets the next
// iteration start again from the first row.
void BM_Floor(benchmark::State &state) {
    sqlite3 *db = nullptr;
    sqlite3_open(g_path.c_str(), &db);
    const std::string sql = query(static_cast<int>(state.range(0)));
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    const int n = sqlite3_column_count(stmt);
    for (auto _ : state) {
        std::vector<std::vector<Value>> columns(n);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    columns[i].emplace_back(std::int64_t{sqlite3_column_int64(stmt, i)});
                    break;
                case SQLITE_FLOAT:
                    columns[i].emplace_back(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_NULL:
                    columns[i].emplace_back(wire::Null{});
                    break;
                default:
                    columns[i].emplace_back(
                        std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                    sqlite3_column_bytes(stmt, i)));
                }
            }
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(columns);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Arg(1) and Arg(kRows) produce the names BM_GetSql/1 and BM_GetSql/1000, which main looks up for
// its ratio table.
BENCHMARK(BM_GetSql)->Arg(1)->Arg(kRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Arg(1)->Arg(kRows)->Unit(benchmark::kMicrosecond);

// Keeps the real time of every run for the ratio table.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Keeps one real time per benchmark name: an iteration's time until a median aggregate for
    // that name arrives, then the median, which later iterations of the same name no longer
    // overwrite. The console output is unchanged.
    void ReportRuns(const std::vector<Run> &runs) override {
        // With --benchmark_repetitions the median stands for the benchmark.
        for (const auto &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times[r.run_name.str()] = r.GetAdjustedRealTime();
                medians.insert(r.run_name.str());
            } else if (r.run_type == Run::RT_Iteration && !medians.count(r.run_name.str())) {
                times[r.run_name.str()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::set<std::string> medians;
    std::map<std::string, double> times;
};

// An idle desk: one keep-alive request answered, then the connection stays open.
int openIdleConnection(int port) {
    // Connects to the loopback address and sends one GET /health request. The idle-headroom caller
    // never reads the reply, so the connection stays open with an answered keep-alive request. A
    // failed connect gives -1; otherwise the caller owns the descriptor and must close it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    const char request[] = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    (void)!write(fd, request, sizeof request - 1);
    return fd;
}

struct Latency {
    // All in microseconds; `first` is connect plus login.
    double first = 0, p50 = 0, p99 = 0, max = 0;
};

// Times the desk's creation (connect and login), then `calls` COUNT queries. p50 is the element at
// size/2 and p99 the one at size*99/100 of the sorted times: with 300 calls, indices 150 and 297.
// `calls` must be at least 1.
Latency measureDesk(int port, int calls) {
    auto start = std::chrono::steady_clock::now();
    Desk desk(port); // connects and logs in
    double first =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> us;
    for (int i = 0; i < calls; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        desk.call("GetValue", "SELECT COUNT(*) FROM Client");
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(us.begin(), us.end());
    return {first, us[us.size() / 2], us[us.size() * 99 / 100], us.back()};
}

// R3: one active desk, alone and beside (workers + 20) idle connections. The
// desk connects after the idle ones, as a desk that starts work while others
// sit does.
void idleHeadroom(const char *label, std::size_t threads, std::size_t maxThreads) {
    // A fresh server each time, so its pool starts at the base size; the alone run comes first,
    // then threads + 20 idle connections (28 for 8 threads, more than a fixed pool of 8 can hold),
    // then the crowded run.
    Server server(g_path, threads, maxThreads);
    const int calls = 300;
    Latency alone = measureDesk(server.port, calls);
    std::vector<int> idle;
    for (std::size_t i = 0; i < threads + 20; ++i)
        idle.push_back(openIdleConnection(server.port));
    Latency crowded = measureDesk(server.port, calls);
    for (int fd : idle)
        if (fd >= 0)
            close(fd);
    // A ratio above 1 means the crowded desk was slower than the desk alone.
    std::printf(
        "%s\n  alone:          connect+login %9.0f us, p50 %6.0f us, p99 %6.0f us, max %6.0f us\n"
        "  with %3zu idle:  connect+login %9.0f us, p50 %6.0f us, p99 %6.0f us, max %6.0f us\n"
        "  ratios crowded/alone: connect+login %.2f, p99 %.2f\n",
        label, alone.first, alone.p50, alone.p99, alone.max, threads + 20, crowded.first,
        crowded.p50, crowded.p99, crowded.max, crowded.first / alone.first,
        crowded.p99 / alone.p99);
}

// Many active desks at once, alone and beside many idle connections: the
// idle ones must not take the workers the active ones need.
void crowdOfDesks(std::size_t active, std::size_t idleCount) {
    // Base pool of 64 threads and a ceiling of 4096. runDesks logs the desks in one after another,
    // then gives each its own thread of 40 timed GetSql calls of 20 rows. Each thread writes only
    // its own perDesk vector, and the pooled percentiles come from active*40 samples: 2000 for 50
    // desks, with p99 at index 1980.
    Server server(g_path, 64, 4096);
    auto runDesks = [&] {
        std::vector<Desk> desks;
        desks.reserve(active);
        for (std::size_t i = 0; i < active; ++i)
            desks.emplace_back(server.port);
        std::vector<std::vector<double>> perDesk(active);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < active; ++i)
            threads.emplace_back([&, i] {
                for (int k = 0; k < 40; ++k) {
                    auto t0 = std::chrono::steady_clock::now();
                    desks[i].call("GetSql", query(20));
                    perDesk[i].push_back(std::chrono::duration<double, std::micro>(
                                             std::chrono::steady_clock::now() - t0)
                                             .count());
                }
            });
        for (auto &t : threads)
            t.join();
        std::vector<double> all;
        for (auto &v : perDesk)
            all.insert(all.end(), v.begin(), v.end());
        std::sort(all.begin(), all.end());
        return std::pair{all[all.size() / 2], all[all.size() * 99 / 100]};
    };
    auto alone = runDesks();
    // The idle desks arrive in a burst, as after a restart: every one must
    // be answered promptly (a short listen queue drops SYNs, each retry
    // waiting seconds).
    auto burstStart = std::chrono::steady_clock::now();
    std::vector<int> idle;
    for (std::size_t i = 0; i < idleCount; ++i)
        idle.push_back(openIdleConnection(server.port));
    // read blocks until each connection's answer arrives, so the burst time runs up to the last
    // answer received.
    for (int fd : idle) {
        char buf[512];
        if (fd >= 0)
            (void)!read(fd, buf, sizeof buf);
    }
    double burstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - burstStart)
            .count();
    std::printf("%zu connections opened in a burst, all answered after %.1f ms\n", idleCount,
                burstMs);
    // Same desks and calls again, now with the idle connections still open.
    auto crowded = runDesks();
    for (int fd : idle)
        if (fd >= 0)
            close(fd);
    std::printf("%zu active desks (GetSql of 20 rows, 40 calls each), elastic pool of 64 base\n"
                "  alone:          p50 %7.0f us, p99 %7.0f us\n"
                "  with %3zu idle:  p50 %7.0f us, p99 %7.0f us\n"
                "  ratio crowded/alone p99 %.2f\n",
                active, alone.first, alone.second, idleCount, crowded.first, crowded.second,
                crowded.second / alone.second);
}

} // namespace

// Runs the Google benchmarks on one shared server, prints the GetSql/Floor ratios, then, unless
// --no-idle was given, runs the idle-connection comparisons on servers of their own.
int main(int argc, char **argv) {
    // --no-idle: the benchmarks only, without the idle-connection runs.
    bool idleRuns = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-idle") {
            idleRuns = false;
            // Removes --no-idle from argv before benchmark::Initialize reads the arguments.
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            break;
        }
    g_path = dbPath();
    // The data must exist before the server opens the file.
    createData(g_path);
    // Base 8 and ceiling 1024 for the benchmarks; this server lives until main returns.
    Server server(g_path, 8, 1024);
    g_server = &server;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nratios against the in-process floor (same run):\n");
    for (const char *arg : {"1", "1000"}) {
        std::string a = std::string("BM_GetSql/") + arg, b = std::string("BM_Floor/") + arg;
        // A pair missing from the run, e.g. left out by --benchmark_filter, gets no ratio line.
        if (reporter.times.count(a) && reporter.times.count(b))
            std::printf("  GetSql %-5s rows: %.2fx the floor\n", arg,
                        reporter.times[a] / reporter.times[b]);
    }
    g_server = nullptr;

    if (!idleRuns) {
        benchmark::Shutdown();
        return 0;
    }
    std::printf("\nidle keep-alive connections beside one active desk:\n");
    // Both pools start at 8 threads; only the ceiling differs, 1024 against 8.
    idleHeadroom("elastic pool (8 base, 1024 max)", 8, 1024);
    idleHeadroom("fixed pool of 8 (library model)", 8, 8);
    // 50 active desks beside 300 idle connections.
    crowdOfDesks(50, 300);
    benchmark::Shutdown();
    return 0;
}
