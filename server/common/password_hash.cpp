/*
 * Hashes and checks passwords with libsodium's argon2id text format, and still accepts the 16-byte
 * MD5 digest of the GBK form for stored values without the argon2id prefix. deskPasswordForm
 * normalises typed text the way the desk sends it. libsodium is initialised once before any hash
 * or check.
 */
#include "password_hash.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <sodium.h>

#include "text_codec.h"

namespace qm {

namespace {

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // sodium_init returns 0 the first time, 1 when already initialised and -1 on failure, so
        // only a failure aborts.
        if (sodium_init() < 0)
            std::abort(); // no usable random source: nothing can be hashed safely
    });
}

} // namespace

std::string hashPassword(std::string_view password, const PasswordCost &cost) {
    initialiseOnce();
    // crypto_pwhash_STRBYTES has room for the NUL-terminated text, and returning out copies up to
    // that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.opsLimit, cost.memLimit) != 0)
        return {};
    return out;
}

PasswordMatch verifyPassword(std::span<const std::uint8_t> stored, std::string_view password) {
    initialiseOnce();
    constexpr std::string_view prefix = crypto_pwhash_argon2id_STRPREFIX;
    const std::string_view text(reinterpret_cast<const char *>(stored.data()), stored.size());
    if (text.starts_with(prefix)) {
        // The library wants the text NUL-terminated.
        const std::string hash(text);
        return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0
                   ? PasswordMatch::Yes
                   : PasswordMatch::No;
    }
    // A stored value that is neither argon2id text nor exactly 16 bytes never matches.
    if (stored.size() != 16)
        return PasswordMatch::No;
    const auto digest = hashBytesMd5(password);
    // sodium_memcmp takes the same time wherever the bytes differ.
    return sodium_memcmp(digest.data(), stored.data(), digest.size()) == 0 ? PasswordMatch::Legacy
                                                                          : PasswordMatch::No;
}

std::string deskPasswordForm(std::string_view typed) {
    // Blank means space or any byte from tab to carriage return (0x09 to 0x0D).
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!typed.empty() && blank(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && blank(typed.back()))
        typed.remove_suffix(1);
    std::string out;
    out.reserve(typed.size());
    // Each angle bracket becomes a three-byte UTF-8 character, so the result can outgrow the
    // reserved size.
    for (char c : typed) {
        if (c == '\'')
            continue;
        if (c == '<')
            out += "\u300a";
        else if (c == '>')
            out += "\u300b";
        else
            out += c;
    }
    return out;
}

} // namespace qm
