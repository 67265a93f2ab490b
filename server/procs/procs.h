#pragma once
// The stored procedures the client calls (the list is kProcedures of
// tsql/translator.h). Each is written once over the backend-neutral Connection.

#include <functional>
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

} // namespace qm::procs
