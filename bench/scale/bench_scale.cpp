// bench_scale: how the screens' statements grow with the data. For each size, a demo database
// is made by the real program (qmserver init, qmserver demo --clients N; the time of the demo is
// shown), then every statement below runs through the whole server in this process (channel,
// HTTP, service, translator, engine) as the client composes it: the query tree's nodes, the
// seven result tabs under each kind of visibility limit, the contact and name searches and both
// procedures. Each is run once to warm up, then timed `--repeat` times; the median is shown,
// with the growth per tenfold data between the last two sizes, and the statements that take
// over 100 ms on the largest database are listed.
//
//   bench_scale [--sizes 3000,100000] [--backend both|sqlite|postgresql] [--repeat 5]
//               [--server PATH] [--db URL]
//
// --db runs the statements on an existing demo database instead; no demo is made, and the last
// of --sizes only labels the column.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/database_url.h"
#include "app/translators.h"
#include "child_process.h"
#include "common/text_codec.h"
#include "loopback_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qm::conformance::LoopbackServer;

// Parsed command-line settings; parse keeps sizes sorted ascending, so the last entry is always
// the largest size and is the one report judges and --db labels.
struct Options {
    std::vector<int> sizes = {3000, 100000};
    bool sqlite = true;
    bool postgres = true;
    int repeat = 5;
    std::string server = QM_QMSERVER;
    // A non-empty value also decides the engine: main treats a URL starting with "postgres" as
    // PostgreSQL and any other as SQLite.
    std::string db; // an existing database: only its statements are timed
};

// One statement as a screen sends it, under the session of `login`.
struct Case {
    // Key of the times map and row label of the table, so labels must be unique; a repeated label
    // would overwrite the earlier case's time.
    std::string label;
    // Runner logs in as this user before the case, unless the session already belongs to it.
    std::string login;
    // cases uses GetSql for row lists and GetValue for the single-number counts.
    wire::Operation operation = wire::Operation::GetSql;
    std::string sql;
};

