#pragma once
// The stored procedures the client calls: PP_Login, GetOrgTj, GetUserTj.
// Each is written once over the backend-neutral Connection.

#include <functional>
#include <string_view>
#include <vector>

#include "backends/backend.h"

namespace qm::procs {

using Proc = std::function<Result<void>(Connection &, const std::vector<Value> &args,
                                        wire::PacketWriter &out)>;

// The procedure of that name, compared without regard to case; nullptr when
// there is none.
const Proc *find(std::string_view name);

} // namespace qm::procs
