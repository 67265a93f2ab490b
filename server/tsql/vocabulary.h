#pragma once
// The functions of the client's Transact-SQL, declared once: for each its
// arity, how the analyser types it and how each dialect spells it. The
// analyser and the emitters only look a call up here; the run-time bodies the
// spellings call (tsql_*) live in sqlite_functions.cpp and postgres_support.cpp.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"

namespace qm::tsql {

// What a type rule may ask of the analyser. Each answers false after
// recording an error.
class Typing {
public:
    // Converts `e` to `target` (literals when bound, others at run time).
    virtual bool coerce(Expr &e, Type target) = 0;
    // A date argument: texts become datetimes, anything else but a date is refused.
    virtual bool dateArg(Expr &e) = 0;
    virtual bool refuse(std::string message, std::size_t offset) = 0;

protected:
    ~Typing() = default;
};

// Types a call whose arguments are analysed and counted: sets e.type.
using TypeRule = bool (*)(Typing &, Expr &);
// Prints a call whose arguments are printed.
using Spelling = std::string (*)(const Expr &, const std::vector<std::string> &args);

struct FunctionEntry {
    std::string_view name; // upper case, as the lexer gives it
    std::size_t minArgs = 0;
    std::size_t maxArgs = 0;
    bool aggregate = false;     // takes DISTINCT
    bool datePartFirst = false; // a date part (DAY, MONTH, ...) before the arguments
    TypeRule type = nullptr;
    Spelling sqlite = nullptr;
    Spelling postgres = nullptr;
};

// The entry of an upper-case function name; nullptr when there is none.
const FunctionEntry *findFunction(std::string_view name);

// name(arg, arg, ...)
std::string callSql(std::string_view name, const std::vector<std::string> &args);

// SQL Server's type classes and names, for rules and messages.
bool isNumeric(Type t);
bool isDate(Type t);
const char *typeName(Type t);
// The type both meet in, by SQL Server's precedence (Null yields to the other).
Type commonType(Type a, Type b);
int precedence(Type t);

} // namespace qm::tsql
