#include "audio/stream_clock.h"

#include <algorithm>

#include "foundation/steady_clock.h"

std::chrono::nanoseconds FramesTime(int64_t frames, int rate) {
  if (rate <= 0 || frames <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(frames / rate * kNsPerSecond +
                                  ((frames % rate) * kNsPerSecond + rate - 1) / rate);
}

int64_t FramesIn(std::chrono::nanoseconds time, int rate) {
  const int64_t ns = time.count();
  if (rate <= 0 || ns <= 0) return 0;
  return ns / kNsPerSecond * rate + ns % kNsPerSecond * rate / kNsPerSecond;
}

void CStreamLength::Add(int64_t frames, int rate) {
  if (frames <= 0 || rate <= 0) return;
  if (rate != m_rate) {
    // The frames so far become time once, when the rate changes.
    m_before += FramesTime(m_frames, m_rate);
    m_frames = 0;
    m_rate = rate;
  }
  m_frames += frames;
}

std::chrono::nanoseconds CStreamLength::Time() const { return m_before + FramesTime(m_frames, m_rate); }

int64_t CStreamClock::Note(int64_t frames, int rate, int64_t arrivalNs) {
  const int64_t before = m_length.Time().count();
  m_length.Add(frames, rate);
  const int64_t bound = arrivalNs - m_length.Time().count();
  if (!m_started) {
    m_startNs = bound;
    m_started = true;
  } else {
    const int64_t since = std::max<int64_t>(arrivalNs - m_lastArrivalNs, 0);
    const int64_t risen = m_startNs + since / 1000 * kRiseNsPerSecond / 1000000;
    if (bound > m_startNs + kJumpNs)
      m_startNs = bound;
    else
      m_startNs = std::min(bound, risen);
  }
  m_lastArrivalNs = arrivalNs;
  return before;
}
