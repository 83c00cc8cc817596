/*
 * Keeps the last known server state in one atomic and writes a debug line only on a change to
 * unreachable.
 */
#include "platform/endpoints/pulse_log.h"

#include <atomic>
#include <string>

#include "platform/os/debug_output.h"

namespace {
// 0 unknown, 1 reachable, 2 unreachable
std::atomic<int> g_lastState{0};
}  // namespace

void ReportPulseReachable(bool reachable, const char* reason) {
  int now = reachable ? 1 : 2;
  // The exchange stores and compares in one step, so concurrent reports of one loss write one
  // line.
  if (g_lastState.exchange(now) == now || reachable) return;
  std::string line = "audio endpoints: no PulseAudio server reachable (";
  line += reason ? reason : "unknown";
  line += "); no sound devices are listed\n";
  OutputDebugStringA(line.c_str());
}
