// bench_stack: what a desk waits for, end to end, against what the database
// alone needs for the same answer.
//
//   1 row, 1,000 rows x 26 columns, and the group list of a user with a
//   search role (visibility limit + DATEDIFF + ORDER BY, up to 1,000 rows):
//     stack    DoGetSql: channel -> HTTP -> service -> translator -> SQLite ->
//              packet -> TClientDataSet
//     service  Service::handle in-process (translate, run, encode), no HTTP
//     load     TClientDataSet::LoadFromPacket of the same answer
//     floor    the translated statement on its own SQLite connection, prepared
//              once, every cell copied into vectors
//   and the cost of a translation cache hit against a whole 1-row request, and
//   what the server's access rules cost a 1-row request: Service::handle
//   with the rules against the same service without them, for the
//   administrator and for a salesperson (whose statements carry his row scope).
//
// Every pair is measured interleaved, round after round, and reported as the
// median of the rounds. Pin the process (taskset -c 0) to measure CPU cost;
// unpinned, the server's and the client's threads meet on both vCPUs.
//
//   bench_stack [--rounds N]

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "../InProcessStack.h"
#include "app/translators.h"
#include "tsql.h"

namespace {

using Clock = std::chrono::steady_clock;

int fail(const std::string &message) {
    std::fprintf(stderr, "bench_stack: %s\n", message.c_str());
    return 1;
}

// Mean microseconds per call of `body` over `n` calls.
double timeUs(int n, const std::function<void()> &body) {
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        body();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The translated statement on a connection of its own, stepped to the end
// with every cell copied out: what any server must do at least.
class Floor {
public:
    using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

    Floor(const std::string &path, const qm::Statement &statement) {
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        if (auto hook = qm::app::sqliteOpenHook())
            hook(m_db);
        if (sqlite3_prepare_v3(m_db, statement.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                               &m_stmt, nullptr) != SQLITE_OK) {
            m_error = sqlite3_errmsg(m_db);
            return;
        }
        for (std::size_t i = 0; i < statement.params.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const auto &p = statement.params[i];
            if (auto *n = std::get_if<std::int64_t>(&p))
                sqlite3_bind_int64(m_stmt, at, *n);
            else if (auto *d = std::get_if<double>(&p))
                sqlite3_bind_double(m_stmt, at, *d);
            else if (auto *s = std::get_if<std::string>(&p))
                sqlite3_bind_text(m_stmt, at, s->c_str(), int(s->size()), SQLITE_TRANSIENT);
            else if (auto *b = std::get_if<bool>(&p))
                sqlite3_bind_int(m_stmt, at, *b ? 1 : 0);
        }
    }
    ~Floor() {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    const std::string &error() const { return m_error; }

    std::size_t run() {
        m_rows.clear();
        const int n = sqlite3_column_count(m_stmt);
        while (sqlite3_step(m_stmt) == SQLITE_ROW) {
            std::vector<Cell> row(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(m_stmt, i)) {
                case SQLITE_INTEGER: row[i] = sqlite3_column_int64(m_stmt, i); break;
                case SQLITE_FLOAT: row[i] = sqlite3_column_double(m_stmt, i); break;
                case SQLITE_NULL: break;
                default:
                    row[i] = std::string(
                        reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                        static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)));
                }
            }
            m_rows.push_back(std::move(row));
        }
        sqlite3_reset(m_stmt);
        return m_rows.size();
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::string m_error;
    std::vector<std::vector<Cell>> m_rows;
};

struct Case {
    const char *name;
    std::string sql;
    double target; // stack / floor
    int calls;     // per round
};

struct Figures {
    std::vector<double> stack, service, load, floor;
};

} // namespace

