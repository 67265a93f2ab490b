#include "procs/procs.h"

#include <array>
#include <cctype>

#include "procedures.h"

namespace qm::procs {

namespace {

struct Entry {
    std::string_view name;
    Proc proc;
};

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

const Proc *find(std::string_view name) {
    static const std::array<Entry, 3> registry{{
        {"PP_Login", ppLogin},
        {"GetOrgTj", getOrgTj},
        {"GetUserTj", getUserTj},
    }};
    for (const auto &e : registry)
        if (sameName(e.name, name))
            return &e.proc;
    return nullptr;
}

} // namespace qm::procs
