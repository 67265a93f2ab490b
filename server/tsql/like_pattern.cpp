/*
 * Reads SQL Server LIKE patterns for trigram lookups. likeRuns splits a pattern into the literal
 * text between '%', '_' and [set]s; narrowsByTrigrams and trigramMatch keep only runs of three
 * UTF-8 characters or more; trigramLike rewrites the pattern for ILIKE. setEnd finds where a [set]
 * closes for both walkers.
 */
#include "like_pattern.h"

#include "common/text_codec.h"

namespace qm::tsql {

namespace {

// The end of the [set] that starts at `open`, as SQL Server's LIKE reads it (a
// ']' first in the set, also after '^', is a member); npos when unclosed.
std::size_t setEnd(std::string_view p, std::size_t open) {
    std::size_t j = open + 1;
    if (j < p.size() && p[j] == '^')
        ++j;
    // first lets a ']' right after '[' or '^' count as a member: "[]a]" closes at index 3, as does
    // "[^]]".
    for (bool first = true; j < p.size(); first = false) {
        if (p[j] == ']' && !first)
            return j;
        j += utf8CharBytes(static_cast<unsigned char>(p[j]));
    }
    return std::string_view::npos;
}

} // namespace

std::vector<std::string> likeRuns(std::string_view p) {
    // A wildcard opens a new run only when the current one has text: "ab%%cde_f" gives ab, cde, f,
    // and "%%" gives no runs.
    std::vector<std::string> runs(1);
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '%' || c == '_' || c == '[') {
            if (c == '[') {
                std::size_t end = setEnd(p, i);
                if (end == std::string_view::npos)
                    return {};
                i = end;
            }
            ++i;
            if (!runs.back().empty())
                runs.emplace_back();
            continue;
        }
        const std::size_t n = utf8CharBytes(static_cast<unsigned char>(c));
        runs.back().append(p.substr(i, n));
        i += n;
    }
    if (runs.back().empty())
        runs.pop_back();
    return runs;
}

bool narrowsByTrigrams(std::string_view pattern) {
    for (const auto &run : likeRuns(pattern))
        if (utf8Length(run) >= 3)
            return true;
    return false;
}

std::string trigramMatch(std::string_view pattern) {
    std::string out;
    for (const auto &run : likeRuns(pattern)) {
        if (utf8Length(run) < 3)
            continue;
        // "%abc_de%fgh" gives "abc" AND "fgh"; a '"' inside a run is doubled.
        out += out.empty() ? "\"" : " AND \"";
        for (char c : run)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += '"';
    }
    return out;
}

std::string trigramLike(std::string_view p) {
    std::string out;
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '[') {
            std::size_t end = setEnd(p, i);
            if (end == std::string_view::npos)
                return out; // the pattern matches nothing; nothing is narrowed
            // A set matches exactly one character, so '_' keeps the length: "a[bc]%" becomes
            // "a_%".
            out += '_';
            i = end + 1;
            continue;
        }
        if (c == '\\')
            out += '\\';
        out += c;
        ++i;
    }
    return out;
}

} // namespace qm::tsql
