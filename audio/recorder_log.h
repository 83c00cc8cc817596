#pragma once
// What the recording engine's parts share: its debug lines and its clock.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/os/debug_output.h"

inline void RecorderLog(const std::wstring& text) {
  OutputDebugStringW((L"COutputRecorder: " + text + L"\n").c_str());
}

// The steady clock, in ns: the moments of the sources' frames are on it.
inline int64_t RecorderNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
