/*
 * Maps procedure names to runnable bodies. A registry, built once on first use, pairs each
 * kProcedures entry with the body its id selects, in the same order, and find turns the matched
 * entry's position into an index into that registry.
 */
#include "procs/procs.h"

#include <array>
#include <iterator>

#include "procedures.h"

namespace qm::procs {

namespace {

Proc bodyOf(ProcedureId id) {
    switch (id) {
    case ProcedureId::Login: return ppLogin;
    case ProcedureId::OrgStats: return getOrgTj;
    case ProcedureId::UserStats: return getUserTj;
    }
    return {};
}

using Registry = std::array<Procedure, std::size(kProcedures)>;

const Registry &registry() {
    static const Registry r = [] {
        Registry out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {kProcedures[i].name, kProcedures[i].opensSession, bodyOf(kProcedures[i].id)};
        return out;
    }();
    return r;
}

} // namespace

const Procedure *find(std::string_view name) {
    const ProcedureName *p = findProcedure(name);
    // The index is the offset of the matched entry in kProcedures, and it holds only because the
    // registry was filled in the same order.
    return p ? &registry()[static_cast<std::size_t>(p - std::begin(kProcedures))] : nullptr;
}

} // namespace qm::procs
