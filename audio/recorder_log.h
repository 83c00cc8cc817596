#pragma once
// What the recording engine's parts share: its debug lines.
#include <string>

#include "platform/os/debug_output.h"

inline void RecorderLog(const std::wstring& text) {
  OutputDebugStringW((L"COutputRecorder: " + text + L"\n").c_str());
}
