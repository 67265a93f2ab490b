// Linked only into builds without the procedure registry.
#include "procs/procs.h"

namespace qm::procs {

const Proc *find(std::string_view) {
    return nullptr;
}

} // namespace qm::procs
