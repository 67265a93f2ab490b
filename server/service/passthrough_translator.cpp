/*
 * Turns a T-SQL text into a Batch without parsing the SQL. The text is split at semicolons outside
 * single quotes. Each statement whose first word the isProcedure callback accepts becomes a
 * ProcCall with its literal arguments. Every other statement is kept as text with no parameters,
 * copied out of the input views.
 */
#include "passthrough_translator.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace qm {

namespace {

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Statements separated by semicolons outside quoted text.
std::optional<std::vector<std::string_view>> splitStatements(std::string_view text) {
    std::vector<std::string_view> out;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'') {
            quoted = !quoted; // a doubled quote toggles twice
        } else if (c == ';' && !quoted) {
            out.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // Only single quotes are tracked, so an odd count leaves quoted set and fails the batch. Empty
    // pieces are dropped, so "a;;b;" gives a and b.
    if (quoted)
        return std::nullopt;
    out.push_back(trim(text.substr(start)));
    std::erase_if(out, [](std::string_view s) { return s.empty(); });
    return out;
}

// "Name 'a','b', 3" -> the arguments; nullopt when the rest is not a plain
// list of quoted texts and numbers.
std::optional<std::vector<Value>> procArgs(std::string_view rest) {
    std::vector<Value> args;
    rest = trim(rest);
    while (!rest.empty()) {
        // A quoted argument ends at a lone quote, and a doubled quote adds one quote, so 'it''s'
        // gives it's. Reaching the end inside the quotes is malformed.
        if (rest.front() == '\'') {
            std::string value;
            std::size_t i = 1;
            for (;; ++i) {
                if (i >= rest.size())
                    return std::nullopt;
                if (rest[i] == '\'') {
                    if (i + 1 < rest.size() && rest[i + 1] == '\'') {
                        value.push_back('\'');
                        ++i;
                        continue;
                    }
                    break;
                }
                value.push_back(rest[i]);
            }
            args.emplace_back(std::move(value));
            rest = trim(rest.substr(i + 1));
        } else {
            // An unquoted argument runs to the next comma and must parse whole as a signed
            // integer, so 3 4 or 1.5 is refused.
            std::size_t end = rest.find(',');
            std::string_view token = trim(rest.substr(0, end));
            std::int64_t number = 0;
            auto r = std::from_chars(token.data(), token.data() + token.size(), number);
            if (token.empty() || r.ec != std::errc() || r.ptr != token.data() + token.size())
                return std::nullopt;
            args.emplace_back(number);
            rest = end == std::string_view::npos ? std::string_view{} : trim(rest.substr(end));
        }
        // Only a comma may follow an argument, and a trailing comma is refused: 'a', 3 gives two
        // values, while 'a' 3 and 'a', fail.
        if (rest.empty())
            break;
        if (rest.front() != ',')
            return std::nullopt;
        rest = trim(rest.substr(1));
        if (rest.empty())
            return std::nullopt;
    }
    return args;
}

} // namespace

PassthroughTranslator::PassthroughTranslator(IsProcedure isProcedure)
    : m_isProcedure(std::move(isProcedure)) {}

Result<Batch> PassthroughTranslator::translate(std::string_view tsql) {
    auto statements = splitStatements(tsql);
    if (!statements)
        return wire::fail("unterminated quoted text");
    if (statements->empty())
        return wire::fail("empty statement");
    Batch batch;
    for (std::string_view s : *statements) {
        // The name ends at whitespace or a quote, so PP_X'a' names PP_X. Without an isProcedure
        // callback, every statement stays text.
        std::size_t nameEnd = 0;
        while (nameEnd < s.size() && !isSpace(s[nameEnd]) && s[nameEnd] != '\'')
            ++nameEnd;
        std::string_view name = s.substr(0, nameEnd);
        if (m_isProcedure && m_isProcedure(name)) {
            auto args = procArgs(s.substr(nameEnd));
            if (!args)
                return wire::fail("malformed arguments of procedure " + std::string(name));
            batch.items.emplace_back(ProcCall{std::string(name), std::move(*args)});
            continue;
        }
        batch.items.emplace_back(Statement{std::string(s), {}, {}});
    }
    return batch;
}

} // namespace qm
