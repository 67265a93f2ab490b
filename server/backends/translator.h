#pragma once
// The seam between the service and the Transact-SQL translator.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends/backend.h"

namespace qm {

// A stored procedure named by a bare call ("GetOrgTj '2024-01-01','2024-12-31'")
// or by GetProc; the service runs it from the procedure registry.
struct ProcCall {
    std::string name;
    std::vector<Value> args;
};

using BatchItem = std::variant<Statement, ProcCall>;

struct Batch {
    std::vector<BatchItem> items;
};

class Translator {
public:
    virtual ~Translator() = default;
    // Translates a whole batch before anything runs: an error anywhere in the
    // text gives an error and no items. Safe to call from many threads.
    virtual Result<Batch> translate(std::string_view tsql) = 0;
};

} // namespace qm
