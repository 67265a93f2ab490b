#include "translators.h"

#include <iostream>

#include "service/passthrough_translator.h"
#ifdef QM_HAVE_TSQL
#include "sqlite_functions.h"
#include "tsql.h"
#endif

namespace qm::app {

std::function<void(sqlite3 *)> sqliteOpenHook() {
#ifdef QM_HAVE_TSQL
    return [](sqlite3 *db) { tsql::registerSqliteFunctions(db); };
#else
    return {};
#endif
}

TranslatorFactory translatorFactory(const Service &service) {
#ifdef QM_HAVE_TSQL
    (void)service;
    return [](Database &db) -> std::unique_ptr<Translator> {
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
        return makeTsqlTranslator(std::move(catalogue), db.dialect());
    };
#else
    const Service *svc = &service;
    return [svc](Database &) -> std::unique_ptr<Translator> {
        return std::make_unique<PassthroughTranslator>(
            [svc](std::string_view name) { return svc->isProcedure(name); });
    };
#endif
}

} // namespace qm::app
