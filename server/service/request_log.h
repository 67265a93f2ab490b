#pragma once
// One line per request on a stream (stderr in the program). It names what
// happened, never what was sent: no keys, passwords, tokens, statement text
// or literals.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace qm {

enum class Outcome {
    Ok,
    BadRequest, // unknown library, service or operation
    UnknownPort,
    Session,   // missing, tampered or expired token
    Translate, // the statement text was refused before anything ran
    Database,  // the engine refused a statement or the transaction
    Procedure, // unknown procedure or its own failure
    Refused,   // the user may not do what the request asks
    Internal,
};

std::string_view outcomeName(Outcome outcome);

struct RequestRecord {
    std::string_view operation;
    std::int32_t port = 0;
    std::string_view userId; // empty before login
    std::int64_t micros = 0;
    Outcome outcome = Outcome::Ok;
    std::int64_t rows = 0;
};

class RequestLog {
public:
    explicit RequestLog(std::ostream *out) : m_out(out) {}
    void write(const RequestRecord &record);
    // One line per failed login: the login name (printable characters only)
    // and the peer's address; never the password. `throttled`: not checked,
    // the name or address was pausing.
    void loginFailed(std::string_view login, std::string_view peer, bool throttled);

private:
    void line(const std::string &text);

    std::ostream *m_out; // null: no log
    std::mutex m_mutex;
};

} // namespace qm
