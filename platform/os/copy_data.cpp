/*
 * Copies the caller's bytes and sends them as a WM_COPYDATA message, handing back what
 * SendMessageTry answers.
 */
#include "platform/os/copy_data.h"

#include <cstring>
#include <vector>

#include "platform/os/window_messages.h"

bool SendCopyData(HWND to, HWND from, ULONG_PTR dwData, const void* data, DWORD size, LRESULT* result) {
  if (size && !data) return false;
  std::vector<unsigned char> copy(size);
  if (size) std::memcpy(copy.data(), data, size);
  COPYDATASTRUCT cds;
  cds.dwData = dwData;
  cds.cbData = size;
  // An empty record carries a null pointer, even when the caller passed one.
  cds.lpData = size ? copy.data() : nullptr;
  return SendMessageTry(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds), result);
}
