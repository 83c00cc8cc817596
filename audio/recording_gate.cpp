/*
 * Keeps the open and closed stretches of a recording as one ascending list of moments and cuts
 * blocks of frames against it. The parity of the list is the state: odd is open, even is closed,
 * empty is not started. Start must come first, since Open and Close do nothing on an empty list.
 * Each method takes the lock itself, so none may call another that locks.
 */
#include "audio/recording_gate.h"

#include <algorithm>
#include <climits>

#include "audio/stream_clock.h"
#include "foundation/steady_clock.h"

void CRecordingGate::Start(int64_t ns, int64_t endNs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_moments.clear();
  m_moments.push_back(ns);
  m_endNs = endNs;
}

void CRecordingGate::Open(int64_t ns) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_moments.empty() || m_moments.size() % 2 == 1) return;
  // A stamp earlier than the last moment is raised to it, which keeps the list ascending; the
  // stretch between is then empty.
  m_moments.push_back(std::max(ns, m_moments.back()));
}

void CRecordingGate::Close(int64_t ns) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_moments.size() % 2 == 0) return;
  m_moments.push_back(std::max(ns, m_moments.back()));
}

int64_t CRecordingGate::StartNs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_moments.empty() ? 0 : m_moments.front();
}

int64_t CRecordingGate::EndNs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool closed = !m_moments.empty() && m_moments.size() % 2 == 0;
  // A pause at or after the set end does not move the end.
  if (closed && (m_endNs == 0 || m_moments.back() < m_endNs)) return m_moments.back();
  return m_endNs;
}

int CRecordingGate::OpenRuns(int64_t startNs, int frames, int rate, int from, Runs& runs) const {
  runs.count = 0;
  if (frames <= 0 || rate <= 0) return frames;
  std::lock_guard<std::mutex> lock(m_mutex);
  const int64_t endNs = startNs + FramesTime(frames, rate).count();
  const int64_t last = m_endNs != 0 ? m_endNs : INT64_MAX;
  for (size_t i = 0; i < m_moments.size(); i += 2) {
    const int64_t open = m_moments[i];
    const int64_t close = std::min(i + 1 < m_moments.size() ? m_moments[i + 1] : INT64_MAX, last);
    if (close <= startNs) continue;             // before the block
    if (open >= endNs || open >= last) break;   // after it
    const int first = std::max(FirstFrameFrom(startNs, open, frames, rate), from);
    const int end = close == INT64_MAX ? frames : FirstFrameFrom(startNs, close, frames, rate);
    if (end <= first) continue;
    // The runs are full: the next look starts at this run's first frame, so the runs already
    // handed out end before it and are not repeated.
    if (runs.count == Runs::kMost) return first;
    runs.first[runs.count] = first;
    runs.length[runs.count] = end - first;
    ++runs.count;
  }
  return frames;
}

int CRecordingGate::FirstFrameFrom(int64_t startNs, int64_t ns, int frames, int rate) {
  if (ns <= startNs) return 0;
  const int64_t after = ns - startNs;
  // Also bounds `after` by the block's length, so the product below stays small even for a far-off
  // close.
  if (after >= FramesTime(frames, rate).count()) return frames;
  // Frame i's moment is startNs + i / rate: the first i with i * 1e9 >= after * rate.
  const int64_t first = (after * rate + kNsPerSecond - 1) / kNsPerSecond;
  // In a 480-frame block at 48000 Hz, a moment 1000000 ns in gives frame 48, and 1000001 ns gives
  // 49.
  return static_cast<int>(std::min<int64_t>(first, frames));
}
