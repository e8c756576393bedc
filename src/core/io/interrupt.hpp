#pragma once
// Long reads and writes ask, every so often, whether the caller wants them
// to stop (a Python script answers Ctrl-C this way). The question is a plain
// function pointer with a context, so the engine stays free of Python; an
// empty Interrupt never stops anything.
#include <cstddef>
#include <cstdint>

namespace qel::io {

class Interrupt {
public:
    using Poll = bool (*)(void* context);

    constexpr Interrupt() = default;
    constexpr Interrupt(Poll poll, void* context) : poll_(poll), context_(context) {}

    bool requested() const { return poll_ != nullptr && poll_(context_); }

private:
    Poll poll_ = nullptr;
    void* context_ = nullptr;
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

private:
    Interrupt interrupt_;
    std::uint32_t stride_;
    std::uint32_t count_ = 0;
};

// The reason text of an operation stopped through its Interrupt.
inline constexpr const char* kInterruptedText = "interrupted";

}  // namespace qel::io
