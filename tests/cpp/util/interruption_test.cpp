// The interruption poll: never asked without one, asked at most once per
// interval however often points are passed, and a stop unwinds as
// Interrupted.
#include <gtest/gtest.h>

#include <chrono>

#include "util/interruption.hpp"

using namespace qel::util;

namespace {

int g_asked = 0;
bool g_stop = false;

bool counting_poll() {
    ++g_asked;
    return g_stop;
}

// Installs counting_poll for one test and restores the previous poll.
struct CountingPoll {
    InterruptPoll previous;
    explicit CountingPoll(bool stop) : previous(set_interrupt_poll(counting_poll)) {
        g_asked = 0;
        g_stop = stop;
    }
    ~CountingPoll() { set_interrupt_poll(previous); }
};

// Passes points for `ms` milliseconds; true when one threw Interrupted.
bool busy(std::chrono::milliseconds ms, uint32_t stride) {
    InterruptPoint point(stride);
    const auto end = std::chrono::steady_clock::now() + ms;
    try {
        while (std::chrono::steady_clock::now() < end) point.step();
    } catch (const Interrupted&) {
        return true;
    }
    return false;
}

}  // namespace

TEST(Interruption, WithoutPollNothingStops) {
    const InterruptPoll previous = set_interrupt_poll(nullptr);
    EXPECT_FALSE(busy(std::chrono::milliseconds(30), 1));
    set_interrupt_poll(previous);
}

TEST(Interruption, PollIsAskedAtMostOncePerInterval) {
    CountingPoll poll(false);
    EXPECT_FALSE(busy(std::chrono::milliseconds(100), 1));
    // 100 ms at one ask per 10 ms: about ten, never thousands.
    EXPECT_GE(g_asked, 5);
    EXPECT_LE(g_asked, 100 / kPollInterval.count() + 1);
}

TEST(Interruption, StopThrowsWithinOneInterval) {
    CountingPoll poll(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(busy(std::chrono::milliseconds(2000), 64));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_GE(g_asked, 1);
}
