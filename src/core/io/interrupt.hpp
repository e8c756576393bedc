#pragma once
// Long reads and writes ask, every so often, whether the caller wants them
// to stop (a Python script answers Ctrl-C this way). The question is a plain
// function pointer with a context, so the engine stays free of Python; an
// empty Interrupt never stops anything.
//
// The same loops report how far they are: an Interrupt may carry a
// ByteProgress that they update at each look (a host thread shows a bar
// from it while the work runs on another thread).
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qel::io {

// Bytes of a file read (decoded) or written (encoded) so far. Written by the
// working thread, read by any other.
struct ByteProgress {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};  // 0 while the size is not known
};

class Interrupt {
public:
    using Poll = bool (*)(void* context);

    constexpr Interrupt() = default;
    constexpr Interrupt(Poll poll, void* context, ByteProgress* progress = nullptr)
        : poll_(poll), context_(context), progress_(progress) {}

    bool requested() const { return poll_ != nullptr && poll_(context_); }

    void set_total(std::size_t bytes) const {
        if (progress_) progress_->total.store(bytes, std::memory_order_relaxed);
    }
    void set_done(std::size_t bytes) const {
        if (progress_) progress_->done.store(bytes, std::memory_order_relaxed);
    }

private:
    Poll poll_ = nullptr;
    void* context_ = nullptr;
    ByteProgress* progress_ = nullptr;
};

// Asks its Interrupt once every `stride` steps, so a loop over millions of
// records pays one counter increment per step.
class InterruptEvery {
public:
    explicit InterruptEvery(Interrupt interrupt, std::uint32_t stride = 4096)
        : interrupt_(interrupt), stride_(stride) {}

    bool step() {
        if (++count_ < stride_) return false;
        count_ = 0;
        return interrupt_.requested();
    }
    // The same, reporting `done` bytes at each look.
    bool step(std::size_t done) {
        if (++count_ < stride_) return false;
        count_ = 0;
        interrupt_.set_done(done);
        return interrupt_.requested();
    }

private:
    Interrupt interrupt_;
    std::uint32_t stride_;
    std::uint32_t count_ = 0;
};

// The reason text of an operation stopped through its Interrupt.
inline constexpr const char* kInterruptedText = "interrupted";

}  // namespace qel::io
