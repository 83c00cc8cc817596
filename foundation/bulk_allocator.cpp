#include "foundation/bulk_allocator.h"

#include <sys/mman.h>

namespace {

constexpr size_t kPage = size_t{4} << 10;
constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a block gets a mapping of its own.
constexpr size_t kMappedFrom = size_t{256} << 10;

constexpr uintptr_t RoundUp(uintptr_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* AllocateBulk(size_t bytes) {
  if (bytes < kMappedFrom) return ::operator new(bytes);
  if (bytes > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const size_t size = RoundUp(bytes, kPage);
  // One huge page more than needed, so that the block can start on a
  // huge-page boundary; the slack on either side is given back at once.
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t block = RoundUp(start, kHugePage);
  if (block > start) munmap(raw, block - start);
  munmap(reinterpret_cast<void*>(block + size), start + size + kHugePage - (block + size));
  // Without huge pages (disabled, or an old kernel) the first call fails
  // and the block is ordinary memory; without the second its pages come at
  // their first touch.
  const size_t huge = size / kHugePage * kHugePage;
  if (huge > 0) madvise(reinterpret_cast<void*>(block), huge, MADV_HUGEPAGE);
  madvise(reinterpret_cast<void*>(block), size, MADV_POPULATE_WRITE);
  return reinterpret_cast<void*>(block);
}

void FreeBulk(void* block, size_t bytes) noexcept {
  if (bytes < kMappedFrom) {
    ::operator delete(block);
  } else {
    munmap(block, RoundUp(bytes, kPage));
  }
}
