/*
 * Provides the two things the server wires into each SQLite connection and each database: a hook
 * that registers extra SQL functions on a connection, and a factory that reads a database's tables
 * once and builds the Transact-SQL translator over them. A catalogue that can't be read is
 * reported on stderr, and the translator is then made over an empty one.
 */
#include "translators.h"

#include <iostream>

#include "schema/catalogue_facts.h"
#include "sqlite_functions.h"
#include "tsql.h"

namespace qm::app {

std::function<void(sqlite3 *)> sqliteOpenHook() {
    return [](sqlite3 *db) { tsql::registerSqliteFunctions(db); };
}

TranslatorFactory translatorFactory() { return translatorFactory(TsqlOptions{}); }

TranslatorFactory translatorFactory(TsqlOptions options) {
    return [options](Database &db) -> std::unique_ptr<Translator> {
        // The translator types statements against the tables and views as
        // they are when the server starts.
        std::vector<TableInfo> catalogue;
        // If no connection can be borrowed, the catalogue stays empty and only the warning below
        // reports it.
        if (auto lease = db.acquire()) {
            if (auto tables = (*lease)->describe()) {
                auto trigram = schema::hasTrigramIndexes(**lease);
                // Warns only when the check succeeded, answered no and there are tables; a failed
                // check is passed on as false.
                if (trigram && !*trigram && !tables->empty())
                    std::cerr << "qmserver: warning: the database has no trigram indexes (made "
                                 "before them): LIKE searches read every row\n";
                catalogue = schema::withModelFacts(std::move(*tables), trigram && *trigram);
            } else {
                std::cerr << "qmserver: cannot read the catalogue: " << tables.error().message
                          << "\n";
            }
        }
        if (catalogue.empty())
            std::cerr << "qmserver: warning: the database holds no tables (run qmserver init)\n";
        return makeTsqlTranslator(std::move(catalogue), db.dialect(), options);
    };
}

} // namespace qm::app
