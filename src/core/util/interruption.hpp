#pragma once
// Stopping long computations from outside (a Python script's Ctrl-C).
//
// The DRC checks, the insertion check and the legalizer are deep loops that
// carry no context object, so, like the warning sink, the question "should
// this stop?" is process-wide: a host installs one poll function
// (set_interrupt_poll) and the loops pass interruption points. A point
// costs a counter increment; every `stride` steps it reads the clock, and
// at most once per kPollInterval it asks the poll. When the poll says stop,
// the point throws Interrupted, which unwinds to the host's entry point.
//
// So code that passes a point must be exception safe: the points sit in
// computations that build their own results from data they only read, so
// unwinding frees those results and leaves every input as it was. Without
// an installed poll a point never throws (the engine's own tests, the
// benchmarks).
//
// Strides: a loop whose step takes microseconds or more uses stride 1; a
// loop of nanosecond steps a larger stride, so that the clock is read about
// once per microsecond of work.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace qel::util {

// Thrown by an interruption point when the poll asked to stop. Deliberately
// not a std::exception: nothing that catches engine failures may take it
// for one.
struct Interrupted {};

// Answers true when the work in progress should stop. Called on the thread
// that runs the work, at most once per kPollInterval.
using InterruptPoll = bool (*)();

inline constexpr std::chrono::milliseconds kPollInterval{10};

// Installs `poll` (nullptr: never stop) and returns the one it replaces.
InterruptPoll set_interrupt_poll(InterruptPoll poll);

// Installs a poll for the lifetime of the guard (nullptr: work that must
// not stop half-way, such as a window loop that is not written to unwind).
class ScopedInterruptPoll {
public:
    explicit ScopedInterruptPoll(InterruptPoll poll) : previous_(set_interrupt_poll(poll)) {}
    ~ScopedInterruptPoll() { set_interrupt_poll(previous_); }
    ScopedInterruptPoll(const ScopedInterruptPoll&) = delete;
    ScopedInterruptPoll& operator=(const ScopedInterruptPoll&) = delete;

private:
    InterruptPoll previous_;
};

// For the lifetime of the guard, points passed on this thread also stop
// (throw Interrupted) as soon as `flag` is set: worker threads, which cannot
// ask a host's poll, watch the flag their run shares instead.
class ScopedStopFlag {
public:
    explicit ScopedStopFlag(const std::atomic<bool>* flag);
    ~ScopedStopFlag();
    ScopedStopFlag(const ScopedStopFlag&) = delete;
    ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Asks the poll now if kPollInterval has passed since this thread last did;
// throws Interrupted when it says stop.
void poll_interrupt();

// One loop's interruption point: step() is the counter, every `stride`
// steps it calls poll_interrupt().
class InterruptPoint {
public:
    explicit InterruptPoint(std::uint32_t stride = 1) : stride_(stride == 0 ? 1 : stride) {}

    void step() {
        if (++count_ < stride_) return;
        count_ = 0;
        poll_interrupt();
    }

private:
    std::uint32_t stride_;
    std::uint32_t count_ = 0;
};

}  // namespace qel::util
