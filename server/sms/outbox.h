#pragma once
// The gateway's outbox: one row per recipient of every accepted batch, in the
// table SmsOutbox of port 1's database.

#include <cstdint>
#include <string>
#include <vector>

#include "backends/backend.h"

namespace qm::sms {

struct OutboxBatch {
    std::string corpId;
    std::vector<std::string> numbers; // one row each, repeats included
    std::string content;
    std::string cell;
    std::string sendTime;
};

// Records the batch in one transaction and answers its id: the key of its
// first row, so ids are positive and rise from batch to batch.
Result<std::int64_t> recordBatch(Connection &connection, const OutboxBatch &batch);

} // namespace qm::sms
