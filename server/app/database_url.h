#pragma once
// Opens the database a URL names: "sqlite:PATH".

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "backends/backend.h"

struct sqlite3;

namespace qm::app {

struct OpenedDatabase {
    std::shared_ptr<Database> database;
    std::string description; // for messages: never carries a password
};

// `onSqliteOpen` runs on every new SQLite connection (the translator's
// functions are registered there).
Result<OpenedDatabase> openDatabaseUrl(const std::string &url, std::size_t poolSize,
                                       std::function<void(sqlite3 *)> onSqliteOpen = {});

} // namespace qm::app
