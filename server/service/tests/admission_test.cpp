// Requests beyond the gate's slots are admitted in arrival order.

#include <atomic>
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
    gate.enter("x"); // the slot is taken
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            AdmissionGate::Pass pass(gate, "u" + std::to_string(i));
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
    EXPECT_GT(gate.saturatedFor().count(), 0);
    gate.leave("x");
    for (auto &t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(gate.saturatedFor().count(), 0);
}

TEST(AdmissionGate, NoUserHoldsMoreThanHisShare) {
    // Four slots, two per user: the heavy user's third request waits while a
    // later request of another user goes in.
    AdmissionGate gate(4);
    ASSERT_EQ(gate.perUser(), 2u);
    gate.enter("heavy");
    gate.enter("heavy");
    std::atomic<bool> thirdIn{false}, otherIn{false};
    std::thread third([&] {
        AdmissionGate::Pass pass(gate, "heavy");
        thirdIn = true;
    });
    while (gate.waiting() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread other([&] {
        AdmissionGate::Pass pass(gate, "desk");
        otherIn = true;
    });
    other.join();
    EXPECT_TRUE(otherIn);
    EXPECT_FALSE(thirdIn);
    gate.leave("heavy");
    third.join();
    EXPECT_TRUE(thirdIn);
    gate.leave("heavy");
}

} // namespace
} // namespace qm
