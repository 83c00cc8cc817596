/*
 * Makes sine tones, converts samples between float and 16-bit, and measures level, pitch and
 * interruptions in float buffers. ToneAmplitude is the base of most measurements: the gap and
 * level functions run it over consecutive windows, the pitch search over one candidate frequency
 * after another. ToneDips makes its own sums, since its windows overlap. Nothing is kept between
 * calls, and a buffer shorter than one window gives 0 or an empty list.
 */
#include "tests/support/signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace testsupport {

std::vector<float> MakeSine(double frequency, double amplitude, int rate, double seconds) {
  const size_t n = static_cast<size_t>(seconds * rate);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
  return out;
}

std::vector<int16_t> ToS16(const std::vector<float>& samples) {
  std::vector<int16_t> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::lround(samples[i] * 32767.0), -32768L, 32767L));
  return out;
}

std::vector<float> FromS16(const std::vector<int16_t>& samples) {
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 32768.0f;
  return out;
}

std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel) {
  std::vector<float> out;
  out.reserve(interleaved.size() / channels);
  // Starts at the channel's offset and steps a whole frame: channel 1 of a stereo buffer takes
  // samples 1, 3, 5.
  for (size_t i = channel; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

double Rms(const std::vector<float>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return std::sqrt(sum / samples.size());
}

double Peak(const std::vector<float>& samples) {
  double peak = 0;
  for (float s : samples) peak = std::max(peak, double(std::fabs(s)));
  return peak;
}

double RmsDbfs(const std::vector<float>& samples) {
  double rms = Rms(samples);
  // The fixed floor stands in for the logarithm of 0, which would be minus infinity.
  return rms > 0 ? 20 * std::log10(rms) : -200;
}

double ToneAmplitude(const std::vector<float>& samples, int rate, double frequency) {
  if (samples.empty()) return 0;
  const double w = 2 * std::numbers::pi * frequency / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float x : samples) {
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude of the sum at this frequency. A sine of amplitude A over N samples gives
  // about A * N / 2, so 0.5 over 48000 samples gives 12000, and 2 * 12000 / 48000 is 0.5 again.
  // Rounding can push a power near 0 below it, which the square root must not see.
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / samples.size();
}

double LongestToneGap(const std::vector<float>& samples, int rate, double frequency, double amplitude,
                      double window) {
  const size_t size = static_cast<size_t>(window * rate);
  if (size == 0) return 0;
  size_t run = 0, longest = 0;
  for (size_t at = 0; at + size <= samples.size(); at += size) {
    const std::vector<float> part(samples.begin() + static_cast<long>(at), samples.begin() + static_cast<long>(at + size));
    // One window at or above the threshold ends the run. With 0.05 s windows, three weak ones in a
    // row make 0.15 s; a remainder shorter than a window is not measured.
    run = ToneAmplitude(part, rate, frequency) < amplitude ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return static_cast<double>(longest * size) / rate;
}

double ToneLevel(const std::vector<float>& samples, int rate, double frequency, double window) {
  const size_t size = static_cast<size_t>(window * rate);
  if (size == 0 || samples.size() < size) return 0;
  std::vector<double> levels;
  for (size_t at = 0; at + size <= samples.size(); at += size) {
    const std::vector<float> part(samples.begin() + static_cast<long>(at), samples.begin() + static_cast<long>(at + size));
    levels.push_back(ToneAmplitude(part, rate, frequency));
  }
  // Only the middle element needs its sorted place. With an even count this is the upper of the
  // two middle ones: index 2 of 4.
  std::nth_element(levels.begin(), levels.begin() + static_cast<long>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

std::vector<double> ToneDips(const std::vector<float>& samples, int rate, double frequency, double shortest,
                             double longest) {
  // The tone's amplitude over 4 ms, a millisecond apart.
  const size_t hop = static_cast<size_t>(rate / 1000);
  constexpr size_t kHops = 4;
  const double w = 2 * std::numbers::pi * frequency / rate;
  std::vector<std::pair<double, double>> parts;
  for (size_t at = 0; at + hop <= samples.size(); at += hop) {
    double re = 0, im = 0;
    for (size_t k = at; k < at + hop; ++k) {
      // The phase runs on from the start of the buffer, not of the hop, so that neighbouring hops
      // can simply be added below to give the sum over a longer window.
      re += samples[k] * std::cos(w * static_cast<double>(k));
      im -= samples[k] * std::sin(w * static_cast<double>(k));
    }
    parts.emplace_back(re, im);
  }
  std::vector<double> amplitude;
  for (size_t i = 0; i + kHops <= parts.size(); ++i) {
    double re = 0, im = 0;
    for (size_t j = i; j < i + kHops; ++j) {
      re += parts[j].first;
      im += parts[j].second;
    }
    amplitude.push_back(2 * std::hypot(re, im) / static_cast<double>(kHops * hop));
  }
  if (amplitude.empty()) return {};
  std::vector<double> sorted = amplitude;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  // Relative to the median, so the recording's overall level does not matter: a tone at 0.5 counts
  // as silent below 0.15.
  const double quiet = sorted[sorted.size() / 2] * 0.3;
  const auto middleOf = [&](size_t i) { return (static_cast<double>(i * hop) + kHops * hop / 2.0) / rate; };
  std::vector<double> dips;
  for (size_t i = 0; i < amplitude.size();) {
    if (amplitude[i] >= quiet) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < amplitude.size() && amplitude[end] < quiet) ++end;
    // Measured between the middles of the first and last quiet windows, so a single quiet window
    // has length 0. Both limits are exclusive.
    const double length = middleOf(end - 1) - middleOf(i);
    if (length > shortest && length < longest) dips.push_back((middleOf(i) + middleOf(end - 1)) / 2);
    i = end;
  }
  return dips;
}

double DominantFrequency(const std::vector<float>& samples, int rate, double low, double high) {
  // At most one second, from the middle, keeps the scan cheap.
  std::vector<float> window = samples;
  if (window.size() > static_cast<size_t>(rate)) {
    size_t start = (window.size() - rate) / 2;
    window.assign(samples.begin() + start, samples.begin() + start + rate);
  }
  auto scan = [&](double from, double to, double step) {
    // Starting below any amplitude lets the first candidate win even in silence, which therefore
    // answers `low`; on a tie the lower frequency stays.
    double best = from, bestAmp = -1;
    for (double f = from; f <= to; f += step) {
      double a = ToneAmplitude(window, rate, f);
      if (a > bestAmp) { bestAmp = a; best = f; }
    }
    return best;
  };
  // Coarse steps of 10 Hz up to half the rate at most, then steps of 0.5 Hz around the winner: 440
  // is searched again from 430 to 450.
  double coarse = scan(low, std::min(high, rate / 2.0), 10);
  return scan(std::max(low, coarse - 10), coarse + 10, 0.5);
}

}  // namespace testsupport
