// Literal conversion follows SQL Server's implicit conversion rules: a text
// that spells a number fills a number column, an empty text is 0, anything
// else is an error instead of being stored as it stands.

#include "batch_template.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/text_codec.h"
#include "date_time.h"
#include "like_pattern.h"

namespace qm::tsql {

namespace {

// Shows at most the first 40 characters of the literal, followed by "...", so a long text cannot
// swamp the message; the type name is the SQL Server spelling the caller passes.
wire::Error conversionError(const LiteralValue &lit, const char *type) {
    std::string shown = lit.text.size() > 40 ? lit.text.substr(0, 40) + "..." : lit.text;
    return wire::Error{"conversion failed when converting the value '" + shown + "' to data type " +
                           type + " (literal at " + std::to_string(lit.offset) + ")",
                       wire::ErrorCode::Conversion};
}

wire::Bytes toBytes(const std::array<std::uint8_t, 16> &digest) {
    return wire::Bytes(digest.begin(), digest.end());
}

// An unconverted number literal keeps its most exact form: "12" becomes int64 12 and "12.5"
// becomes double 12.5. "99999999999999999999" overflows readInteger and becomes the double 1e20.
// Only text that neither reader accepts stays text.
Value numberValue(const std::string &text) {
    if (text.find_first_of(".eE") == std::string::npos) {
        if (auto v = readInteger(text))
            return *v;
    }
    if (auto d = readNumber(text))
        return *d;
    return text;
}

} // namespace

// Only spaces and tabs are stripped; newlines and other whitespace remain and make the later
// readers fail.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// from_chars does not accept a leading '+', so one is removed first. Empty input, trailing
// characters and int64 overflow (result_out_of_range) all give nullopt.
std::optional<std::int64_t> readInteger(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// The grammar is checked by hand before strtod, so forms strtod would otherwise take, such as
// leading spaces, hex, "inf" or "nan", are refused. A digit is needed on either side of the dot:
// ".5" and "5." pass but "." does not. An exponent needs its own digits.
std::optional<double> readNumber(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, digits = true;
    }
    if (!digits)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        bool exp = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, exp = true;
        if (!exp)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    // string_view need not be null-terminated, and strtod reads up to a terminator.
    std::string copy(s);
    errno = 0;
    double v = std::strtod(copy.c_str(), nullptr);
    // A value too large for a double comes back as infinity with ERANGE and is refused rather than
    // stored.
    if (errno == ERANGE || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string utf16leOf(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        // The lead byte gives the count of continuation bytes; 0x3F >> extra keeps its payload
        // bits: 0x1F, 0x0F or 0x07.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) {
            cp = c & (0x3F >> extra);
            for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        // A sequence cut short at the end of the input still advances past its expected length, so
        // the loop ends.
        i += 1 + extra;
        auto put = [&](std::uint32_t u) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        };
        // U+1F600: 0x1F600 - 0x10000 = 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
        // 0xDE00. Each unit is written low byte first.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Turns one literal into the bound value its analysed Conversion asks for. A number literal and a
// text literal can give different results for the same text.
wire::Result<Value> convertLiteral(Conversion conversion, const LiteralValue &lit) {
    const bool number = lit.kind == TokenKind::Number;
    switch (conversion) {
    case Conversion::None:
        if (number)
            return numberValue(lit.text);
        return Value{lit.text};
    case Conversion::ToText:
        return Value{lit.text};
    case Conversion::ToInteger: {
        // Empty text gives 0 and "  12 " gives 12. A number literal 12.7 truncates to 12 and -12.7
        // to -12, but the text '12.7' is an error. The 9.2e18 bound keeps the cast inside the
        // int64 range.
        std::string_view s = trimBlanks(lit.text);
        if (s.empty() && !number)
            return Value{std::int64_t{0}};
        if (auto v = readInteger(s))
            return Value{*v};
        // A decimal number literal truncates into an int; a decimal text does not.
        if (number) {
            if (auto d = readNumber(s); d && std::fabs(*d) < 9.2e18)
                return Value{static_cast<std::int64_t>(std::trunc(*d))};
        }
        return conversionError(lit, "int");
    }
    case Conversion::ToBoolean: {
        // Any nonzero number is true: '2.5' gives 1 and '0.0' gives 0. The words true and false
        // match in any case.
        std::string_view s = trimBlanks(lit.text);
        if (s.empty())
            return Value{std::int64_t{0}};
        if (equalsIgnoreCase(s, "true"))
            return Value{std::int64_t{1}};
        if (equalsIgnoreCase(s, "false"))
            return Value{std::int64_t{0}};
        if (auto d = readNumber(s))
            return Value{std::int64_t{*d != 0 ? 1 : 0}};
        return conversionError(lit, "bit");
    }
    case Conversion::ToNumber: {
        std::string_view s = trimBlanks(lit.text);
        if (s.empty())
            return Value{std::int64_t{0}};
        // Integer-looking text stays int64, so '12' binds as 12 and not 12.0. The error always
        // names money, even for a float context.
        if (s.find_first_of(".eE") == std::string_view::npos)
            if (auto v = readInteger(s))
                return Value{*v};
        if (auto d = readNumber(s))
            return Value{*d};
        return conversionError(lit, "money");
    }
    case Conversion::ToDate:
    case Conversion::ToDateTime: {
        // A number literal is never taken as a date. Empty text formats a default DateTime.
        if (number)
            return conversionError(lit, "datetime");
        std::string_view s = trimBlanks(lit.text);
        DateTime d;
        if (!s.empty()) {
            auto parsed = parseDateTime(s);
            if (!parsed)
                return conversionError(lit, conversion == Conversion::ToDate ? "date" : "datetime");
            d = *parsed;
        }
        return Value{conversion == Conversion::ToDate ? formatDate(d) : formatDateTime(d)};
    }
    case Conversion::TopCount: {
        // Only a number literal passes, so the text '5' and the number 5.0 are both refused, as is
        // any negative value.
        auto v = readInteger(lit.text);
        if (!number || !v || *v < 0)
            return wire::Error{"TOP needs a whole number (at " + std::to_string(lit.offset) + ")"};
        return Value{*v};
    }
    case Conversion::Md5Gbk:
        return Value{toBytes(hashBytesMd5(lit.text))};
    case Conversion::Md5Utf16:
        return Value{toBytes(md5(utf16leOf(lit.text)))};
    case Conversion::TrigramMatch:
        return Value{trigramMatch(lit.text)};
    case Conversion::TrigramLike:
        return Value{trigramLike(lit.text)};
    case Conversion::CheckMd5:
        // The algorithm name is only checked. It binds Null, since no SQL parameter takes it.
        if (!equalsIgnoreCase(trimBlanks(lit.text), "md5"))
            return wire::Error{"HashBytes: unsupported algorithm '" + lit.text.substr(0, 20) +
                               "' (literal at " + std::to_string(lit.offset) + ")"};
        return Value{wire::Null{}};
    }
    // Reached only by a Conversion value that none of the cases handles.
    return wire::Error{"internal: unknown conversion"};
}

// Decides whether a cached template still fits new literals. A Text pin needs the exact text. Any
// other pin needs narrowsByTrigrams to answer as it did when the template was built. A pin past
// the end of the literals fails.
bool pinsMatch(const BatchTemplate &batch, const std::vector<LiteralValue> &literals) {
    for (const Pin &pin : batch.pins) {
        if (pin.literal >= literals.size())
            return false;
        const std::string &text = literals[pin.literal].text;
        if (pin.kind == Pin::Kind::Text ? text != pin.text : narrowsByTrigrams(text) != pin.narrows)
            return false;
    }
    return true;
}

// Builds a runnable batch from a template and this run's literals. The first failing conversion
// aborts the whole batch. literals.at throws if a template index is out of range.
wire::Result<Batch> instantiate(const BatchTemplate &batch, const std::vector<LiteralValue> &literals) {
    Batch out;
    out.items.reserve(batch.items.size());
    for (const auto &item : batch.items) {
        if (const auto *st = std::get_if<StatementTemplate>(&item)) {
            Statement s;
            s.sql = st->sql;
            s.resultTypes = st->resultTypes;
            // Checks run the conversion only for its error; the value is thrown away.
            for (const auto &check : st->checks) {
                auto v = convertLiteral(check.conversion, literals.at(check.literal));
                if (!v)
                    return v.error();
            }
            s.params.reserve(st->params.size());
            for (const auto &slot : st->params) {
                auto v = convertLiteral(slot.conversion, literals.at(slot.literal));
                if (!v)
                    return v.error();
                s.params.push_back(std::move(*v));
            }
            out.items.emplace_back(std::move(s));
        } else {
            const auto &proc = std::get<ProcTemplate>(item);
            ProcCall call;
            call.name = proc.name;
            for (const auto &arg : proc.args) {
                if (arg.isNull) {
                    call.args.emplace_back(wire::Null{});
                    continue;
                }
                // Conversion::None never returns an error in convertLiteral, so value() is not
                // expected to fail.
                Value v = convertLiteral(Conversion::None, literals.at(arg.literal)).value();
                // Negation applies to int64 and double values; a value left as text keeps its sign
                // as written.
                if (arg.negate) {
                    if (auto *i = std::get_if<std::int64_t>(&v))
                        *i = -*i;
                    else if (auto *d = std::get_if<double>(&v))
                        *d = -*d;
                }
                call.args.push_back(std::move(v));
            }
            out.items.emplace_back(std::move(call));
        }
    }
    out.facts.reserve(batch.facts.size());
    for (const auto &f : batch.facts) {
        StatementFacts facts;
        facts.verb = f.verb;
        facts.table = f.table;
        facts.columns = f.columns;
        facts.readsSecret = f.readsSecret;
        facts.writesSecret = f.writesSecret;
        if (f.passwordLiteral)
            facts.password = literals.at(*f.passwordLiteral).text;
        facts.passwordParam = f.passwordParam;
        // keyId is empty when the literal is not a plain integer.
        if (f.keyLiteral)
            facts.keyId = readInteger(literals.at(*f.keyLiteral).text);
        facts.values.reserve(f.values.size());
        for (const auto &v : f.values)
            facts.values.push_back(v ? std::optional<std::string>(literals.at(*v).text) : std::nullopt);
        out.facts.push_back(std::move(facts));
    }
    return out;
}

} // namespace qm::tsql
