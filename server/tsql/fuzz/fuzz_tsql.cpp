// libFuzzer entry: arbitrary text into the translator over a small
// catalogue. Any crash, sanitizer report or uncaught exception is a fault;
// errors answered as values are the expected outcome for most inputs. Each
// input is translated twice so that the cache-hit path runs as well.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "printer.h"
#include "tsql.h"

namespace {

std::vector<qm::TableInfo> catalogue() {
    using CT = wire::ColumnType;
    return {
        {"Client", false, {{"ID", CT::Integer}, {"UUID", CT::Integer}, {"ClientName", CT::Text},
                           {"NoGetMoney", CT::Money}, {"INDATE", CT::DateTime}, {"NextDate", CT::Date}}},
        {"UserInfo", false, {{"ID", CT::Integer}, {"UNAME", CT::Text}, {"Pwd", CT::Bytes}, {"OrgID", CT::Integer}}},
        {"vUserInfo", true, {{"ID", CT::Integer}, {"UNAME", CT::Text}, {"OrgName", CT::Text}}},
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static auto translator = qm::makeTsqlTranslator(catalogue(), qm::Dialect::SQLite);
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto first = translator->translate(text);
    auto second = translator->translate(text);
    if (first.ok() != second.ok())
        __builtin_trap();
    // Whatever parses must print to text that parses again. The printer
    // parenthesises every operator, so a text near the nesting limit may
    // exceed it once printed; that refusal is the limit working.
    auto parsed = qm::tsql::parseText(text);
    if (parsed.ok()) {
        auto again = qm::tsql::parseText(qm::tsql::printTsql(*parsed));
        if (!again.ok() && again.error().message.find("nested too deeply") == std::string::npos)
            __builtin_trap();
    }
    return 0;
}
