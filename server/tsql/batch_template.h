#pragma once
// The translation of one statement shape: SQL text with numbered parameters
// and, for each parameter, which literal of the source text fills it and how
// it is converted. The statement cache keeps these; binding a new set of
// literals to a template is all that a cache hit costs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast.h"
#include "translator.h"
#include "lexer.h"

namespace qm::tsql {

struct ParamSlot {
    std::size_t literal = 0;
    Conversion conversion = Conversion::None;
};

struct StatementTemplate {
    std::string sql;
    std::vector<ParamSlot> params; // ?1..?n in order
    std::vector<ParamSlot> checks; // literals that are validated but bound to nothing
    std::vector<wire::ColumnType> resultTypes;
};

struct ProcTemplate {
    struct Arg {
        bool isNull = false;
        bool negate = false;
        std::size_t literal = 0;
    };
    std::string name;
    std::vector<Arg> args;
};

// StatementFacts of one statement shape, literals named by their index.
struct FactsTemplate {
    Verb verb = Verb::Select;
    std::string table;
    std::vector<std::string> columns;
    bool readsSecret = false;
    bool writesSecret = false;
    std::optional<std::size_t> passwordLiteral;
    std::optional<std::size_t> passwordParam;
    std::optional<std::size_t> keyLiteral;
    std::vector<std::optional<std::size_t>> values;
};

// A literal that shaped the SQL text itself: a template applies to another text
// only when its literal reads the same (the n of varchar(n), the 0 of a
// DATEDIFF range), or when it narrows by trigrams the same (a LIKE pattern).
struct Pin {
    enum class Kind { Text, Trigrams } kind = Kind::Text;
    std::size_t literal = 0;
    std::string text;     // Text
    bool narrows = false; // Trigrams
};

struct BatchTemplate {
    std::vector<std::variant<StatementTemplate, ProcTemplate>> items;
    std::vector<FactsTemplate> facts; // one per item
    std::vector<Pin> pins;
};

// One literal of the source text, in order of appearance.
struct LiteralValue {
    TokenKind kind = TokenKind::String;
    std::size_t offset = 0;
    std::string text;
};

// Converts one literal as its context demands; errors in SQL Server's words.
wire::Result<Value> convertLiteral(Conversion conversion, const LiteralValue &literal);

// Fills a template with the literals of one text.
wire::Result<Batch> instantiate(const BatchTemplate &batch, const std::vector<LiteralValue> &literals);

bool pinsMatch(const BatchTemplate &batch, const std::vector<LiteralValue> &literals);

// UTF-16LE bytes of UTF-8 text: what HashBytes hashes for an nvarchar.
std::string utf16leOf(std::string_view utf8);

// Text reading shared by literal conversion and the SQLite functions, so a
// literal and a stored text convert by the same rules.
std::string_view trimBlanks(std::string_view s); // leading and trailing blanks and tabs
// A whole number with an optional sign; nullopt for anything else or out of range.
std::optional<std::int64_t> readInteger(std::string_view s);
// Plain decimal notation, optionally with an exponent: what SQL Server
// accepts for money and float; nullopt for anything else or out of range.
std::optional<double> readNumber(std::string_view s);

} // namespace qm::tsql
