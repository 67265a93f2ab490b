#pragma once
// Turns a database URL (postgresql://user@host[:port]/dbname[?host=/socket/dir&...])
// into libpq connection parameters.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wire/result.h"

namespace qm::postgres {

struct ConnectParams {
    std::vector<std::pair<std::string, std::string>> entries; // keyword, value

    const std::string *find(std::string_view keyword) const;
    // "dbname on host" for messages; never the whole URL.
    std::string where() const;
};

// A password written into the URL is refused: it would end up in process
// listings, shell histories and logs. libpq reads it from PGPASSWORD or the
// password file (PGPASSFILE, ~/.pgpass) instead.
// The result always asks for UTF-8 and ISO dates, which the cell conversion
// relies on, and carries a connect timeout unless the URL names one.
wire::Result<ConnectParams> parseUrl(std::string_view url);

} // namespace qm::postgres
