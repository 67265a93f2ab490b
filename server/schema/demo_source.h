#pragma once
// Deterministic building blocks of the demo data: a seeded generator, a
// calendar, and the word lists that make names look real.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::schema::demo_source {

// splitmix64: the same sequence on every platform and library, unlike the
// standard distributions.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <class T>
    const T &pick(const std::vector<T> &items) {
        return items[static_cast<std::size_t>(between(0, std::int64_t(items.size()) - 1))];
    }
    std::string digits(int count) {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += static_cast<char>('0' + between(0, 9));
        return s;
    }

private:
    std::uint64_t m_state;
};

// A moment as whole seconds since the epoch, local wall time.
using Seconds = std::int64_t;

Seconds localNow();
std::string dateText(Seconds t);     // yyyy-MM-dd
std::string dateTimeText(Seconds t); // yyyy-MM-dd hh:mm:ss
constexpr Seconds kDay = 86400;

struct City {
    std::string_view province;
    std::string_view city;
    std::string_view areaCode;
};

const std::vector<City> &cities();
const std::vector<std::string_view> &brandWords();
struct Industry {
    std::string_view word;  // part of the company name
    std::string_view trade; // the dictionary value of 客户行业
};
const std::vector<Industry> &industries();
const std::vector<std::string_view> &surnames();
const std::vector<std::string_view> &givenNames();
const std::vector<std::string_view> &duties();
const std::vector<std::string_view> &followUpTexts();

} // namespace qm::schema::demo_source
