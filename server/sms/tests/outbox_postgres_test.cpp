// The outbox on PostgreSQL: identity keys handed back by RETURNING, the batch
// id written into the batch's first row.

#include <gtest/gtest.h>

#include "postgres_database.h"
#include "sms/outbox.h"

namespace qm::testing {
namespace {

TEST(PgOutbox, RecordsBatchesWithRisingIds) {
    PgSeeded db;
    ASSERT_TRUE(db.ok());
    sms::OutboxBatch batch{"crmdemo", {"13800000000", "13800000000", "13900000000"}, "您好【测试】", "", ""};
    auto first = sms::recordBatch(db.db(), batch);
    ASSERT_TRUE(first) << first.error().message;
    batch.numbers = {"13700000000"};
    auto second = sms::recordBatch(db.db(), batch);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_GT(*first, 0);
    EXPECT_GT(*second, *first);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM SmsOutbox WHERE BatchID = ?1", {*first}), 3);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM SmsOutbox WHERE BatchID = ?1 AND Content = ?2",
                       {*second, std::string("您好【测试】")}),
              1);
}

} // namespace
} // namespace qm::testing
