#pragma once
// Per-object reader/writer access. Every bound object carries a BorrowFlag:
// any number of readers, or exactly one writer. A conflicting request fails
// at once (no waiting) with
//   RuntimeError "Already mutably borrowed"  (reader refused: a writer holds it)
//   RuntimeError "Already borrowed"          (writer refused: someone holds it)
// ReadGuard / WriteGuard take the access in their constructor (throwing
// PythonError on conflict) and give it back in their destructor.
//
// The call machinery (call.hpp) takes the receiver's access first and then
// each argument's, all before the bound C++ function runs, so a refused call
// has done nothing. In single-threaded code a conflict arises when one
// object is both the receiver of a changing method and one of its arguments.
// The state is atomic so that free-threaded interpreters stay safe too.
#include <atomic>
#include <cstdint>
#include <utility>

#include "bind/error.hpp"

namespace qel::python::bind {

class BorrowFlag {
public:
    bool try_read() noexcept {
        intptr_t s = state_.load(std::memory_order_relaxed);
        while (s >= 0)
            if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire)) return true;
        return false;
    }
    void end_read() noexcept { state_.fetch_sub(1, std::memory_order_release); }
    bool try_write() noexcept {
        intptr_t expected = 0;
        return state_.compare_exchange_strong(expected, kWriting, std::memory_order_acquire);
    }
    void end_write() noexcept { state_.store(0, std::memory_order_release); }

private:
    static constexpr intptr_t kWriting = -1;
    std::atomic<intptr_t> state_{0};  // readers, or kWriting
};

class ReadGuard {
public:
    explicit ReadGuard(BorrowFlag& f) : f_(&f) {
        if (!f.try_read()) raise(PyExc_RuntimeError, "Already mutably borrowed");
    }
    ReadGuard(ReadGuard&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() {
        if (f_) f_->end_read();
    }

private:
    BorrowFlag* f_;
};

class WriteGuard {
public:
    explicit WriteGuard(BorrowFlag& f) : f_(&f) {
        if (!f.try_write()) raise(PyExc_RuntimeError, "Already borrowed");
    }
    WriteGuard(WriteGuard&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
        if (f_) f_->end_write();
    }

private:
    BorrowFlag* f_;
};

}  // namespace qel::python::bind
