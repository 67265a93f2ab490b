#pragma once
// Opens the database a URL names: "sqlite:PATH".

#include <chrono>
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

struct DatabaseLimits {
    // Longest a statement may run; zero: no limit.
    std::chrono::milliseconds statementTimeout{0};
    // Memory the prepared statements of all connections together may keep.
    std::size_t statementCacheBytes = std::size_t{32} << 20;
};

// `onSqliteOpen` runs on every new SQLite connection (the translator's
// functions are registered there).
Result<OpenedDatabase> openDatabaseUrl(const std::string &url, std::size_t poolSize,
                                       std::function<void(sqlite3 *)> onSqliteOpen = {},
                                       DatabaseLimits limits = {});

} // namespace qm::app