// Local calendar date `daysAgo` days before now as YYYY-MM-DD, found by subtracting whole days of
// seconds from the current time; dateText(0) is today and dateText(30) the date thirty days
// earlier, and the ten characters plus terminator fit the 16-byte buffer.
std::string dateText(int daysAgo) {
    std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// What the statements need to know of the demo data.
struct Facts {
    // Every field is a decimal ID as text, read by Runner::value, which gives "0" when the lookup
    // finds nothing or fails.
    std::string headId, headOrg; // zhangwei, head of 销售一部: sees his department
    std::string sellerId;        // liuyang: sees his own clients and those shared with him
    std::string allSales;        // the search role 全体销售
    std::string nobodyId;        // xinren, a new salesperson: owns no client and is shared none
};

// One visibility limit: `kind` prefixes the case labels, `login` is the session the statements run
// under, `sql` is appended after "WHERE 1=1", and `uid` is the user ID for the "my clients" and
// favourites statements.
struct Limit {
    std::string kind, login, sql, uid;
};

// Five limits in a fixed order: all, department, own, search role, nothing. The `own` lambda
// builds one clause shape: the client's owner is the user, or the owner is listed in xSRoleD under
// `role`, or the client is shared with the user. With sellerId "7", own("0") gives " AND (UUID=7
// OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=0) OR ID IN(SELECT CID FROM ClientShare WHERE
// UUID=7))".
std::vector<Limit> limits(const Facts &f) {
    auto own = [&](const std::string &role, const std::string &user = {}) {
        // An empty `user` means the seller; the "nothing" limit passes the newcomer's ID so it
        // gets the same clause shape as the seller.
        const std::string &id = user.empty() ? f.sellerId : user;
        return " AND (UUID=" + id + " OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=" + role +
               ") OR ID IN(SELECT CID FROM ClientShare WHERE UUID=" + id + "))";
    };
    // The "all" limit adds no clause and uses uid "1", the same ID the tree's "my clients" node
    // filters on for the administrator.
    return {
        {"all", "admin", "", "1"},
        {"department", "zhangwei",
         " AND (OrgID=" + f.headOrg + " OR ID IN(SELECT CID FROM ClientShare WHERE UUID=" + f.headId + "))",
         f.headId},
        {"own", "liuyang", own("0"), f.sellerId},
        {"search role", "liuyang", own(f.allSales), f.sellerId},
        {"nothing", "xinren", own("0", f.nobodyId), f.nobodyId},
    };
}

// The contact search of the group tab (ContactSearchSql of the client).
std::string contactSearch(const std::string &t) {
    // The term is wrapped as a quoted LIKE pattern, so "1380" becomes '%1380%'; it is pasted as it
    // stands, so a term must hold no single quote.
    const std::string p = "'%" + t + "%'";
    return " AND ID IN (SELECT ID FROM vClientLink WHERE  ClientName LIKE " + p + " OR Phone LIKE " + p +
           " OR HomeTel LIKE " + p + " OR ClientName LIKE " + p + " OR QQ LIKE " + p + " OR SNAME LIKE " + p +
           " OR Nick LIKE " + p + " OR TEL LIKE " + p + " OR FLD11 LIKE " + p + ")";
}

// Builds 101 cases in a fixed order: 19 tree nodes with a list and a total each (38), 11
// statements for each of the 5 limits (55), 3 contact searches, 1 name search, and 2 procedures
// over 2 date ranges (4). The labels depend only on constant text and limit kinds, never on the
// Facts values, so runEngine can call this with placeholder Facts to get the row order.
std::vector<Case> cases(const Facts &f) {
    std::vector<Case> out;
    // Adds a case that returns rows.
    auto list = [&](std::string label, std::string login, std::string sql) {
        out.push_back({std::move(label), std::move(login), wire::Operation::GetSql, std::move(sql)});
    };
    // Adds a case that returns one scalar, used for the COUNT statements.
    auto value = [&](std::string label, std::string login, std::string sql) {
        out.push_back({std::move(label), std::move(login), wire::Operation::GetValue, std::move(sql)});
    };
    // Computed once, so every statement of one call shares the same "today".
    const std::string today = dateText(0);
    // The tree's nodes, as the administrator clicks them: the list and its total.
    const std::vector<std::pair<std::string, std::string>> nodes = {
        {"my clients", " AND UUID=1"},
        {"all clients", ""},
        {"department", " AND  OrgID=" + f.headOrg},
        {"level", " AND   sLevel='正式客户'"},
        {"type", " AND   sType='企业客户'"},
        {"way of enquiry", " AND   consultType='电话咨询'"},
        {"trade", " AND Trade='信息技术'"},
        {"province", " AND   Province='广东'"},
        {"city", " AND   City='深圳'"},
        {"contacted today", " AND  DATEDIFF(DAY,LDATE,GetDate())=0"},
        {"contacted this week", " AND DATEDIFF(WEEK,LDATE,GetDate())=0"},
        {"contacted this month", " AND DATEDIFF(MONTH,LDATE,GetDate())=0"},
        {"to contact today", " AND  DATEDIFF(DAY,GetDate(),NextDATE)=0"},
        {"to contact this week", " AND DATEDIFF(WEEK,GetDate(),NextDATE)=0"},
        {"to contact this month", " AND DATEDIFF(MONTH,GetDate(),NextDATE)=0"},
        {"registered today", " AND  DATEDIFF(DAY,INDATE,GetDate())=0"},
        {"registered this week", " AND DATEDIFF(WEEK,INDATE,GetDate())=0"},
        {"registered this month", " AND DATEDIFF(MONTH,INDATE,GetDate())=0"},
        {"saved query 待收款", " AND sLevel LIKE '%待收款%'"},
    };
    for (const auto &[name, sql] : nodes) {
        // The "all clients" node adds nothing, giving "SELECT TOP 1000 * FROM vClient WHERE 1=1
        // Order By ID DESC", the administrator's newest 1,000 clients.
        list("tree " + name, "admin", "SELECT TOP 1000 * FROM vClient WHERE 1=1 " + sql + " Order By ID DESC");
        // The node's total uses the same filter without TOP or ORDER BY, so it counts every
        // matching client, not just the 1,000 listed.
        value("tree " + name + " total", "admin", "SELECT COUNT(*) FROM vClient WHERE 1=1 " + sql);
    }
    // Searches ClientLink for "1380" in five phone-like columns; it is appended after each limit's
    // clause in the tab 2 statements.
    const std::string phone = " AND ID IN (SELECT CID FROM ClientLink WHERE  Tel LIKE '%1380%' OR Fax LIKE "
                              "'%1380%' OR Phone LIKE '%1380%' OR HomeTel LIKE '%1380%' OR QQ LIKE '%1380%')";
    for (const auto &l : limits(f)) {
        const std::string k = l.kind + ": ";
        // Labels carry the limit kind as a prefix, e.g. "own: tab 1 group list".
        list(k + "tab 1 group list", l.login, "SELECT TOP 1000 * FROM vClient WHERE 1=1 " + l.sql + " Order By ID DESC");
        value(k + "tab 1 total", l.login, "SELECT COUNT(*) FROM vClient WHERE 1=1 " + l.sql);
        // Adds the user's own clients as a further filter on top of the limit clause.
        list(k + "tab 1 my clients", l.login,
             "SELECT TOP 1000 * FROM vClient WHERE 1=1 " + l.sql + " AND UUID=" + l.uid + " Order By ID DESC");
        list(k + "tab 1 contact search 1380", l.login,
             "SELECT TOP 1000 * FROM vClient WHERE 1=1 " + l.sql + contactSearch("1380") + " Order By ID DESC");
        list(k + "tab 2 phone search", l.login,
             "SELECT TOP 1000 * FROM vClientLink WHERE 1=1 " + l.sql + phone + " Order By ID DESC");
        // Counts matching contact rows, whereas the next statement counts distinct clients among
        // them; one client with three matching contacts adds 3 here and 1 there.
        value(k + "tab 2 contacts total", l.login, "SELECT COUNT(*) FROM vClientLink WHERE 1=1 " + l.sql + phone);
        value(k + "tab 2 clients total", l.login,
              "SELECT COUNT(DISTINCT ID) FROM vClientLink WHERE 1=1 " + l.sql + phone);
        // The window runs from thirty days ago to the start of tomorrow, so follow-ups timed later
        // today still fall inside it.
        list(k + "tab 3 follow-ups of 30 days", l.login,
             "SELECT TOP 1000 * FROM vClientRec WHERE 1=1 " + l.sql + " AND sTime >= '" + dateText(30) +
                 "' AND sTime<=DateADD(Day,1,'" + today + "') Order By sTime DESC");
        // Unlike the follow-ups, the upper bound is today itself with no day added.
        list(k + "tab 4 sales of the year", l.login,
             "SELECT  TOP 1000 * FROM vClientSale WHERE 1=1 " + l.sql + " AND sDate >= '" + dateText(365) +
                 "' AND sDate<='" + today + "' Order By sDate DESC");
        list(k + "tab 5 shares", l.login, "SELECT TOP 1000 * FROM vClientShare WHERE 1=1 " + l.sql + " Order By ID DESC");
        // Starts from the SUID filter instead of "1=1"; every limit clause begins with " AND", so
        // it still joins on, and for "all" only the SUID filter remains.
        list(k + "tab 6 favourites", l.login,
             "SELECT TOP 1000 * FROM vClientFav WHERE SUID=" + l.uid + l.sql + " Order By ID DESC");
    }
    // Run as the administrator with no limit clause, one per search term.
    for (const char *t : {"宏达科技", "zs", "科技"})
        list(std::string("all: contact search ") + t, "admin",
             "SELECT TOP 1000 * FROM vClient WHERE 1=1 " + contactSearch(t) + " Order By ID DESC");
    list("all: tab 2 name search 宏达科技", "admin",
         "SELECT TOP 1000 * FROM vClientLink WHERE 1=1  AND ClientName LIKE '%宏达科技%' Order By ID DESC");
    // Each procedure is called by name with two quoted dates. For "this month", the first eight
    // characters of today (year, month and both dashes) plus "01" give the first day of the
    // current month.
    for (const char *proc : {"GetOrgTj", "GetUserTj"}) {
        list(std::string("tab 7 ") + proc + " all dates", "admin",
             std::string(proc) + " '2000-01-01','" + today + "'");
        list(std::string("tab 7 ") + proc + " this month", "admin",
             std::string(proc) + " '" + today.substr(0, 8) + "01','" + today + "'");
    }
    return out;
}

// `text` padded to `width` columns of a terminal: a CJK character takes two.
std::string padded(const std::string &text, std::size_t width) {
    // Counts terminal columns by walking UTF-8 lead bytes: a 3-byte character counts two columns,
    // any other length one. "tree 宏达科技" is 17 bytes and 13 columns, so padding to 52 adds 39
    // spaces; text already at or past the width is returned unpadded.
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = qm::utf8CharBytes(c);
        columns += n == 3 ? 2 : 1;
        i += n;
    }
    return text + std::string(width > columns ? width - columns : 0, ' ');
}

