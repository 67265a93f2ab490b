// Requests beyond the gate's slots are admitted in arrival order.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/admission.h"

namespace qm {
namespace {

TEST(AdmissionGate, WaitersGetFreedSlotsInArrivalOrder) {
    // One slot: each waiter records itself while it holds the slot, so the
    // recorded order is the order of admission.
    AdmissionGate gate(1);
    gate.enter(); // the slot is taken
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            AdmissionGate::Pass pass(gate);
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
        // The next one arrives only once this one is queued.
        while (gate.waiting() != static_cast<std::size_t>(i + 1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty()) << "admitted while no slot was free";
    }
    gate.leave();
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
} // namespace qm
