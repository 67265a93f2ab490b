#pragma once
// The stored procedures the client calls (the list is kProcedures of
// tsql/translator.h). Each is written once over the backend-neutral Connection.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/backend.h"

namespace qm::procs {

using Proc = std::function<Result<void>(Connection &, const std::vector<Value> &args,
                                        wire::PacketWriter &out)>;

struct Procedure {
    std::string_view name;
    // Answers the user row a session is opened for (see ProcedureName).
    bool opensSession = false;
    Proc body;
};

// The procedure of that name, compared without regard to case; nullptr when
// there is none.
const Procedure *find(std::string_view name);

// An argument as text: strings as they are, numbers in decimal; nullopt
// for null and bytes.
std::optional<std::string> argText(const Value &v);

// PP_Login as the service runs it: the answer goes to `out`; the outcome
// names the user logged in (empty when none) and whether his password is
// still stored in the old form.
struct LoginOutcome {
    std::string userId;
    bool legacy = false;
};
Result<LoginOutcome> login(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out);

// Replaces a user's old MD5 digest by the slow hash of `password`, when the
// digest is still the old one of that password; writes, so it needs a
// writing transaction.
Result<void> upgradePassword(Connection &c, std::int64_t userId, std::string_view password);

} // namespace qm::procs
