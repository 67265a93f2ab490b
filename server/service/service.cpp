/*
 * Answers one request of the client protocol: handle registers the call for cancellation, runs
 * dispatch, turns any exception into an internal error and writes one log line. dispatch checks
 * the library, service, operation and port, verifies the session token, loads the user when rights
 * are enforced, takes an admission pass and routes to runProcedure, runLogin or runStatements.
 * Each of those runs its work through transact on a leased connection, so a batch commits whole or
 * rolls back. Every answer to a valid session carries a fresh token.
 */
#include "service.h"

#include "guard.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <thread>
#include <variant>

namespace qm {

namespace {

// `work` on a leased connection inside a read transaction, rolled back after.
template <class Work>
auto readOnce(Database &database, Work &&work) -> decltype(work(std::declval<Connection &>())) {
    // A lease or begin failure is returned as the work's own result type; the work's result is
    // returned whether it failed or not, after a rollback whose outcome is ignored, since nothing
    // read needs keeping.
    auto lease = database.acquire();
    if (!lease)
        return lease.error();
    if (auto r = (*lease)->beginRead(); !r)
        return r.error();
    auto result = work(**lease);
    (void)(*lease)->rollback();
    return result;
}

// Bytes are widened to unsigned char before tolower, which is undefined for negative values;
// different lengths never match.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

using wire::Operation;

// Captures one cell of the first row of a packet.
class FirstRowCell final : public wire::CellSink {
public:
    // Counts cells within the current row and rows at each endRow; only row 0 at the chosen column
    // is kept, so a shorter first row leaves the value Null.
    explicit FirstRowCell(int column) : m_column(column) {}
    void null() override { take(wire::Null{}); }
    void integer(std::int64_t v) override { take(v); }
    void real(double v) override { take(v); }
    void boolean(bool v) override { take(v); }
    void text(std::string_view v) override { take(std::string(v)); }
    void bytes(std::span<const std::uint8_t> v) override { take(wire::Bytes(v.begin(), v.end())); }
    void endRow() override {
        ++m_row;
        m_cell = 0;
    }
    const Value &value() const { return m_value; }

private:
    void take(Value v) {
        if (m_row == 0 && m_cell == m_column)
            m_value = std::move(v);
        ++m_cell;
    }
    int m_column;
    int m_row = 0;
    int m_cell = 0;
    Value m_value = wire::Null{};
};

// An unopenable packet or one without rows gives Null; a read failure after the first row is
// ignored and the cell captured so far is returned.
Value firstCell(const wire::Bytes &packet) {
    auto reader = wire::PacketReader::open(packet);
    if (!reader || reader->rowCount() == 0)
        return wire::Null{};
    FirstRowCell sink(0);
    (void)reader->read(sink);
    return sink.value();
}

// Whether a batch may change the database. Only statements that the engine
// knows to be read-only count as reads; one it can't prepare yet (a table
// made earlier in the same batch) counts as a write. Procedures count as
// reads: they are queries, and a write inside one still takes the writer's
// turn when it runs.
bool batchWrites(Connection &connection, const Batch &batch) {
    // Procedure calls are skipped; a statement whose writes() check fails counts as a write, so
    // doubt always leads to a writing transaction.
    for (const BatchItem &item : batch.items) {
        const auto *statement = std::get_if<Statement>(&item);
        if (!statement)
            continue;
        auto w = connection.writes(*statement);
        if (!w || *w)
            return true;
    }
    return false;
}

// An answer that failed: the text the client shows and what kind of failure it is.
void refuse(wire::Response &response, std::string text, wire::ErrorCode code) {
    // Only the text and code are set; callers return a non-Ok outcome after this, which makes
    // transact roll back.
    response.sErr = std::move(text);
    response.code = code;
}

void refuse(wire::Response &response, const Error &error) {
    refuse(response, error.message, error.code);
}

enum class Access { Read, Write };

// Runs `body` in one transaction on a leased connection: commits when the
// body succeeds, rolls back on its first error, so a batch lands whole or
// not at all. `access` tells, given the connection, whether the transaction
// may write; a reading one does not wait for writers.
template <class AccessOf, class Body>
Outcome transact(Database &database, CallControl &control, wire::Response &response, AccessOf &&access,
                 Body &&body) {
    // A lease that cannot be had is reported as a database failure with the lease's own message.
    auto lease = database.acquire();
    if (!lease) {
        refuse(response, lease.error());
        return Outcome::Database;
    }
    Connection &connection = **lease;
    // Ends before the lease: a late cancel never reaches the next request.
    CallControl::Attach attached(control, connection);
    // The mode is decided only now because batchWrites needs the connection to prepare the
    // statements.
    const Access mode = access(connection);
    if (auto r = mode == Access::Read ? connection.beginRead() : connection.begin(); !r) {
        refuse(response, r.error());
        return Outcome::Database;
    }
    Outcome outcome = body(connection);
    if (outcome == Outcome::Ok) {
        // A failed commit turns an Ok body into a database failure, which then takes the rollback
        // below.
        if (auto r = connection.commit(); !r) {
            refuse(response, r.error());
            outcome = Outcome::Database;
        }
    }
    if (outcome != Outcome::Ok)
        (void)connection.rollback();
    return outcome;
}

} // namespace

// Per-request state shared by dispatch and the run methods; it holds the request by reference and
// lives only inside handle.
struct Service::Call {
    const wire::Request &request;
    std::string_view peer;
    Operation operation = Operation::Unknown;
    const procs::Procedure *procedure = nullptr; // GetProc's, when it names one
    wire::Response response;
    std::string userId;
    // The session's user as the database holds him now; null when the
    // rules are off.
    std::shared_ptr<const Principal> principal;
    CallControl *control = nullptr;
    std::int64_t rows = 0;
};

// A concurrency of 0 takes the hardware thread count, and at least 1 since that count may be
// reported as 0.
Service::Service(ServiceOptions options)
    : m_options(std::move(options)),
      m_tokens(m_options.sessionSecret, m_options.idleTimeoutSeconds), m_log(m_options.log),
      m_gate(m_options.concurrentQueries ? m_options.concurrentQueries
                                         : std::max(1u, std::thread::hardware_concurrency()),
             m_options.slotsPerUser) {
    // Without an injected lookup, procedure names resolve through procs::find.
    if (!m_options.procedures)
        m_options.procedures = [](std::string_view name) { return procs::find(name); };
}

Service::~Service() = default;

// The translator is made from the database before the pointer is moved into the Port; a port added
// twice replaces the earlier entry.
void Service::addPort(std::int32_t port, std::shared_ptr<Database> database,
                      const TranslatorFactory &translatorFactory) {
    Port p;
    p.translator = translatorFactory(*database);
    p.database = std::move(database);
    m_ports[port] = std::move(p);
}

// Accepts a valid token for any port, unlike dispatch, which ties the token to the request's port.
bool Service::vouches(std::string_view token) const {
    return m_tokens.verify(token, SessionTokens::kAnyPort, now()).has_value();
}

// Setting the flag under the same mutex that handle registers with means each call either sees the
// stop and is refused or is registered and cancelled here; running calls are not waited for.
void Service::stop() {
    std::lock_guard lock(m_callsMutex);
    m_stopping = true;
    for (CallControl *c : m_calls)
        c->cancel();
}

// Seconds come from whole milliseconds by integer division, so 2500 ms shows as "2 s".
std::optional<std::string> Service::overloaded() const {
    const auto busy = m_gate.saturatedFor();
    if (busy < m_options.overloadedAfter)
        return std::nullopt;
    return "busy: all " + std::to_string(m_gate.capacity()) + " working slots taken for " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(busy).count() / 1000) +
           " s, " + std::to_string(m_gate.waiting()) + " requests waiting";
}

