#pragma once
// WM_COPYDATA between the program's own windows (there is no such channel
// between processes here). The receiver gets (wParam = the sending window,
// lParam = a COPYDATASTRUCT*) whose bytes are a copy made for the call: they
// are valid only while it handles the message, and a pointer stored inside
// a record must never be followed.
#include <cstdint>

#include "platform/os/win_types.h"

using ULONG_PTR = std::uintptr_t;

struct COPYDATASTRUCT {
  ULONG_PTR dwData = 0;
  DWORD cbData = 0;
  void* lpData = nullptr;
};

// Sends the record to `to` and waits until it was handled (from any thread,
// as SendMessage). False when it could not be delivered.
bool SendCopyData(HWND to, HWND from, ULONG_PTR dwData, const void* data, DWORD size, LRESULT* result = nullptr);
