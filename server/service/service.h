#pragma once
// The remote data service DService1 of library QmServer: turns one request
// into one answer, running it in one transaction on the database of its Port.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <string_view>

#include "admission.h"
#include "backends/backend.h"
#include "call_control.h"
#include "login_throttle.h"
#include "principal.h"
#include "procs/procs.h"
#include "request_log.h"
#include "session_tokens.h"
#include "wire/message.h"

namespace qm {

using TranslatorFactory = std::function<std::unique_ptr<Translator>(Database &)>;
using ProcedureLookup = std::function<const procs::Procedure *(std::string_view name)>;

struct ServiceOptions {
    // Keys the session tokens; instances that share it accept each other's.
    std::string sessionSecret;
    std::int64_t idleTimeoutSeconds = 3600;
    // Request log; null for none.
    std::ostream *log = nullptr;
    // Seconds since the epoch; the system clock when empty.
    std::function<std::int64_t()> clock;
    // The stored procedures; the built-in registry when empty.
    ProcedureLookup procedures;
    // Requests that run statements at once (see AdmissionGate); 0: one per
    // hardware thread.
    std::size_t concurrentQueries = 0;
    // Of those, how many one user may hold; 0: half of them.
    std::size_t slotsPerUser = 0;
    // /health reports the server overloaded once every slot has been taken
    // for this long.
    std::chrono::milliseconds overloadedAfter{3000};
    // The access rules (guard.h) on every request. Off only for benchmarks
    // that measure what the rules cost.
    bool enforceRights = true;
};

// Shown in sErr when a call carries no valid session.
inline constexpr std::string_view kSessionInvalid =
    "会话无效或已过期,请重新登录 (session invalid or expired)";
// Shown when the session's user has been disabled or deleted since.
inline constexpr std::string_view kUserGone =
    "用户已停用或已删除,请重新登录 (the user is disabled or deleted)";

class Service {
public:
    explicit Service(ServiceOptions options);
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // Set up every port before the first request; handle() only reads them.
    void addPort(std::int32_t port, std::shared_ptr<Database> database,
                 const TranslatorFactory &translatorFactory);

    // Never throws: every failure is an error text in sErr. `peer` is the
    // caller's address (for the login throttle and its log); `control`, when
    // given, lets the caller cancel the call while it runs.
    wire::Response handle(const wire::Request &request, std::string_view peer = {},
                          CallControl *control = nullptr) noexcept;

    // Whether a session token is one this service issued and still valid
    // (for any port): asked before a large request is decompressed.
    bool vouches(std::string_view token) const;

    // Cancels every call in progress and refuses new ones: the server stops.
    void stop();
    // Why the server cannot take more work now (every slot taken for a
    // while); nullopt while it can.
    std::optional<std::string> overloaded() const;

    // Whether a procedure of that name exists (for translators that must
    // tell a bare procedure call from a statement).
    bool isProcedure(std::string_view name) const;

private:
    struct Port {
        std::shared_ptr<Database> database;
        std::unique_ptr<Translator> translator;
    };
    struct Call; // one request in progress

    Outcome dispatch(Call &call);
    Outcome runStatements(Call &call, Port &port);
    Outcome runProcedure(Call &call, Port &port);
    Outcome runLogin(Call &call, Port &port);
    Result<std::shared_ptr<const Principal>> principalOf(std::int32_t port, Database &database,
                                                        const std::string &userId);
    std::int64_t now() const;

    ServiceOptions m_options;
    SessionTokens m_tokens;
    RequestLog m_log;
    AdmissionGate m_gate;
    PrincipalCache m_principals;
    std::mutex m_callsMutex;
    std::set<CallControl *> m_calls; // in progress
    bool m_stopping = false;
    LoginThrottle m_throttle;
    std::map<std::int32_t, Port> m_ports;
};

} // namespace qm
