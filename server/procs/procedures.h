#pragma once
// The bodies of the stored procedures; procs.cpp registers them by name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "procs/procs.h"

namespace qm::procs {

Result<void> ppLogin(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out);
Result<void> getOrgTj(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out);
Result<void> getUserTj(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out);


// 'yyyy-MM-dd' (also with one-digit month or day, and with a time after a
// blank, which is ignored) as the normalised date; nullopt when it is no date.
std::optional<std::string> parseDate(std::string_view text);
// The calendar day after a normalised date.
std::string nextDay(const std::string &date);

} // namespace qm::procs
