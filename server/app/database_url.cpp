#include "database_url.h"

#include <algorithm>

#include "backends/sqlite/sqlite_database.h"
#include "backends/postgres/pg_database.h"

namespace qm::app {

// The cache budget is divided by poolSize, taken as 1 when it is zero: 32 MiB across 64
// connections gives each connection 512 KiB.
Result<OpenedDatabase> openDatabaseUrl(const std::string &url, std::size_t poolSize,
                                       std::function<void(sqlite3 *)> onSqliteOpen,
                                       DatabaseLimits limits) {
    // Every connection may be open at once: each gets its share.
    const std::size_t cacheShare = limits.statementCacheBytes / std::max<std::size_t>(1, poolSize);
    if (url.rfind("sqlite:", 0) == 0) {
        sqlite::DatabaseOptions options;
        options.path = url.substr(7);
        if (options.path.rfind("//", 0) == 0) // sqlite:///abs/path
            options.path = options.path.substr(2);
        if (options.path.empty())
            return wire::fail("sqlite: URL without a path");
        options.poolSize = poolSize;
        options.onOpen = std::move(onSqliteOpen);
        options.statementTimeout = limits.statementTimeout;
        options.statementCacheBytes = cacheShare;
        auto db = sqlite::SqliteDatabase::open(options);
        if (!db)
            return db.error();
        return OpenedDatabase{std::shared_ptr<Database>(std::move(*db)), "sqlite:" + options.path};
    }
    if (url.rfind("postgresql:", 0) == 0 || url.rfind("postgres:", 0) == 0) {
        // The session pool keeps its own default size: several instances
        // share the server's max_connections, unlike SQLite's in-process pool.
        postgres::DatabaseOptions options;
        options.url = url;
        options.connection.statementTimeout = limits.statementTimeout;
        options.connection.statementCacheBytes = cacheShare;
        auto db = postgres::PostgresDatabase::open(options);
        if (!db)
            return db.error();
        // The description comes from the backend's where() rather than from the URL, which can
        // carry a password. poolSize is not passed to this backend.
        std::string where = (*db)->where();
        return OpenedDatabase{std::shared_ptr<Database>(std::move(*db)), "postgresql: " + where};
    }
    return wire::fail("unknown database URL scheme (expected sqlite:PATH or "
                      "postgresql://USER@HOST/DBNAME)");
}

} // namespace qm::app
