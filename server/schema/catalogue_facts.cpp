/*
 * Adds to an engine-read catalogue the model facts the engine cannot report, and tells whether a
 * database holds the model's trigram indexes. withModelFacts matches each catalogue table by name
 * against the model's views, dated columns and searched columns. hasTrigramIndexes builds the
 * names those indexes take in the connection's dialect and counts how many of them the database
 * lists.
 */
#include "catalogue_facts.h"

#include <algorithm>
#include <cctype>

#include "model.h"

namespace qm::schema {

std::vector<TableInfo> withModelFacts(std::vector<TableInfo> catalogue, bool trigramIndexes) {
    const Model model = crmModel();
    for (auto &t : catalogue) {
        for (const auto &v : model.views) {
            if (v.name != t.name)
                continue;
            // A view column is not-null if the engine said so or the model lists it. The flag can
            // be raised here but never cleared.
            for (auto &c : t.columns)
                c.notNull = c.notNull ||
                            std::find(v.notNull.begin(), v.notNull.end(), c.name) != v.notNull.end();
        }
        for (const auto &d : model.dated)
            if (d.source == t.name)
                t.dated.push_back({std::string(d.column), std::string(d.table), std::string(d.indexed),
                                   std::string(d.tableKey), {}});
        // Without trigram indexes, the table's trigram facts are left as the engine described
        // them.
        if (!trigramIndexes)
            continue;
        for (const auto &s : model.searched) {
            if (s.source != t.name)
                continue;
            // Every table with searched columns is keyed by its ID column.
            t.trigramKey = "ID";
            t.trigram.push_back({std::string(s.column), std::string(s.table), std::string(s.indexed),
                                 std::string(s.tableKey), trigramTable(s.table)});
        }
    }
    return catalogue;
}

Result<bool> hasTrigramIndexes(Connection &connection) {
    const bool sqlite = connection.dialect() == Dialect::SQLite;
    std::vector<std::string> names;
    for (const auto &ix : crmModel().trigram) {
        if (sqlite) {
            names.push_back(trigramTable(ix.table));
            continue;
        }
        // PostgreSQL folds the unquoted index names to lower case.
        std::string name = "tg_" + std::string(ix.table);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        names.push_back(std::move(name));
    }
    std::string list;
    for (const auto &n : names)
        list += (list.empty() ? "'" : ", '") + n + "'";
    // Both queries count the listed names in the current database. The list is each name in single
    // quotes, joined by commas.
    Statement s{sqlite ? "SELECT COUNT(*) FROM sqlite_schema WHERE name IN (" + list + ")"
                       : "SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() "
                         "AND indexname IN (" + list + ")",
                {},
                {}};
    auto n = connection.scalar(s);
    if (!n)
        return n.error();
    auto *count = std::get_if<std::int64_t>(&*n);
    // True only when every expected name was found. A count of any type other than int64 gives
    // false.
    return count && *count == static_cast<std::int64_t>(names.size());
}

} // namespace qm::schema
