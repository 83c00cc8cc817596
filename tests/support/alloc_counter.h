#pragma once
// Counts the heap allocations that code makes on the calling thread, through
// the sanitizers' allocation hooks (the test build runs under a sanitizer);
// a build without one cannot count.
#include <functional>
#include <optional>

namespace testsupport {

// The allocations `fn` made on this thread (other threads' do not count);
// nullopt when this build cannot count.
std::optional<long> CountAllocations(const std::function<void()>& fn);

}  // namespace testsupport
