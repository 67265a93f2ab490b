#pragma once
// Tables and views that statements may name, found without regard to case
// and answered in their catalogue spelling.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast.h"
#include "translator.h"

namespace qm::tsql {

class Catalogue {
public:
    explicit Catalogue(std::vector<TableInfo> tables);

    // nullptr when there is no such table or view.
    const TableInfo *find(std::string_view name) const;

    // Index of the column in `table`, or -1.
    static int column(const TableInfo &table, std::string_view name);

private:
    std::vector<TableInfo> m_tables;
    std::unordered_map<std::string, std::size_t> m_byUpperName;
};

Type typeOf(wire::ColumnType type);
wire::ColumnType columnTypeOf(Type type);

} // namespace qm::tsql
