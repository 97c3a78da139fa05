#pragma once

#include <cstddef>

namespace tl::charts {

// Storage for the long arrays of the chart series and their pyramids. A
// buffer of kHugeBufferBytes (one huge page) or more is a mapping of its
// own, starting on a 2 MB boundary and offered to the kernel's transparent
// huge pages, so filling it costs one page fault per 2 MB instead of one
// per 4 kB: the first trend of 30 nights fills about 30 MB of new memory,
// and a fault costs tens of microseconds on a virtual machine. Smaller
// buffers come from the heap.
inline constexpr size_t kHugeBufferBytes = size_t(2) << 20;

void *allocateSeriesBuffer(size_t bytes);
void freeSeriesBuffer(void *p, size_t bytes) noexcept;

template <class T> struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U> &) noexcept { }
    T *allocate(size_t n) { return static_cast<T *>(allocateSeriesBuffer(n * sizeof(T))); }
    void deallocate(T *p, size_t n) noexcept { freeSeriesBuffer(p, n * sizeof(T)); }
    friend bool operator==(const HugePageAllocator &, const HugePageAllocator &) { return true; }
};

} // namespace tl::charts
