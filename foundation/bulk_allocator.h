#pragma once
// An allocator for containers of megabytes that fill at once, such as the
// recorded-file list of a hundred thousand rows. A block of 256 KiB or more
// is mapped on its own and its pages are put in at once: the whole huge
// pages it fills as transparent huge pages (one page fault per 2 MiB instead
// of one per 4 KiB page; a fault takes 15-50 us on a virtual machine, which
// made most of a large list's load time), the rest as ordinary pages in one
// call. A block never holds more memory than its size rounded up to a page:
// a huge page it would only partly fill is not used. Smaller blocks come
// from the heap.
#include <cstddef>
#include <cstdint>
#include <new>

void* AllocateBulk(size_t bytes);
void FreeBulk(void* block, size_t bytes) noexcept;

template <class T>
struct BulkAllocator {
  using value_type = T;

  BulkAllocator() = default;
  template <class U>
  BulkAllocator(const BulkAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateBulk(n * sizeof(T)));
  }
  void deallocate(T* block, size_t n) noexcept { FreeBulk(block, n * sizeof(T)); }

  template <class U>
  bool operator==(const BulkAllocator<U>&) const noexcept {
    return true;
  }
};
