#pragma once
// How the program translates the client's statements: the Transact-SQL
// translator over the catalogue each database holds when the server starts.

#include <cstddef>
#include <functional>

#include "service/service.h"

struct sqlite3;

namespace qm::app {

// Runs on every new SQLite connection: registers the functions that
// translated statements call.
std::function<void(sqlite3 *)> sqliteOpenHook();

// Makes the translator of one database; its cache of translations keeps at
// most `cacheBytes`.
TranslatorFactory translatorFactory(std::size_t cacheBytes = std::size_t{32} << 20);

} // namespace qm::app
