// The translations kept stay within their byte budget however many distinct
// large statements arrive, and one too big to keep is not kept at all.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "statement_cache.h"

namespace qm::tsql {
namespace {

std::shared_ptr<const BatchTemplate> templateOf(std::size_t sqlBytes) {
    auto batch = std::make_shared<BatchTemplate>();
    StatementTemplate t;
    t.sql.assign(sqlBytes, 'x');
    batch->items.emplace_back(std::move(t));
    batch->facts.emplace_back();
    return batch;
}

TEST(TranslationCache, StaysWithinItsByteBudget) {
    const std::size_t budget = std::size_t{1} << 20;
    StatementCache cache(2048, budget);
    // 700 distinct shapes of 16 KiB of key and 16 KiB of SQL each.
    for (int i = 0; i < 700; ++i) {
        const std::string key = std::to_string(i) + std::string(16 << 10, 'k');
        cache.put(key, templateOf(16 << 10));
        ASSERT_LE(cache.bytes(), budget) << "after " << i;
        ASSERT_NE(cache.find(key), nullptr) << "the newest is kept";
    }
    EXPECT_GT(cache.size(), 4u);

    // Over a sixteenth of the budget: not kept, and it no longer stands for
    // the shape it replaces.
    cache.put("small", templateOf(100));
    cache.put("small", templateOf(budget / 8));
    EXPECT_EQ(cache.find("small"), nullptr);
    EXPECT_LE(cache.bytes(), budget);
}

} // namespace
} // namespace qm::tsql
