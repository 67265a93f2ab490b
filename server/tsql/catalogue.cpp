/*
 * Looks up tables and views by name without regard to ASCII case. The constructor maps each
 * table's upper-cased name to its position in the owned vector, and find() upper-cases the asked
 * name the same way. column() scans a table's columns one by one. typeOf and columnTypeOf map
 * between wire column types and analysed types.
 */
#include "catalogue.h"

#include "lexer.h"

namespace qm::tsql {

Catalogue::Catalogue(std::vector<TableInfo> tables) : m_tables(std::move(tables)) {
    // When two names upper-case alike, emplace keeps the first entry, so find() answers the
    // earlier table.
    for (std::size_t i = 0; i < m_tables.size(); ++i)
        m_byUpperName.emplace(toUpperAscii(m_tables[i].name), i);
}

const TableInfo *Catalogue::find(std::string_view name) const {
    auto it = m_byUpperName.find(toUpperAscii(name));
    // The pointer is into m_tables, which no shown member changes after construction.
    return it == m_byUpperName.end() ? nullptr : &m_tables[it->second];
}

int Catalogue::column(const TableInfo &table, std::string_view name) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (equalsIgnoreCase(table.columns[i].name, name))
            return static_cast<int>(i);
    return -1;
}

Type typeOf(wire::ColumnType type) {
    switch (type) {
    case wire::ColumnType::Integer: return Type::Integer;
    case wire::ColumnType::Float: return Type::Float;
    case wire::ColumnType::Money: return Type::Money;
    case wire::ColumnType::Text: return Type::Text;
    case wire::ColumnType::Date: return Type::Date;
    case wire::ColumnType::DateTime: return Type::DateTime;
    case wire::ColumnType::Boolean: return Type::Boolean;
    case wire::ColumnType::Bytes: return Type::Bytes;
    }
    return Type::Text;
}

wire::ColumnType columnTypeOf(Type type) {
    switch (type) {
    case Type::Integer: return wire::ColumnType::Integer;
    case Type::Float: return wire::ColumnType::Float;
    case Type::Money: return wire::ColumnType::Money;
    case Type::Date: return wire::ColumnType::Date;
    case Type::DateTime: return wire::ColumnType::DateTime;
    case Type::Boolean: return wire::ColumnType::Boolean;
    case Type::Bytes: return wire::ColumnType::Bytes;
    case Type::Text:
    // Null and Unknown have no column type of their own, so they travel as text.
    case Type::Null:
    case Type::Unknown: return wire::ColumnType::Text;
    }
    return wire::ColumnType::Text;
}

} // namespace qm::tsql