// Takes its own copy and sorts it. For an even count it picks the upper of the two middle values
// ({1,2,3,4} gives 3), and with the default five samples it picks index 2; empty input gives 0.
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Times of each case (ms, by label) on one database.
class Runner {
public:
    // The database is shared with the loopback server that run starts; no server exists until run.
    Runner(std::shared_ptr<qm::Database> db, int repeat) : m_db(std::move(db)), m_repeat(repeat) {}

    // Starts a loopback server on the database, logs in as the administrator to read the Facts,
    // adds the newcomer when absent, then times every case. It returns the first error text, or
    // empty after filling `times` by label.
    std::string run(std::map<std::string, double> &times) {
        auto server = LoopbackServer::start(m_db);
        if (!server)
            return server.error().message;
        m_server = std::move(*server);
        // The Facts lookups and the insert below run in the administrator's session.
        if (auto e = logIn("admin"); !e.empty())
            return e;
        Facts f;
        f.headId = value("SELECT ID FROM UserInfo WHERE ULOGIN='zhangwei'");
        f.headOrg = value("SELECT OrgID FROM UserInfo WHERE ULOGIN='zhangwei'");
        f.sellerId = value("SELECT ID FROM UserInfo WHERE ULOGIN='liuyang'");
        f.allSales = value("SELECT ID FROM xSRole WHERE SRoleName='全体销售'");
        f.nobodyId = value("SELECT ID FROM UserInfo WHERE ULOGIN='xinren'");
        // "0" from value means no such user (or a failed lookup). The newcomer is inserted once,
        // in the head's department with the seller's role and all search flags off, and it stays
        // in the database, so a later run on the same database skips this.
        if (f.nobodyId == "0") { // a salesperson of 销售一部 who has just joined
            if (auto e = call(wire::Operation::ExecSql,
                              "INSERT INTO UserInfo(ULOGIN,UNAME,Pwd,Sex,sLevel,Born,InDate,TEL,Phone,OutDate,sMemo,"
                              "IsAdmin,IsSearchAll,IsSearchOrg,IsUse,OrgID,RoleID,SRoleID) values('xinren','新人',"
                              "hashbytes('md5','807219'),'男','',null,null,'','',null,'','0','0','0','1','" +
                                  f.headOrg + "','" + value("SELECT RoleID FROM UserInfo WHERE ULOGIN='liuyang'") +
                                  "','0')");
                !e.empty())
                return "adding the new salesperson: " + e;
            // Read again to get the ID the database assigned on insert.
            f.nobodyId = value("SELECT ID FROM UserInfo WHERE ULOGIN='xinren'");
        }
        // Cases with the same login come one after another, so logIn only goes to the server when
        // the login changes; for example, the 38 administrator tree cases are followed by the
        // "all" limit with no new login.
        for (const auto &c : cases(f)) {
            if (auto e = logIn(c.login); !e.empty())
                return e;
            std::vector<double> ms;
            // Runs repeat + 1 times and drops the first; with --repeat 5 the statement is sent six
            // times and five times are kept.
            for (int i = 0; i <= m_repeat; ++i) {
                const auto t0 = Clock::now();
                auto answer = call(c.operation, c.sql);
                const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                // Any failed call, warm-up or timed, ends the whole run with the case's label in
                // the error.
                if (!answer.empty())
                    return c.label + ": " + answer;
                // Drops the first run, which prepares the statement and warms the cache.
                if (i > 0) // the first run prepares and warms the cache
                    ms.push_back(elapsed);
            }
            times[c.label] = medianOf(ms);
        }
        return {};
    }

private:
    // m_login remembers the user of the current session; a login counts as successful only when
    // the server answers exactly one row, and a failure leaves m_login unchanged.
    std::string logIn(const std::string &login) {
        if (login == m_login)
            return {};
        auto rows = m_server->login(login, "807219");
        if (!rows || *rows != 1)
            return "login of " + login + " failed";
        m_login = login;
        return {};
    }