int main(int argc, char **argv) {
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        // ./crm bench hands every bench_* Google Benchmark flags: not ours.
    }
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail("no temporary folder");

    // The demo database, as qmserver init + demo make it, served in this process.
    InProcessStack stack;
    if (const std::string error = stack.start(dir.path(), true, 8, "bench-stack"); !error.empty())
        return fail(error);
    const std::string &path = stack.dbPath;
    qm::Service &service = *stack.service;

    // A translator of its own, over the same catalogue, for the floors and
    // the cache figure.
    const std::vector<qm::TableInfo> catalogue = stack.catalogue();
    auto translator = qm::makeTsqlTranslator(catalogue, qm::Dialect::SQLite);

    // A sales user whose search role widens the list (the visibility limit).
    const std::string listSql =
        "SELECT TOP 1000 * FROM vClient WHERE 1=1 AND (UUID=5 OR UUID IN(SELECT UUID FROM "
        "xSRoleD WHERE SRoleID=1)) AND DATEDIFF(DAY,LDATE,GetDate())>30 Order By ID DESC";
    std::vector<Case> cases = {
        {"1 row", "SELECT * FROM vClient WHERE ID=1500", 0, 300},
        {"1,000 rows", "SELECT TOP 1000 * FROM vClient Order By ID DESC", 3.0, 15},
        {"group list", listSql, 2.0, 15},
    };

    std::vector<std::unique_ptr<Floor>> floors;
    std::vector<std::size_t> expectedRows;
    for (const auto &c : cases) {
        auto batch = translator->translate(c.sql);
        if (!batch || batch->items.size() != 1)
            return fail(std::string(c.name) + ": " + (batch ? "not one statement"
                                                             : batch.error().message));
        floors.push_back(std::make_unique<Floor>(path, std::get<qm::Statement>(batch->items[0])));
        if (!floors.back()->error().empty())
            return fail(std::string(c.name) + ": " + floors.back()->error());
        expectedRows.push_back(floors.back()->run());
    }

    // The answers of the service, straight from handle(), for the load stage.
    auto request = [&](const std::string &sql) {
        wire::Request r;
        r.library = "QmServer";
        r.service = "DService1";
        r.operation = wire::Operation::GetSql;
        r.sql = sql;
        r.port = 1;
        r.session = DM->HTTPChannel.Session();
        return r;
    };

    // The same database behind a service without the access rules, and a
    // salesperson's session (the demo's liuyang) valid on both.
    qm::ServiceOptions openOptions;
    openOptions.sessionSecret = "bench-stack";
    openOptions.enforceRights = false;
    qm::Service open(openOptions);
    open.addPort(1, stack.database, qm::app::translatorFactory());
    wire::Request salesLogin = request("");
    salesLogin.operation = wire::Operation::GetProc;
    salesLogin.procName = "PP_Login";
    salesLogin.param = {std::string("liuyang"), std::string("807219")};
    const std::string salesSession = service.handle(salesLogin).session;
    if (salesSession.empty())
        return fail("the demo salesperson liuyang cannot log in");
    struct GuardFigures {
        const char *who;
        std::string session;
        std::vector<double> guarded, open;
    };
    std::vector<GuardFigures> guard = {{"administrator", DM->HTTPChannel.Session(), {}, {}},
                                       {"salesperson", salesSession, {}, {}}};
    const std::string guardSql = "SELECT * FROM vClient WHERE ID=1500";

    std::vector<Figures> figures(cases.size());
    std::vector<double> cacheHit, smallRequest;
    int cacheRound = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case &c = cases[k];
            Figures &f = figures[k];
            const QString qsql = QString::fromStdString(c.sql);
            TClientDataSet cds;
            std::size_t got = 0;
            f.stack.push_back(timeUs(c.calls, [&] {
                DoGetSql(qsql, &cds);
                got = static_cast<std::size_t>(cds.RecordCount());
            }));
            if (got != expectedRows[k])
                return fail(std::string(c.name) + ": the stack answered " + std::to_string(got) +
                            " rows, the floor " + std::to_string(expectedRows[k]));
            const wire::Request r = request(c.sql);
            wire::Bytes packet;
            f.service.push_back(timeUs(c.calls, [&] {
                auto response = service.handle(r);
                packet = std::move(response.packet);
            }));
            f.load.push_back(timeUs(c.calls, [&] { (void)cds.LoadFromPacket(packet); }));
            f.floor.push_back(timeUs(c.calls, [&] { floors[k]->run(); }));
        }
        // The same shape with another literal each call: always a hit after
        // the first, never the very same text.
        cacheHit.push_back(timeUs(300, [&] {
            (void)translator->translate("SELECT * FROM vClient WHERE ID=" +
                                        std::to_string(1000 + cacheRound++ % 1000));
        }));
        smallRequest.push_back(figures[0].stack.back());
        for (auto &g : guard) {
            wire::Request r = request(guardSql);
            r.session = g.session;
            g.guarded.push_back(timeUs(300, [&] { (void)service.handle(r); }));
            g.open.push_back(timeUs(300, [&] { (void)open.handle(r); }));
        }
    }

    std::printf("bench_stack: demo database (%zu catalogue objects), SQLite %s, "
                "median of %d interleaved rounds\n\n",
                catalogue.size(), sqlite3_libversion(), rounds);
    std::printf("%-12s %6s %10s %10s %10s %10s %11s %8s\n", "query", "rows", "stack us",
                "service us", "load us", "floor us", "stack/floor", "target");
    bool met = true;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Figures &f = figures[k];
        const double stack = median(f.stack), fl = median(f.floor);
        const double ratio = stack / fl;
        char target[16] = "-";
        if (cases[k].target > 0) {
            std::snprintf(target, sizeof target, "< %.0fx", cases[k].target);
            met = met && ratio < cases[k].target;
        }
        std::printf("%-12s %6zu %10.1f %10.1f %10.1f %10.1f %10.2fx %8s\n", cases[k].name,
                    expectedRows[k], stack, median(f.service), median(f.load), fl, ratio, target);
    }
    const double hit = median(cacheHit), small = median(smallRequest);
    std::printf("\ntranslation cache hit %.2f us = %.1f%% of a whole 1-row request (%.1f us); "
                "target < 5%%\n",
                hit, 100.0 * hit / small, small);
    met = met && hit / small < 0.05;
    for (const auto &g : guard) {
        const double with = median(g.guarded), without = median(g.open);
        const double cost = (with - without) / small;
        std::printf("access rules, 1-row request of %s: %.1f us with, %.1f us without = %+.1f%% of "
                    "a whole 1-row request; target < 5%%\n",
                    g.who, with, without, 100.0 * cost);
        met = met && cost < 0.05;
    }
    std::printf("%s\n", met ? "all targets met" : "some target missed");

    return 0;
}
