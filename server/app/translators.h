#pragma once
// How the program translates the client's statements: the Transact-SQL
// translator over the catalogue each database holds when the server starts.

#include <cstddef>
#include <functional>

#include "service/service.h"
#include "tsql/tsql.h"

struct sqlite3;

namespace qm::app {

// Runs on every new SQLite connection: registers the functions that
// translated statements call.
std::function<void(sqlite3 *)> sqliteOpenHook();

// Makes the translator of one database (options: its cache budget and text
// rules; the defaults are the server's).
TranslatorFactory translatorFactory();
TranslatorFactory translatorFactory(TsqlOptions options);

} // namespace qm::app