    // An error text, empty on success.
    std::string call(wire::Operation operation, const std::string &sql) {
        wire::Request r;
        r.operation = operation;
        r.sql = sql;
        auto answer = m_server->call(r);
        if (!answer)
            return answer.error().message;
        if (answer->sErr != "OK")
            return answer->sErr;
        m_last = answer->ret;
        return {};
    }

    // Only a 64-bit integer result is turned into text; a failed call, or a result of any other
    // type, gives "0".
    std::string value(const std::string &sql) {
        if (!call(wire::Operation::GetValue, sql).empty())
            return "0";
        if (auto *i = std::get_if<std::int64_t>(&m_last))
            return std::to_string(*i);
        return "0";
    }

    std::shared_ptr<qm::Database> m_db;
    int m_repeat;
    // Empty until run starts the server; logIn and call use it and assume it is there.
    std::unique_ptr<LoopbackServer> m_server;
    std::string m_login;
    // Result of the last successful call, read only by value.
    wire::Value m_last;
};

// Makes the database of `url` with the real program; its demo time in seconds, or an error.
std::string makeDatabase(const Options &o, const std::string &url, int clients, const std::string &log,
                         double &seconds) {
    if (bench::runProgram({o.server, "init", "--db", url, "--admin-password", "807219"}, log) != 0)
        return "qmserver init: " + bench::lastLine(bench::tail(log, 3));
    const auto t0 = Clock::now();
    if (bench::runProgram({o.server, "demo", "--db", url, "--clients", std::to_string(clients)}, log) != 0)
        return "qmserver demo: " + bench::lastLine(bench::tail(log, 3));
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return {};
}

