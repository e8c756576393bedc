#include "util/interruption.hpp"

namespace qel::util {

namespace {

// Process-wide like the warning sink; atomic because the viewer's helper
// thread may pass points too (its polls then run on that thread, and a host
// poll must answer false where it cannot look).
std::atomic<InterruptPoll> g_poll{nullptr};

// Per thread: when this thread last asked.
thread_local std::chrono::steady_clock::time_point t_last_poll{};
// Per thread: the run's stop flag this thread watches, if any.
thread_local const std::atomic<bool>* t_stop_flag = nullptr;

}  // namespace

InterruptPoll set_interrupt_poll(InterruptPoll poll) { return g_poll.exchange(poll); }

ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* flag) : previous_(t_stop_flag) { t_stop_flag = flag; }
ScopedStopFlag::~ScopedStopFlag() { t_stop_flag = previous_; }

void poll_interrupt() {
    if (t_stop_flag != nullptr && t_stop_flag->load(std::memory_order_relaxed)) throw Interrupted{};
    const InterruptPoll poll = g_poll.load(std::memory_order_relaxed);
    if (poll == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - t_last_poll < kPollInterval) return;
    t_last_poll = now;
    if (poll()) throw Interrupted{};
}

}  // namespace qel::util
