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

enum class PasswordMatch {
    No,
    Yes,
    Legacy, // the stored value is the old MD5 digest: store hashPassword() in its place
};

PasswordMatch verifyPassword(std::span<const std::uint8_t> stored, std::string_view password);

} // namespace qm