// Prints a header of sizes, the demo time row, then one row per label in case order; a label with
// no time at a size prints as nan. The growth column is (b/a)^(1/log10(last size / size before)):
// with sizes 3000 and 100000 and times 2 ms then 20 ms, the ratio is 10 over about 1.52 tenfolds,
// printed as 4.53 per tenfold.
void report(const std::string &engine, const std::vector<int> &sizes,
            const std::map<int, std::map<std::string, double>> &times, const std::map<int, double> &demo,
            const std::vector<std::string> &order) {
    std::printf("\n%s: median ms of the statements through the server\n", engine.c_str());
    std::printf("%s", padded("statement", 52).c_str());
    for (int n : sizes)
        std::printf(" %11d", n);
    if (sizes.size() > 1)
        std::printf(" %9s", "x per 10x");
    std::printf("\n%s", padded("(qmserver demo, s)", 52).c_str());
    for (int n : sizes)
        std::printf(" %11.1f", demo.count(n) ? demo.at(n) : 0.0);
    std::printf("\n");
    std::vector<std::string> slow;
    for (const auto &label : order) {
        std::printf("%s", padded(label, 52).c_str());
        std::vector<double> row;
        for (int n : sizes) {
            auto t = times.count(n) ? times.at(n) : std::map<std::string, double>{};
            double v = t.count(label) ? t.at(label) : NAN;
            row.push_back(v);
            std::printf(" %11.2f", v);
        }
        if (sizes.size() > 1) {
            const double a = row[row.size() - 2], b = row.back();
            const double tenfolds = std::log10(double(sizes.back()) / sizes[sizes.size() - 2]);
            // A zero or nan earlier time fails `a > 0`, so that row's growth prints nan.
            std::printf(" %9.2f", a > 0 && tenfolds > 0 ? std::pow(b / a, 1 / tenfolds) : NAN);
        }
        std::printf("\n");
        // Judged on the largest size only; a nan time never counts as slow, because any comparison
        // with nan is false.
        if (row.back() > 100)
            slow.push_back(label);
    }
    std::printf("over 100 ms at %d clients: %zu\n", sizes.back(), slow.size());
    for (const auto &s : slow)
        std::printf("  %s\n", s.c_str());
}