bool Service::isProcedure(std::string_view name) const {
    return m_options.procedures(name) != nullptr;
}

// An injected clock replaces system time, in seconds since the Unix epoch, for token checks and
// login throttling.
std::int64_t Service::now() const {
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

wire::Response Service::handle(const wire::Request &request, std::string_view peer,
                               CallControl *control) noexcept {
    const auto started = std::chrono::steady_clock::now();
    Call call{request, peer};
    CallControl own;
    // A caller that supplies no control still gets one, so cancellation by stop() works for every
    // registered call.
    call.control = control ? control : &own;
    Outcome outcome;
    try {
        bool stopping;
        {
            std::lock_guard lock(m_callsMutex);
            stopping = m_stopping;
            if (!stopping)
                m_calls.insert(call.control);
        }
        if (stopping) {
            // Refused before any check of the request, and logged as Refused.
            refuse(call.response, "服务器正在停止 (the server is stopping)", wire::ErrorCode::Busy);
            outcome = Outcome::Refused;
        } else {
            try {
                // The inner catch makes sure the control is unregistered even when dispatch
                // throws, since it lives only as long as this call.
                outcome = dispatch(call);
            } catch (...) {
                outcome = Outcome::Internal;
            }
            std::lock_guard lock(m_callsMutex);
            m_calls.erase(call.control);
        }
    } catch (...) {
        outcome = Outcome::Internal;
    }
    if (outcome == Outcome::Internal) {
        // The response is replaced rather than amended, so a half-filled packet or token never
        // reaches the client with an internal error.
        call.response = wire::Response{};
        refuse(call.response, "服务器内部错误 (internal server error)", wire::ErrorCode::Internal);
    }
    if (outcome == Outcome::Ok)
        call.response.sErr = wire::kOk;
    try {
        RequestRecord record;
        // An unknown operation is logged by the name the client sent; the log reduces it to a safe
        // short name.
        record.operation = request.operation == Operation::Unknown
                               ? request.unknownOperation
                               : std::string(wire::operationName(request.operation));
        record.port = request.port;
        // A view into call.userId, which outlives the write below.
        record.userId = call.userId;
        record.micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        record.outcome = outcome;
        record.rows = call.rows;
        m_log.write(record);
    } catch (...) {
        // A log that cannot be written must not cost the client its answer.
    }
    return std::move(call.response);
}

Outcome Service::dispatch(Call &call) {
    const wire::Request &request = call.request;
    wire::Response &response = call.response;

    // Library and service names match in any letter case; echoed names are cut to 64 characters.
    if (!equalsNoCase(request.library, "QmServer") || !equalsNoCase(request.service, "DService1")) {
        refuse(response,
               "未知的服务 (unknown service " + request.library.substr(0, 64) + "." +
                   request.service.substr(0, 64) + ")",
               wire::ErrorCode::UnknownName);
        return Outcome::BadRequest;
    }
    call.operation = request.operation;
    if (call.operation == Operation::Unknown) {
        refuse(response, "未知的操作 (unknown operation " + request.unknownOperation.substr(0, 64) + ")",
               wire::ErrorCode::UnknownName);
        return Outcome::BadRequest;
    }
    auto port = m_ports.find(request.port);
    if (port == m_ports.end()) {
        refuse(response,
               "端口 " + std::to_string(request.port) + " 没有数据库 (no database for port " +
                   std::to_string(request.port) + ")",
               wire::ErrorCode::UnknownName);
        return Outcome::UnknownPort;
    }

    // The procedure is resolved before the session check so a procedure that opens a session, the
    // login, runs without a token.
    if (call.operation == Operation::GetProc)
        call.procedure = m_options.procedures(request.procName);
    if (!call.procedure || !call.procedure->opensSession) {
        auto session = m_tokens.verify(request.session, request.port, now());
        if (!session) {
            refuse(response, std::string(kSessionInvalid), wire::ErrorCode::Session);
            return Outcome::Session;
        }
        call.userId = session->userId;
        // A token is valid for the user it names, but with rights enforced he must also still
        // exist and not be disabled (isUse 0); the principal comes from the cache, at most the
        // cache's maximum age old.
        if (m_options.enforceRights) {
            auto who = principalOf(request.port, *port->second.database, call.userId);
            if (!who) {
                refuse(response, who.error());
                return Outcome::Database;
            }
            if (!*who || (*who)->isUse == 0) {
                refuse(response, std::string(kUserGone), wire::ErrorCode::Session);
                // Clearing the user id keeps a fresh token off this answer and shows "-" as the
                // user in the log.
                call.userId.clear();
                return Outcome::Session;
            }
            call.principal = std::move(*who);
        }
    }

    Outcome outcome;
    // Sessionless callers, such as a login, share one admission key per peer address; the pass is
    // held until dispatch returns, covering the whole run.
    AdmissionGate::Pass pass(m_gate, call.userId.empty() ? "@" + std::string(call.peer) : call.userId);
    // Checked after admission because waiting for a slot can last long enough for the call to be
    // cancelled.
    if (call.control->cancelled()) {
        refuse(response, "请求已取消 (the request was cancelled)", wire::ErrorCode::Timeout);
        return Outcome::Refused;
    }
    switch (call.operation) {
    case Operation::ExecProc:
        refuse(response, "ExecProc 不受支持 (ExecProc is not supported)", wire::ErrorCode::UnknownName);
        outcome = Outcome::BadRequest;
        break;
    case Operation::GetProc:
        outcome = runProcedure(call, port->second);
        break;
    // Every other known operation is a statement batch: GetSql, ExecSql and GetValue are told
    // apart in runStatements.
    default:
        outcome = runStatements(call, port->second);
        break;
    }

    // Activity keeps the session alive: every answer to a valid session
    // carries a token whose idle clock starts now; the client keeps the latest.
    if (!call.userId.empty())
        response.session = m_tokens.issue(call.userId, request.port, now());
    return outcome;
}

Result<std::shared_ptr<const Principal>> Service::principalOf(std::int32_t port, Database &database,
                                                              const std::string &userId) {
    std::int64_t id = 0;
    // Only decimal digits count; any other character gives a null principal, which dispatch
    // answers as a vanished user. The overflow test keeps id * 10 + 9 within INT64_MAX before
    // multiplying.
    for (char c : userId) {
        if (c < '0' || c > '9' || id > (INT64_MAX - 9) / 10)
            return std::shared_ptr<const Principal>();
        id = id * 10 + (c - '0');
    }
    return m_principals.get(
        port, id, [&] { return readOnce(database, [&](Connection &c) { return loadPrincipal(c, id); }); },
        [&](const Principal &who) -> Result<bool> {
            // Users who see every client are never counted, so their refresh leases no second
            // connection.
            if (seesEveryClient(who))
                return false; // nothing to count, no connection to lease
            return readOnce(database, [&](Connection &c) { return seesFewClients(c, who); });
        });
}

Outcome Service::runLogin(Call &call, Port &port) {
    const wire::Request &request = call.request;
    // Missing parameters become nullopt, and a missing login name is throttled and logged as the
    // empty name.
    const std::optional<std::string> login =
        request.param.empty() ? std::nullopt : procs::argText(request.param[0]);
    const std::optional<std::string> password =
        request.param.size() < 2 ? std::nullopt : procs::argText(request.param[1]);
    const std::string name = login.value_or("");
    // A name or address that failed too often gets the answer of a failed
    // login without its password being looked at.
    const bool allowed = m_throttle.allows(name, call.peer, now());
    const std::vector<Value> noOne = {wire::Null{}, wire::Null{}};
    // A throttled attempt passes two NULLs instead of the credentials, so the login answers as a
    // failure without the password being checked.
    const std::vector<Value> &args = allowed ? request.param : noOne;

    wire::PacketWriter writer;
    procs::LoginOutcome result;
    const auto reads = [](Connection &) { return Access::Read; };
    // The login only reads; a password upgrade runs afterwards in its own writing transaction.
    Outcome outcome = transact(*port.database, *call.control, call.response, reads, [&](Connection &c) {
        auto r = procs::login(c, args, writer);
        if (!r) {
            refuse(call.response, r.error());
            return Outcome::Procedure;
        }
        result = std::move(*r);
        return Outcome::Ok;
    });
    if (outcome != Outcome::Ok)
        return outcome;
    call.rows = static_cast<std::int64_t>(writer.rowCount());
    call.response.packet = writer.finish();
    // An empty user id marks a failed login; the client still gets the login's result packet and
    // an Ok outcome. A throttled attempt is not recorded as a further failure.
    if (result.userId.empty()) {
        if (allowed)
            m_throttle.failed(name, call.peer, now());
        m_log.loginFailed(name, call.peer, !allowed);
        return Outcome::Ok;
    }
    // Success clears the throttle for the name only; the peer's record is left as it is.
    m_throttle.succeeded(name);
    call.userId = result.userId;
    if (result.legacy && password) {
        // The old digest gives way to the slow hash; a failure here costs
        // the user nothing, the next login tries again.
        wire::Response ignored;
        const auto writes = [](Connection &) { return Access::Write; };
        (void)transact(*port.database, *call.control, ignored, writes, [&](Connection &c) {
            return procs::upgradePassword(c, std::stoll(result.userId), *password) ? Outcome::Ok
                                                                                   : Outcome::Database;
        });
    }
    return Outcome::Ok;
}

Outcome Service::runProcedure(Call &call, Port &port) {
    const wire::Request &request = call.request;
    const procs::Procedure *proc = call.procedure;
    if (!proc) {
        refuse(call.response, "未知的存储过程 (unknown procedure " + request.procName.substr(0, 64) + ")",
               wire::ErrorCode::UnknownName);
        return Outcome::Procedure;
    }
    // A session-opening procedure goes to runLogin, which is also the only path that skips
    // admitProcedure.
    if (proc->opensSession)
        return runLogin(call, port);
    if (call.principal)
        if (auto r = admitProcedure(*call.principal, proc->name); !r) {
            refuse(call.response, r.error());
            return Outcome::Refused;
        }
    wire::PacketWriter writer;
    const auto reads = [](Connection &) { return Access::Read; };
    // Procedures run in a reading transaction; see batchWrites for why.
    Outcome outcome = transact(*port.database, *call.control, call.response, reads, [&](Connection &c) {
        if (auto r = proc->body(c, request.param, writer); !r) {
            refuse(call.response, r.error());
            return Outcome::Procedure;
        }
        return Outcome::Ok;
    });
    if (outcome != Outcome::Ok)
        return outcome;
    // A procedure that wrote no columns is refused even though its transaction already ended.
    if (writer.columns().empty()) {
        refuse(call.response, "存储过程没有返回结果集 (the procedure returned no result set)",
               wire::ErrorCode::Internal);
        return Outcome::Procedure;
    }
    call.rows = static_cast<std::int64_t>(writer.rowCount());
    call.response.packet = writer.finish();
    return Outcome::Ok;
}

Outcome Service::runStatements(Call &call, Port &port) {
    wire::Response &response = call.response;
    const Principal *who = call.principal.get();
    // With a principal, translation receives his row scope; without one, the rights rules are off
    // and statements run as written.
    auto batch = who ? port.translator->translate(call.request.sql, rowScopeOf(*who))
                     : port.translator->translate(call.request.sql);
    if (!batch) {
        refuse(response, batch.error());
        return Outcome::Translate;
    }
    if (batch->items.empty()) {
        refuse(response, "没有语句 (empty statement)", wire::ErrorCode::Syntax);
        return Outcome::Translate;
    }
    // The whole batch is checked before any connection is leased, so a refused batch costs no
    // transaction.
    if (who)
        if (auto admitted = admitBatch(*who, call.operation, *batch); !admitted) {
            refuse(response, admitted.error());
            return Outcome::Refused;
        }

    wire::PacketWriter writer;
    std::int64_t lastCount = 0;
    bool haveValue = false;
    Value value = wire::Null{};

    // Decided per connection inside transact; a single writing statement makes the whole batch a
    // writing transaction.
    const auto access = [&](Connection &c) {
        return batchWrites(c, *batch) ? Access::Write : Access::Read;
    };
    Outcome outcome = transact(*port.database, *call.control, response, access, [&](Connection &c) {
        for (std::size_t i = 0; i < batch->items.size(); ++i) {
            const BatchItem &item = batch->items[i];
            // Facts may be fewer than items; items past the end of facts get no row check.
            if (who && i < batch->facts.size())
                if (auto admitted = admitRow(c, *who, batch->facts[i]); !admitted) {
                    refuse(response, admitted.error());
                    return Outcome::Refused;
                }
            // GetSql answers the first result set; later ones run unseen.
            wire::PacketWriter *out = nullptr;
            // The target is chosen before the item runs: once the writer holds columns, later
            // items get no output, and a procedure then writes to a discarded writer.
            if (call.operation == Operation::GetSql && writer.columns().empty())
                out = &writer;

            if (const auto *proc = std::get_if<ProcCall>(&item)) {
                const procs::Procedure *p = m_options.procedures(proc->name);
                if (!p) {
                    refuse(response, "未知的存储过程 (unknown procedure " + proc->name + ")",
                           wire::ErrorCode::UnknownName);
                    return Outcome::Procedure;
                }
                wire::PacketWriter unseen;
                if (auto r = p->body(c, proc->args, out ? *out : unseen); !r) {
                    refuse(response, r.error());
                    return Outcome::Procedure;
                }
                // For GetValue, the first procedure that produces a result set gives the value
                // from its first row's first cell.
                if (call.operation == Operation::GetValue && !haveValue &&
                    !unseen.columns().empty()) {
                    haveValue = true;
                    value = firstCell(unseen.finish());
                }
                lastCount = 0;
                continue;
            }

            const Statement &statement = std::get<Statement>(item);
            // A NULL scalar leaves haveValue false, so the next statement is asked in turn; once a
            // value is found, later statements just execute.
            if (call.operation == Operation::GetValue && !haveValue) {
                auto v = c.scalar(statement);
                if (!v) {
                    refuse(response, v.error());
                    return Outcome::Database;
                }
                if (!wire::isNull(*v)) {
                    value = std::move(*v);
                    haveValue = true;
                }
                lastCount = 0;
                continue;
            }
            auto count = c.execute(statement, out);
            if (!count) {
                refuse(response, count.error());
                return Outcome::Database;
            }
            // Only the last statement's count survives; procedures and scalar reads reset it to 0,
            // so counts of 3 then 5 answer 5.
            lastCount = *count;
        }
        // A GetSql batch that produced no result set fails and rolls back even if its statements
        // succeeded.
        if (call.operation == Operation::GetSql && writer.columns().empty()) {
            refuse(response, "语句没有返回结果集 (the statement returned no result set)",
                   wire::ErrorCode::Syntax);
            return Outcome::Database;
        }
        return Outcome::Ok;
    });
    if (outcome != Outcome::Ok)
        return outcome;
    // After a committed change to users or rights the port's cache is emptied, so this instance
    // sees it at once instead of after the maximum age.
    if (changesPrincipals(*batch))
        m_principals.forget(call.request.port);

    switch (call.operation) {
    case Operation::GetSql:
        call.rows = static_cast<std::int64_t>(writer.rowCount());
        response.packet = writer.finish();
        break;
    case Operation::ExecSql:
        call.rows = lastCount;
        response.ret = lastCount;
        break;
    // GetValue: one row when a non-NULL value was found, none otherwise.
    default:
        call.rows = wire::isNull(value) ? 0 : 1;
        response.ret = std::move(value);
        break;
    }
    return Outcome::Ok;
}

} // namespace qm
