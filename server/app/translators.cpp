#include "translators.h"

#include <iostream>

#include "sqlite_functions.h"
#include "tsql.h"

namespace qm::app {

std::function<void(sqlite3 *)> sqliteOpenHook() {
    return [](sqlite3 *db) { tsql::registerSqliteFunctions(db); };
}

TranslatorFactory translatorFactory(std::size_t cacheBytes) {
    return [cacheBytes](Database &db) -> std::unique_ptr<Translator> {
        // The translator types statements against the tables and views as
        // they are when the server starts.
        std::vector<TableInfo> catalogue;
        if (auto lease = db.acquire()) {
            if (auto tables = (*lease)->describe())
                catalogue = std::move(*tables);
            else
                std::cerr << "qmserver: cannot read the catalogue: " << tables.error().message
                          << "\n";
        }
        if (catalogue.empty())
            std::cerr << "qmserver: warning: the database holds no tables (run qmserver init)\n";
        TsqlOptions options;
        options.cacheBytes = cacheBytes;
        return makeTsqlTranslator(std::move(catalogue), db.dialect(), options);
    };
}

} // namespace qm::app
