/*
 * Implements the GetOrgTj and GetUserTj statistics procedures, each taking two date arguments and
 * running one grouped query over the clients registered from the first date through the whole of
 * the second. argText turns a string or integer argument into text, and parseDate checks it and
 * normalises it. nextDay turns the inclusive end date into an exclusive upper bound. rateQuery
 * builds the statement text for one group table. conversion checks the arguments, binds the dates
 * as ?1 and ?2, sets the three result column types and writes the rows into the packet writer.
 */
#include <charconv>
#include <chrono>
#include <cstdio>

#include "procedures.h"
#include "schema/sql_text.h"
#include "tsql/tsql.h"

namespace qm::procs {

// Strings pass unchanged and integers become decimal text; parseDate rejects 20240131 because its
// first number has eight digits. Any other value type gives nullopt.
std::optional<std::string> argText(const Value &v) {
    if (auto *s = std::get_if<std::string>(&v))
        return *s;
    if (auto *n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    return std::nullopt;
}

// Leading blanks are skipped and everything from the next blank on is dropped, so "2024-1-5 10:00"
// keeps "2024-1-5".
std::optional<std::string> parseDate(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (auto blank = text.find(' '); blank != std::string_view::npos)
        text = text.substr(0, blank);
    int parts[3] = {};
    const char *p = text.data();
    const char *end = text.data() + text.size();
    // Reads three numbers joined by '-': the year has one to four digits, the month and day one or
    // two.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '-')
                return std::nullopt;
            ++p;
        }
        const char *start = p;
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || next == start || next - start > (i == 0 ? 4 : 2))
            return std::nullopt;
        p = next;
    }
    // Any character left after the day rejects the text, as in "2024-01-05x".
    if (p != end)
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(parts[0]),
                                    std::chrono::month(unsigned(parts[1])),
                                    std::chrono::day(unsigned(parts[2]))};
    // ymd.ok() rejects days that do not exist, such as 2023-02-29.
    if (!ymd.ok() || parts[0] < 1753)
        return std::nullopt;
    char buf[40];
    // Zero padding normalises the text, so "2024-1-5" becomes "2024-01-05".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", parts[0], parts[1], parts[2]);
    return std::string(buf);
}

// Expects a date already normalised by parseDate. Adding to sys_days carries over month and year
// ends, so "2023-12-31" becomes "2024-01-01".
std::string nextDay(const std::string &date) {
    int y = 0, m = 0, d = 0;
    std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d);
    std::chrono::sys_days day{std::chrono::year(y) / std::chrono::month(unsigned(m)) /
                              std::chrono::day(unsigned(d))};
    std::chrono::year_month_day next{day + std::chrono::days(1)};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(next.year()), unsigned(next.month()),
                  unsigned(next.day()));
    return buf;
}

namespace {

// Counts per group of the clients registered in the range: converted
// (正式客户), in the pipeline (跟进中, 试用客户, 待收款客户), and the amounts
// still to be collected. The rate rounds half up on exact integers:
// round(10000 f / d) / 100 = ((20000 f + d) div 2d) / 100. Levels compare and
// names order as the translated statements' texts do.
std::string rateQuery(Dialect d, std::string_view groups, std::string_view groupKey,
                      std::string_view nameColumn, std::string_view alias) {
    const std::string level = textKey("c.sLevel", d);
    // For example f=2 and d=3 gives (40000+3)/6 = 6667, so 66.67. A group with no clients in the
    // range gets NULL from the LEFT JOIN, and COALESCE makes both its rate and its amount 0.
    return "SELECT g." + std::string(nameColumn) + " AS " + std::string(alias) +
           ", CASE WHEN COALESCE(t.d, 0) = 0 THEN 0.0 "
           "ELSE ((20000 * t.f + t.d) / (2 * t.d)) / 100.0 END AS zhl, "
           "COALESCE(t.m, 0) AS NoGetMoney FROM " +
           std::string(groups) +
           " g LEFT JOIN (SELECT " + std::string(groupKey) +
           " AS k, "
           "SUM(CASE WHEN " + level + " = '正式客户' THEN 1 ELSE 0 END) AS f, "
           "SUM(CASE WHEN " + level + " IN ('跟进中', '试用客户', '待收款客户') THEN 1 ELSE 0 END) AS d, "
           "SUM(c.NoGetMoney) AS m "
           "FROM Client c JOIN UserInfo u ON u.ID = c.UUID "
           "WHERE c.INDATE >= ?1 AND c.INDATE < ?2 GROUP BY " +
           std::string(groupKey) + ") t ON t.k = g.ID ORDER BY " +
           chineseOrder("g." + std::string(nameColumn), d) + ", g.ID";
}

// Needs exactly two arguments. The end is bound as the following day so that INDATE < ?2 covers
// all of it: from 2024-01-01 to 2024-01-31 binds "2024-02-01".
Result<void> conversion(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out,
                        std::string_view procName, const std::string &sql) {
    if (args.size() != 2)
        return Error{std::string(procName) + " expects two dates"};
    auto fromText = argText(args[0]);
    auto toText = argText(args[1]);
    auto from = fromText ? parseDate(*fromText) : std::nullopt;
    auto to = toText ? parseDate(*toText) : std::nullopt;
    if (!from || !to)
        return Error{std::string(procName) + ": conversion failed when converting date from "
                                             "character string"};
    Statement s = schema::statement(c.dialect(), sql, {*from, nextDay(*to)});
    // One type per selected column, in order: the group's name, the rate, the amount still to
    // collect.
    s.resultTypes = {wire::ColumnType::Text, wire::ColumnType::Float, wire::ColumnType::Money};
    auto r = c.execute(s, &out);
    if (!r)
        return r.error();
    return {};
}

} // namespace

Result<void> getOrgTj(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out) {
    // Groups by the OrgID of the user each client's UUID joins to.
    return conversion(c, args, out, "GetOrgTj", rateQuery(c.dialect(), "xOrg", "u.OrgID", "OrgName", "OrgName"));
}

// The column is "UName", not the table's "UNAME": quoted, so that PostgreSQL
// keeps its spelling.
Result<void> getUserTj(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out) {
    return conversion(c, args, out, "GetUserTj", rateQuery(c.dialect(), "UserInfo", "c.UUID", "UNAME", "\"UName\""));
}

} // namespace qm::procs
