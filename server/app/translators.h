#pragma once
// What this build translates the client's statements with: the Transact-SQL
// translator when it is built in, the statement text as it is otherwise.

#include <functional>

#include "service/service.h"

struct sqlite3;

namespace qm::app {

// Runs on every new SQLite connection: registers the functions that
// translated statements call.
std::function<void(sqlite3 *)> sqliteOpenHook();

// Makes the translator of one database; `service` answers which names are
// procedures.
TranslatorFactory translatorFactory(const Service &service);

} // namespace qm::app
