#include "audio/stream_clock.h"

#include <algorithm>
#include <cmath>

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

void CStreamClock::Note(int64_t placeNs, int64_t arrivalNs) {
  const Bound bound{placeNs, arrivalNs - placeNs};
  if (!m_started) {
    m_started = true;
    StartAt(bound, arrivalNs);
    return;
  }
  const double lineNs = m_offsetNs + m_slope * static_cast<double>(placeNs - m_placeNs);
  if (static_cast<double>(bound.offsetNs) > lineNs + static_cast<double>(kJumpNs)) {
    StartAt(bound, arrivalNs);
    return;
  }
  // The line changes only with the bounds it rests on, and is drawn anew
  // when next asked: a period's buffers are noted together.
  if (NoteBound(bound, arrivalNs)) m_moved = true;
}

int64_t CStreamClock::TimeOf(int64_t placeNs) {
  if (!m_started) return 0;
  if (m_moved) {
    m_moved = false;
    DropSettledBounds();
    Fit();
  }
  return placeNs + std::llround(m_offsetNs + m_slope * static_cast<double>(placeNs - m_placeNs));
}

void CStreamClock::StartAt(const Bound& bound, int64_t arrivalNs) {
  m_moved = false;
  m_count = 0;
  m_openSince = arrivalNs;
  m_first = 0;
  m_open = bound;
  m_placeNs = bound.placeNs;
  m_offsetNs = static_cast<double>(bound.offsetNs);
  m_learnFromNs = bound.placeNs + kSettleNs;
}

bool CStreamClock::NoteBound(const Bound& bound, int64_t arrivalNs) {
  if (arrivalNs - m_openSince < kSlotNs) {
    if (bound.offsetNs > m_open.offsetNs) return false;
    m_open = bound;
    return true;
  }
  // The slot is over: its lowest bound joins the ring (the oldest goes
  // when it is full), and a new slot opens with this buffer.
  if (m_count == kSlots) {
    m_first = (m_first + 1) % kSlots;
    --m_count;
  }
  m_bounds[static_cast<size_t>((m_first + m_count) % kSlots)] = m_open;
  ++m_count;
  m_open = bound;
  m_openSince = arrivalNs;
  return true;
}

const CStreamClock::Bound& CStreamClock::BoundAt(int i) const {
  return i == m_count ? m_open : m_bounds[static_cast<size_t>((m_first + i) % kSlots)];
}

double CStreamClock::HullSlope(int n, const Points& x, const Points& y) const {
  // The lower hull of the bounds, oldest to newest (places only grow).
  std::array<int, kSlots + 1> hull{};
  int size = 0;
  auto at = [](const Points& v, int i) { return v[static_cast<size_t>(i)]; };
  for (int i = 0; i < n; ++i) {
    while (size >= 2) {
      const int a = hull[static_cast<size_t>(size - 2)];
      const int b = hull[static_cast<size_t>(size - 1)];
      if ((at(x, b) - at(x, a)) * (at(y, i) - at(y, a)) - (at(y, b) - at(y, a)) * (at(x, i) - at(x, a)) > 0) break;
      --size;
    }
    hull[static_cast<size_t>(size++)] = i;
  }
  // Its edge over the middle of the stretch.
  const double middle = at(x, n - 1) / 2;
  for (int k = 0; k + 1 < size; ++k) {
    const int left = hull[static_cast<size_t>(k)];
    const int right = hull[static_cast<size_t>(k + 1)];
    if (at(x, right) < middle && k + 2 < size) continue;
    if (at(x, right) <= at(x, left)) break;
    return std::clamp((at(y, right) - at(y, left)) / (at(x, right) - at(x, left)), -kMostSlope, kMostSlope);
  }
  return m_slope;
}

void CStreamClock::DropSettledBounds() {
  // From the newest back, the bounds that lie well above the line.
  int above = 0;
  for (int i = m_count; i >= 0; --i) {
    const Bound& b = BoundAt(i);
    const double lineNs = m_offsetNs + m_slope * static_cast<double>(b.placeNs - m_placeNs);
    if (static_cast<double>(b.offsetNs) <= lineNs + static_cast<double>(kResettleGapNs)) break;
    ++above;
  }
  if (above == 0 || above > m_count) return;
  const int firstAbove = m_count + 1 - above;
  if (BoundAt(m_count).placeNs - BoundAt(firstAbove).placeNs < kResettleNs) return;
  m_first = (m_first + firstAbove) % kSlots;
  m_count -= firstAbove;
}

void CStreamClock::LearnSlope(const Points& xs, const Points& ys) {
  // The slope rests on the closed slots after the stream's start: the open
  // one may hold only a late period. The delay's jitter makes a slope of its
  // own over a short stretch: until the stretch is whole, only what the
  // bounds show beyond it is taken, so that a device that keeps the steady
  // clock is stretched by nothing.
  int learnFrom = 0;
  while (learnFrom < m_count && BoundAt(learnFrom).placeNs < m_learnFromNs) ++learnFrom;
  const int learnt = m_count - learnFrom;
  if (learnt < 2) return;
  Points lx{};
  Points ly{};
  for (int i = 0; i < learnt; ++i) {
    lx[static_cast<size_t>(i)] = xs[static_cast<size_t>(learnFrom + i)] - xs[static_cast<size_t>(learnFrom)];
    ly[static_cast<size_t>(i)] = ys[static_cast<size_t>(learnFrom + i)] - ys[static_cast<size_t>(learnFrom)];
  }
  const double span = lx[static_cast<size_t>(learnt - 1)];
  if (span < static_cast<double>(kLearnNs)) return;
  const double slope = HullSlope(learnt, lx, ly);
  const double full = static_cast<double>(kSlotNs) * kSlots;
  const double doubt = 2 * static_cast<double>(kJitterNs) * std::max(0.0, 1 / span - 1 / full);
  m_slope = slope > doubt ? slope - doubt : slope < -doubt ? slope + doubt : 0;
}

void CStreamClock::Fit() {
  // Relative to the oldest kept bound, so that the products stay exact enough.
  const int n = m_count + 1;
  Points xs{};
  Points ys{};
  const Bound& origin = BoundAt(0);
  for (int i = 0; i < n; ++i) {
    xs[static_cast<size_t>(i)] = static_cast<double>(BoundAt(i).placeNs - origin.placeNs);
    ys[static_cast<size_t>(i)] = static_cast<double>(BoundAt(i).offsetNs - origin.offsetNs);
  }
  LearnSlope(xs, ys);
  // The line of that slope under the newer half of the bounds (the last
  // second's at least), touching the lowest: with a slope still unsure the
  // older ones would place the newest frames the further off, and over the
  // newer half a delay that creeps up for a few seconds and drops back is
  // not followed.
  const double whole = xs[static_cast<size_t>(n - 1)];
  const double from = whole - std::max(whole / 2, static_cast<double>(kPlaceNs));
  int lowest = n - 1;
  for (int i = 0; i < n - 1; ++i) {
    if (xs[static_cast<size_t>(i)] < from) continue;
    const double level = ys[static_cast<size_t>(i)] - m_slope * xs[static_cast<size_t>(i)];
    if (level < ys[static_cast<size_t>(lowest)] - m_slope * xs[static_cast<size_t>(lowest)]) lowest = i;
  }
  m_placeNs = BoundAt(lowest).placeNs;
  m_offsetNs = static_cast<double>(BoundAt(lowest).offsetNs);
}