// Reads flags in order; next() consumes the following argument or exits with status 2 when none is
// left. Any unknown flag prints usage and exits with 2.
Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "bench_scale: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--sizes") {
            o.sizes.clear();
            std::string list = next();
            // Splits on commas; `at <= size` lets a trailing part be read, and empty parts are
            // skipped, so "100000,,3000" becomes {3000, 100000} after the sort. Each size is
            // raised to at least 1.
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t comma = list.find(',', at);
                std::string part = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                if (!part.empty())
                    o.sizes.push_back(std::max(1, std::stoi(part)));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            std::sort(o.sizes.begin(), o.sizes.end());
        } else if (a == "--repeat") {
            // At least one timed run; the warm-up run is added on top.
            o.repeat = std::max(1, std::stoi(next()));
        } else if (a == "--server") {
            o.server = next();
        } else if (a == "--db") {
            o.db = next();
        } else if (a == "--backend") {
            const std::string b = next();
            // Each engine is on only for its own name or "both".
            o.sqlite = b == "both" || b == "sqlite";
            o.postgres = b == "both" || b == "postgresql";
        } else if (a.rfind("--benchmark", 0) == 0) {
            // ./crm bench passes Google Benchmark flags to every bench_*; not ours.
        } else {
            std::cerr << "usage: bench_scale [--sizes 3000,100000,1000000] [--backend both|sqlite|postgresql] "
                         "[--repeat 5] [--server PATH] [--db URL]\n";
            std::exit(2);
        }
    }
    // An empty --sizes list falls back to 3000 clients.
    if (o.sizes.empty())
        o.sizes = {3000};
    // With --db only the largest size survives, as the column label.
    if (!o.db.empty())
        o.sizes = {o.sizes.back()}; // the column's label only
    return o;
}

