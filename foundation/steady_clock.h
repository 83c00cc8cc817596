#pragma once
// The program's one steady clock in nanoseconds. The moments the capture
// callbacks stamp on their buffers, the recording's start and stop, and
// the places of the sources' frames are all compared on it, so they must
// all be read from here.
#include <chrono>
#include <cstdint>

inline constexpr int64_t kNsPerSecond = 1000000000;

// Nanoseconds of the steady clock (CLOCK_MONOTONIC): safe in a real-time
// callback, it neither locks nor allocates.
inline int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
