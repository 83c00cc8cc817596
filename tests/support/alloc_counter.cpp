#include "tests/support/alloc_counter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RECORDER_CAN_COUNT_ALLOCATIONS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

namespace testsupport {

#ifdef RECORDER_CAN_COUNT_ALLOCATIONS
namespace {

thread_local bool t_counting = false;
thread_local long t_allocations = 0;

void OnAllocation(const volatile void*, size_t) {
  if (t_counting) ++t_allocations;
}
void OnFree(const volatile void*) {}

bool InstallHooks() {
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
#else
std::optional<long> CountAllocations(const std::function<void()>& fn) {
  fn();
  return std::nullopt;
}
#endif

}  // namespace testsupport