// Every size on one engine; `urlOf` gives the database URL of a size.
bool runEngine(const Options &o, const std::string &engine, const std::string &dir,
               const std::function<std::string(int)> &urlOf) {
    std::map<int, std::map<std::string, double>> times;
    std::map<int, double> demo;
    std::vector<std::string> order;
    for (int n : o.sizes) {
        const std::string url = urlOf(n);
        // An empty URL means urlOf already printed its own failure.
        if (url.empty())
            return false;
        std::fprintf(stderr, "bench_scale: %s, %d clients\n", engine.c_str(), n);
        // demo[n] is created here and filled by makeDatabase only when a demo is made.
        if (auto e = o.db.empty() ? makeDatabase(o, url, n, dir + "/" + engine + ".log", demo[n]) : "";
            !e.empty()) {
            std::printf("%s %d: %s\n", engine.c_str(), n, e.c_str());
            return false;
        }
        auto opened = qm::app::openDatabaseUrl(url, 4, qm::app::sqliteOpenHook());
        if (!opened) {
            std::printf("%s %d: %s\n", engine.c_str(), n, opened.error().message.c_str());
            return false;
        }
        Runner runner(opened->database, o.repeat);
        // Each size gets its own Runner and server, with times stored under that size.
        if (auto e = runner.run(times[n]); !e.empty()) {
            std::printf("%s %d: %s\n", engine.c_str(), n, e.c_str());
            return false;
        }
        if (order.empty())
            for (const auto &c : cases(Facts{"0", "0", "0", "0", "0"}))
                order.push_back(c.label);
    }
    report(engine, o.sizes, times, demo, order);
    return true;
}

} // namespace

// The work directory is named by process ID, so runs at the same time use separate directories; it
// is removed before exit.
int main(int argc, char **argv) {
    const Options o = parse(argc, argv);
    const std::string dir = std::string(QM_BENCH_TMP) + "/scale-" + std::to_string(getpid());
    fs::create_directories(dir);
    bool ok = true;
    if (!o.db.empty()) {
        // With --db the engine name comes from the URL prefix, and every size maps to that same
        // URL.
        const bool pg = o.db.rfind("postgres", 0) == 0;
        ok = runEngine(o, pg ? "postgresql" : "sqlite", dir, [&](int) { return o.db; });
        fs::remove_all(dir);
        return ok ? 0 : 1;
    }
    if (o.sqlite)
        ok = runEngine(o, "sqlite", dir, [&](int n) {
            // A fresh file per size; removing the old file and its -wal and -shm companions lets
            // init start on an empty database.
            const std::string file = dir + "/crm-" + std::to_string(n) + ".sqlite";
            for (const char *suffix : {"", "-wal", "-shm"})
                fs::remove(file + suffix);
            return "sqlite:" + file;
        });
    if (o.postgres) {
        // A server holding a million clients keeps its tables in memory: the tests'
        // 64 MB of shared buffers put every page through the OS cache (a seller's
        // follow-ups 107-134 ms there, 56-61 ms with 1 GB).
        setenv("PGCLUSTER_SHARED_BUFFERS", "1GB", 0);
        // The cluster lives to the end of this block; an empty URL means it did not start, and
        // failure() holds the reason.
        bench::PgCluster cluster(QM_PGCLUSTER_SCRIPT, dir + "/pgcluster");
        if (cluster.url().empty()) {
            std::printf("postgresql: no cluster: %s\n", cluster.failure().c_str());
            ok = false;
        } else {
            // `&& ok` comes after the call, so the PostgreSQL run always happens and an earlier
            // SQLite failure still gives exit status 1.
            ok = runEngine(o, "postgresql", dir, [&](int n) -> std::string {
                     const std::string name = "scale_" + std::to_string(n);
                     // One database per size, named scale_N; on failure the psql log's last line
                     // is printed and an empty URL stops runEngine.
                     if (bench::runProgram({"psql", cluster.url(), "-qc", "CREATE DATABASE " + name},
                                           dir + "/psql.log") != 0) {
                         std::printf("postgresql %d: %s\n", n, bench::lastLine(bench::tail(dir + "/psql.log", 3)).c_str());
                         return {};
                     }
                     const std::string &url = cluster.url();
                     const auto slash = url.find('/', url.find("://") + 3);
                     const auto query = url.find('?');
                     return url.substr(0, slash) + "/" + name + (query == std::string::npos ? "" : url.substr(query));
                 }) && ok;
        }
    }
    std::error_code ec;
    // The error_code overload means a cleanup failure neither throws nor changes the exit status.
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
