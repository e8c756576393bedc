#pragma once
// A counted reference to shared immutable data, held as two 32-bit words.
//
// A Shape is 24 bytes only while every alternative it holds is 4-byte
// aligned: a polygon in its box form keeps 16 bytes of box plus a form byte,
// and a std::shared_ptr (two 8-byte aligned pointers) beside it would make
// the shape 32 bytes. Polygons and paths therefore count their data
// themselves: the count sits in the data (SharedCount, atomic like
// shared_ptr's, so the viewer's helper thread may copy handles), and the
// pointer is kept in two words read and written through memcpy.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qel::geo {

struct SharedCount {
    mutable std::atomic<uint32_t> refs{1};
};

namespace packed {

static_assert(sizeof(void*) == 8, "a packed reference holds a 64-bit pointer");

template <class T>
const T* load(const void* words) {
    const T* p;
    std::memcpy(&p, words, sizeof p);
    return p;
}

template <class T>
void store(void* words, const T* p) {
    std::memcpy(words, &p, sizeof p);
}

inline void retain(const SharedCount* p) {
    if (p) p->refs.fetch_add(1, std::memory_order_relaxed);
}

// True when the caller held the last count and must destroy the data.
inline bool release(const SharedCount* p) {
    return p && p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

}  // namespace packed

// The plain handle: T derives from SharedCount and offers
// `static void destroy(const T*)`.
template <class T>
class PackedRef {
public:
    PackedRef() = default;
    // Takes over the one count a freshly made T starts with.
    explicit PackedRef(const T* adopted) { packed::store(words_, adopted); }
    PackedRef(const PackedRef& o) : words_{o.words_[0], o.words_[1]} { packed::retain(get()); }
    PackedRef(PackedRef&& o) noexcept : words_{o.words_[0], o.words_[1]} { o.words_[0] = o.words_[1] = 0; }
    PackedRef& operator=(PackedRef o) noexcept {
        std::swap(words_[0], o.words_[0]);
        std::swap(words_[1], o.words_[1]);
        return *this;
    }
    ~PackedRef() {
        if (packed::release(get())) T::destroy(get());
    }

    const T* get() const { return packed::load<T>(words_); }
    explicit operator bool() const { return get() != nullptr; }

private:
    uint32_t words_[2] = {0, 0};
};

}  // namespace qel::geo
