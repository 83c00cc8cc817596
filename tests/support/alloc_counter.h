#pragma once
// Counts the heap allocations that code makes on the calling thread, through
// the sanitizers' allocation hooks (the test build runs under a sanitizer);
// a build without one cannot count.
#include <cstddef>
#include <functional>
#include <optional>

namespace testsupport {

// The allocations `fn` made on this thread (other threads' do not count);
// nullopt when this build cannot count.
std::optional<long> CountAllocations(const std::function<void()>& fn);

// How far the heap this thread holds grew at most while `fn` ran, in bytes
// (its allocations less what it freed, at the highest point); nullopt when
// this build cannot see allocations.
std::optional<std::size_t> PeakHeapGrowth(const std::function<void()>& fn);

}  // namespace testsupport
