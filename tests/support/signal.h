#pragma once
// Tone generation and measurement for tests that check what audio came out.
#include <cstdint>
#include <vector>

namespace testsupport {

// Mono sine of `seconds` at `amplitude` (0..1 of full scale).
std::vector<float> MakeSine(double frequency, double amplitude, int rate, double seconds);
std::vector<int16_t> ToS16(const std::vector<float>& samples);
std::vector<float> FromS16(const std::vector<int16_t>& samples);

// Samples of one channel of an interleaved buffer.
std::vector<float> Channel(const std::vector<float>& interleaved, int channels, int channel);

double Rms(const std::vector<float>& samples);
double Peak(const std::vector<float>& samples);
// Level in dB of full scale (a full-scale sine reads -3 dB); -200 for silence.
double RmsDbfs(const std::vector<float>& samples);

// Amplitude (0..1) of the component at `frequency` (Goertzel over the whole buffer).
double ToneAmplitude(const std::vector<float>& samples, int rate, double frequency);

// The tone's amplitude over windows of `window` seconds, their median: a
// recording that follows a device's clock may bend the pitch by a few
// tenths of a percent, which a long window would take for a weaker tone.
double ToneLevel(const std::vector<float>& samples, int rate, double frequency, double window = 0.05);

// The longest stretch (seconds) in which the tone at `frequency` falls
// below `amplitude`, measured in windows of `window` seconds (a stretch is
// a run of whole windows).
double LongestToneGap(const std::vector<float>& samples, int rate, double frequency, double amplitude,
                      double window);

// Where the tone at `frequency` falls silent for between `shortest` and
// `longest` seconds (a mark cut into it): each dip's middle, in seconds
// from the start, to about a millisecond.
std::vector<double> ToneDips(const std::vector<float>& samples, int rate, double frequency, double shortest,
                             double longest);

// The strongest frequency between `low` and `high` Hz, to about 1 Hz.
double DominantFrequency(const std::vector<float>& samples, int rate, double low = 20,
                         double high = 8000);

}  // namespace testsupport
