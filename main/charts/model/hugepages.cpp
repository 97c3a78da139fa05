#include "charts/model/hugepages.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace tl::charts {

namespace {

constexpr size_t kHugePage = kHugeBufferBytes;
constexpr size_t kPage = 4096;

// Not rounded up to whole huge pages: the tail past the last one gets small
// pages, as every new byte costs its clearing.
size_t mappedBytes(size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

} // namespace

void *allocateSeriesBuffer(size_t bytes)
{
    if (bytes < kHugeBufferBytes)
        return ::operator new(bytes);
    // Mapped one huge page larger, then trimmed to an aligned start.
    const size_t size = mappedBytes(bytes);
    void *raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const size_t tail = kHugePage - (aligned - start))
        ::munmap(reinterpret_cast<void *>(aligned + size), tail);
    void *p = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: where huge pages are off, the buffer gets 4 kB pages.
    ::madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void freeSeriesBuffer(void *p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < kHugeBufferBytes)
        ::operator delete(p);
    else
        ::munmap(p, mappedBytes(bytes));
}

} // namespace tl::charts
