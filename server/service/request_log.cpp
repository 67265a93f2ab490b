/*
 * Formats one request or failed login per line, stamped in UTC with milliseconds, and writes it to
 * the stream under a mutex so that lines from concurrent requests never interleave.
 * Client-supplied text passes through safeName (operation and user id) or printable (login and
 * peer) before it reaches the line. Both public writers return at once when no stream was given.
 */
#include "request_log.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace qm {

// The trailing return covers values outside the enumerators, which the switch does not handle.
std::string_view outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return "OK";
    case Outcome::BadRequest:
        return "bad-request";
    case Outcome::UnknownPort:
        return "unknown-port";
    case Outcome::Session:
        return "session";
    case Outcome::Translate:
        return "translate";
    case Outcome::Database:
        return "database";
    case Outcome::Procedure:
        return "procedure";
    case Outcome::Refused:
        return "refused";
    case Outcome::Internal:
        return "internal";
    }
    return "internal";
}

namespace {

// The operation is echoed from the request: keep only a short name of
// letters so a client cannot write arbitrary text into the log.
std::string safeName(std::string_view s) {
    // Only the first 32 characters are looked at; each character that is not alphanumeric or '_'
    // becomes '?', and an empty result is shown as "-" so the field stays present.
    std::string out;
    for (char c : s.substr(0, 32))
        out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '?');
    return out.empty() ? "-" : out;
}

// A login name as typed: printable characters kept (Chinese included),
// control characters and blanks escaped, so that one log line stays one line.
std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s.substr(0, 64)) {
        // Blanks, control bytes, DEL and the backslash itself become \xNN; escaping the backslash
        // keeps a literal "\x41" in a name distinguishable from an escape. Bytes 0x80 and above
        // pass, so UTF-8 text stays readable.
        if (c < 0x21 || c == 0x7f || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out.empty() ? "-" : out;
}

// Gives a timestamp shaped as YYYY-MM-DDTHH:MM:SS.mmmZ; the milliseconds come from the same clock
// reading as the seconds.
std::string stampNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03dZ", static_cast<int>(ms));
    return std::string(stamp) + frac;
}

} // namespace

// Flushes after every line so a line is on the stream when the request finishes; m_out is not
// checked here, both callers check it first.
void RequestLog::line(const std::string &text) {
    std::lock_guard lock(m_mutex);
    *m_out << text << std::flush;
}

void RequestLog::loginFailed(std::string_view login, std::string_view peer, bool throttled) {
    if (!m_out)
        return;
    line(stampNow() + " login-failed login=" + printable(login) + " peer=" + printable(peer) +
         (throttled ? " throttled" : "") + "\n");
}

void RequestLog::write(const RequestRecord &r) {
    if (!m_out)
        return;
    std::string line;
    line.reserve(128);
    line += stampNow();
    line += ' ';
    line += safeName(r.operation);
    line += " port=" + std::to_string(r.port);
    // The user id also goes through safeName, so an unexpected id cannot inject text either.
    line += " user=" + (r.userId.empty() ? std::string("-") : safeName(r.userId));
    line += " us=" + std::to_string(r.micros);
    line += ' ';
    line += outcomeName(r.outcome);
    line += " rows=" + std::to_string(r.rows);
    line += '\n';
    this->line(line);
}

} // namespace qm
