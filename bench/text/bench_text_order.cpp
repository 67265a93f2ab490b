// bench_text_order: what SQL Server's Chinese text order costs. 1,000 client names (company
// names of the demo's kind, a tenth of them Latin) are listed with
//   SELECT ClientName FROM Client Order By ClientName
// through the whole server (channel, HTTP, service, translator, engine, packet, decode), once
// in the Chinese order and once with the translator's option that leaves the engine's
// code-point order, on SQLite and on PostgreSQL. After the runs it prints Chinese / code point
// per engine (the median of the repetitions).
//
//   bench_text_order [--backend both|sqlite|postgresql] [Google Benchmark flags]

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include "app/database_url.h"
#include "app/translators.h"
#include "child_process.h"
#include "loopback_server.h"
#include "packet_table.h"
#include "schema/demo_source.h"
#include "schema/schema.h"
#include "schema/sql_text.h"

namespace {

namespace fs = std::filesystem;
using qm::conformance::LoopbackServer;

constexpr int kNames = 1000;
const std::string kQuery = "SELECT ClientName FROM Client Order By ClientName";

// The names, distinct, in the order they are stored.
std::vector<std::string> names() {
    using namespace qm::schema::demo_source;
    static const char *const latin[] = {"Acme", "Bright", "Delta", "Evergreen", "Nova", "Summit"};
    Rng rng(18);
    std::set<std::string> seen;
    std::vector<std::string> out;
    while (out.size() < kNames) {
        std::string name;
        if (rng.chance(10))
            name = std::string(latin[rng.between(0, 5)]) + " Trading " + rng.digits(3);
        else
            name = std::string(rng.pick(cities()).city) + std::string(rng.pick(brandWords())) +
                   std::string(rng.pick(industries()).word) + "有限公司";
        if (seen.insert(name).second)
            out.push_back(std::move(name));
    }
    return out;
}

// A database made as `qmserver init` makes it, holding the names; an error text or empty.
std::string fill(const std::shared_ptr<qm::Database> &db) {
    auto lease = db->acquire();
    if (!lease)
        return lease.error().message;
    qm::Connection &c = **lease;
    if (auto r = qm::schema::init(c, {}); !r)
        return "init: " + r.error().message;
    auto r = qm::schema::inTransaction(c, [&]() -> qm::Result<void> {
        for (const auto &name : names()) {
            auto done = c.execute(qm::schema::statement(c.dialect(),
                                                        "INSERT INTO Client (UUID, ClientName) VALUES (1, ?1)",
                                                        {name}),
                                  nullptr);
            if (!done)
                return done.error();
        }
        return {};
    });
    return r ? std::string() : r.error().message;
}

struct Engine {
    std::string name;
    std::shared_ptr<qm::Database> db;
    std::map<std::string, std::unique_ptr<LoopbackServer>> servers; // by order: chinese, codepoint
};

void sortNames(benchmark::State &state, LoopbackServer *server) {
    wire::Request r;
    r.operation = wire::Operation::GetSql;
    r.sql = kQuery;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto answer = server->call(r);
        if (!answer || answer->sErr != "OK") {
            state.SkipWithError(answer ? answer->sErr.c_str() : answer.error().message.c_str());
            return;
        }
        rows = qm::testing::readPacket(answer->packet).rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Opens the database at `url`, fills it and starts one server per order; an error text or empty.
std::string prepare(Engine &e, const std::string &url) {
    auto opened = qm::app::openDatabaseUrl(url, 2, qm::app::sqliteOpenHook());
    if (!opened)
        return opened.error().message;
    e.db = opened->database;
    if (auto error = fill(e.db); !error.empty())
        return error;
    for (bool chinese : {true, false}) {
        qm::TsqlOptions options;
        options.output.chineseOrder = chinese;
        auto server = LoopbackServer::start(e.db, {}, {}, qm::app::translatorFactory(options));
        if (!server)
            return server.error().message;
        auto rows = (*server)->login("admin", "807219");
        if (!rows || *rows != 1)
            return "login failed";
        const std::string order = chinese ? "chinese" : "codepoint";
        benchmark::RegisterBenchmark(("BM_SortNames/" + e.name + "/" + order).c_str(), sortNames,
                                     server->get())
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        e.servers[order] = std::move(*server);
    }
    return {};
}

} // namespace

int main(int argc, char **argv) {
    bool sqlite = true, postgres = true;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--backend" && i + 1 < argc) {
            std::string b = argv[++i];
            sqlite = b == "both" || b == "sqlite";
            postgres = b == "both" || b == "postgresql";
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    const std::string dir = std::string(QM_BENCH_TMP) + "/text-order-" + std::to_string(getpid());
    fs::create_directories(dir);
    std::vector<std::unique_ptr<Engine>> engines;
    std::unique_ptr<bench::PgCluster> cluster;
    if (sqlite) {
        auto e = std::make_unique<Engine>();
        e->name = "sqlite";
        if (auto error = prepare(*e, "sqlite:" + dir + "/names.sqlite"); !error.empty())
            std::fprintf(stderr, "sqlite: %s\n", error.c_str());
        engines.push_back(std::move(e));
    }
    if (postgres) {
        cluster = std::make_unique<bench::PgCluster>(QM_PGCLUSTER_SCRIPT, dir + "/pgcluster");
        if (cluster->url().empty()) {
            std::fprintf(stderr, "postgresql: no cluster: %s\n", cluster->failure().c_str());
        } else {
            auto e = std::make_unique<Engine>();
            e->name = "postgresql";
            if (auto error = prepare(*e, cluster->url()); !error.empty())
                std::fprintf(stderr, "postgresql: %s\n", error.c_str());
            engines.push_back(std::move(e));
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d names sorted through the server (median of 5, ms):\n", kNames);
    std::printf("%-12s %12s %12s %18s\n", "engine", "chinese", "code point", "chinese/code pt");
    for (const auto &e : engines) {
        const double chinese = reporter.time("BM_SortNames/" + e->name + "/chinese");
        const double plain = reporter.time("BM_SortNames/" + e->name + "/codepoint");
        if (chinese <= 0 || plain <= 0)
            continue;
        std::printf("%-12s %12.2f %12.2f %18.2f\n", e->name.c_str(), chinese, plain, chinese / plain);
    }
    engines.clear(); // servers and connections go before the cluster
    cluster.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
    benchmark::Shutdown();
    return 0;
}
