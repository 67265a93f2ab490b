#pragma once
// Passwords at rest: argon2id (libsodium) with a salt of its own per
// password, as the self-describing "$argon2id$..." text. Digests stored by
// older versions (16 bytes of MD5 over the GBK form) are still recognised,
// so that their users can log in once and get the slow hash in their place.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm {

// Work factors: about 20 ms and 19 MiB per hash on one core, the lower end
// of what argon2id is recommended with, since every login pays it.
struct PasswordCost {
    unsigned long long opsLimit = 2;
    std::size_t memLimit = std::size_t{19} << 20;
};

// The argon2id text of `password` (UTF-8 as sent), ready to store; empty
// only when the machine is out of memory.
std::string hashPassword(std::string_view password, const PasswordCost &cost = {});

// A password as the desk sends it to log in, and as every statement that sets
// one stores it: blanks at both ends dropped, quotes removed, "<" and ">" as
// "《" and "》". A password chosen on the server's side (the administrator's
// of init) is stored in this form so that typing it at the desk logs in.
std::string deskPasswordForm(std::string_view typed);

enum class PasswordMatch {
    No,
    Yes,
    Legacy, // the stored value is the old MD5 digest: store hashPassword() in its place
};

PasswordMatch verifyPassword(std::span<const std::uint8_t> stored, std::string_view password);

} // namespace qm
