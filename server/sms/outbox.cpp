/*
 * Records one SMS batch as one SmsOutbox row per number, inside schema::inTransaction. The first
 * number's row is inserted with a null BatchID, and the key it returns becomes the batch id. Every
 * later row then carries that id. Any failed statement or a non-integer key returns its error
 * through the transaction and out of recordBatch.
 */
#include "outbox.h"

#include "schema/sql_text.h"

namespace qm::sms {

Result<std::int64_t> recordBatch(Connection &c, const OutboxBatch &batch) {
    if (batch.numbers.empty())
        return wire::fail("a batch needs at least one number");
    const Dialect d = c.dialect();
    std::int64_t batchId = 0;
    auto written = schema::inTransaction(c, [&]() -> Result<void> {
        auto row = [&](const std::string &number, Value id) {
            return Statement(schema::statement(
                d,
                "INSERT INTO SmsOutbox (BatchID, CorpID, Mobile, Content, Cell, SendTime) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING ID",
                {std::move(id), batch.corpId, number, batch.content, batch.cell,
                 batch.sendTime}));
        };
        auto first = c.scalar(row(batch.numbers.front(), wire::Null{}));
        if (!first)
            return first.error();
        const auto *id = std::get_if<std::int64_t>(&*first);
        if (!id)
            return wire::fail("the outbox gave no row id");
        batchId = *id;
        // The first row was inserted before its own key existed, so its BatchID is set here.
        // Without this step, the first recipient would not match BatchID = id.
        if (auto r = c.execute(schema::statement(d, "UPDATE SmsOutbox SET BatchID = ?1 WHERE ID = ?1",
                                                 {batchId}),
                               nullptr);
            !r)
            return r.error();
        for (std::size_t i = 1; i < batch.numbers.size(); ++i)
            if (auto r = c.scalar(row(batch.numbers[i], batchId)); !r)
                return r.error();
        return {};
    });
    if (!written)
        return written.error();
    return batchId;
}

} // namespace qm::sms
