/*
 * Passes the calls on to gettid and to the standard library's sleep.
 */
#include "platform/os/thread_util.h"

#include <unistd.h>

#include <chrono>
#include <thread>

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
