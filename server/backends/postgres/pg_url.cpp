#include "pg_url.h"

#include <memory>

#include <libpq-fe.h>

namespace qm::postgres {

const std::string *ConnectParams::find(std::string_view keyword) const {
    for (const auto &[k, v] : entries)
        if (k == keyword)
            return &v;
    return nullptr;
}

std::string ConnectParams::where() const {
    const std::string *db = find("dbname");
    const std::string *host = find("host");
    std::string text = db ? *db : std::string("(default database)");
    text += " on ";
    text += host ? *host : std::string("(default host)");
    if (const std::string *port = find("port"))
        text += ":" + *port;
    return text;
}

wire::Result<ConnectParams> parseUrl(std::string_view url) {
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://"))
        return wire::fail("a PostgreSQL database URL starts with postgresql://");

    char *error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(std::string(url).c_str(), &error), &PQconninfoFree);
    if (!options) {
        std::string message = error ? error : "out of memory";
        PQfreemem(error);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        return wire::fail("invalid database URL: " + message);
    }

    ConnectParams params;
    std::string userOptions;
    for (const PQconninfoOption *o = options.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const std::string_view keyword = o->keyword;
        if (keyword == "password")
            return wire::fail("the database URL must not hold a password: give it in "
                              "PGPASSWORD or in a password file (PGPASSFILE)");
        if (keyword == "client_encoding")
            continue; // cells are read as UTF-8, whatever the URL asks for
        if (keyword == "options") {
            userOptions = o->val;
            continue;
        }
        params.entries.emplace_back(o->keyword, o->val);
    }
    if (!params.find("connect_timeout"))
        params.entries.emplace_back("connect_timeout", "5");
    params.entries.emplace_back("fallback_application_name", "qmserver");
    params.entries.emplace_back("client_encoding", "UTF8");
    // Later settings win: the URL's options over the planner settings, the
    // date style over the URL's. The planner's default cost of a random read is
    // a disk's; the tables the screens read live in memory, and at that cost it
    // sorts a whole range rather than walking an index to the first rows. A
    // statement is prepared once per shape, its literals bound as parameters:
    // planned for each set of values, since a date range or a LIKE pattern
    // decides the plan (a generic plan read a million rows for a month). No
    // JIT: whenever a plan's estimate is high it compiles for 50 to 200 ms,
    // longer than the screens' statements run (counting the clients a
    // salesperson sees among a million: 430 ms, 185 of them compiling).
    std::string opts = "-c random_page_cost=1.1 -c plan_cache_mode=force_custom_plan -c jit=off";
    if (!userOptions.empty())
        opts += ' ' + userOptions;
    opts += " -c DateStyle=ISO,YMD -c IntervalStyle=postgres";
    params.entries.emplace_back("options", opts);
    return params;
}

} // namespace qm::postgres
