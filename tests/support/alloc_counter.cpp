/*
 * Counts what a function allocates, or how far its heap grows, through malloc and free hooks of
 * the sanitizer runtime. The hooks run on whichever thread allocates and touch only that thread's
 * flags and totals, so a caller switches its own thread's flag on, runs the function and reads the
 * result. When the hooks cannot be had, the function still runs and the answer is nullopt.
 */
#include "tests/support/alloc_counter.h"

#include <algorithm>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RECORDER_CAN_COUNT_ALLOCATIONS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace testsupport {

#ifdef RECORDER_CAN_COUNT_ALLOCATIONS
namespace {

thread_local bool t_counting = false;
thread_local long t_allocations = 0;
thread_local bool t_measuring = false;
thread_local long long t_held = 0;  // bytes allocated less bytes freed while measuring
thread_local long long t_peak = 0;

void OnAllocation(const volatile void*, size_t size) {
  if (t_counting) ++t_allocations;
  if (t_measuring) {
    t_held += static_cast<long long>(size);
    t_peak = std::max(t_peak, t_held);
  }
}
void OnFree(const volatile void* p) {
  // Freeing a block from before the measurement takes t_held below zero: free 100 bytes, then
  // allocate 60, and it stands at -40 while the peak stays 0.
  if (t_measuring && p) t_held -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

bool InstallHooks() {
  // The static installs the hooks once per process, however many calls ask.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnAllocation, &OnFree) != 0;
  return installed;
}

}  // namespace

std::optional<long> CountAllocations(const std::function<void()>& fn) {
  if (!InstallHooks()) {
    fn();
    return std::nullopt;
  }
  const long before = t_allocations;
  t_counting = true;
  fn();
  t_counting = false;
  return t_allocations - before;
}

std::optional<std::size_t> PeakHeapGrowth(const std::function<void()>& fn) {
  if (!InstallHooks()) {
    fn();
    return std::nullopt;
  }
  t_held = 0;
  t_peak = 0;
  t_measuring = true;
  fn();
  t_measuring = false;
  return static_cast<std::size_t>(t_peak);
}
#else
std::optional<long> CountAllocations(const std::function<void()>& fn) {
  fn();
  return std::nullopt;
}

std::optional<std::size_t> PeakHeapGrowth(const std::function<void()>& fn) {
  fn();
  return std::nullopt;
}
#endif

}  // namespace testsupport
