// The test audio server's virtual microphone carries sound: a tone played
// into the sink "micsink" comes back from the source "micsrc" at its level
// and frequency.
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/audio_server.h"
#include "tests/support/signal.h"

namespace {

constexpr int kRate = 48000;

struct SimpleCloser {
  void operator()(pa_simple* s) const { pa_simple_free(s); }
};
using SimpleStream = std::unique_ptr<pa_simple, SimpleCloser>;

SimpleStream Open(pa_stream_direction_t direction, const char* device, std::string& error) {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
  int code = 0;
  pa_simple* s = pa_simple_new(nullptr, "recorder-tests", direction, device, "test tone", &spec, nullptr,
                               nullptr, &code);
  if (!s) error = std::string(device) + ": " + pa_strerror(code);
  return SimpleStream(s);
}

}  // namespace

TEST(TestServerAudio, ToneIntoMicSinkComesBackFromMicSource) {
  REQUIRE_TEST_AUDIO_SERVER();
  std::string error;
  SimpleStream record = Open(PA_STREAM_RECORD, "micsrc", error);
  ASSERT_TRUE(record) << error;
  SimpleStream play = Open(PA_STREAM_PLAYBACK, "micsink", error);
  ASSERT_TRUE(play) << error;

  const double kFrequency = 440, kAmplitude = 0.5;
  const std::vector<float> tone = testsupport::MakeSine(kFrequency, kAmplitude, kRate, 1.0);
  int playError = 0;
  std::thread player([&] {
    int code = 0;
    if (pa_simple_write(play.get(), tone.data(), tone.size() * sizeof(float), &code) < 0 ||
        pa_simple_drain(play.get(), &code) < 0)
      playError = code;
  });

  // The monitor is paced by the null sink's clock, so reads never stall.
  std::vector<float> captured(static_cast<size_t>(kRate * 2.5));
  int code = 0;
  const size_t chunk = kRate / 10;
  bool readOk = true;
  for (size_t at = 0; at < captured.size() && readOk; at += chunk)
    readOk = pa_simple_read(record.get(), captured.data() + at, std::min(chunk, captured.size() - at) * sizeof(float),
                            &code) >= 0;
  player.join();
  ASSERT_TRUE(readOk) << pa_strerror(code);
  ASSERT_EQ(playError, 0) << pa_strerror(playError);

  // Measure half a second well inside the tone, wherever the latency put it.
  size_t onset = 0;
  while (onset < captured.size() && std::fabs(captured[onset]) < 0.05f) ++onset;
  ASSERT_LT(onset + kRate * 0.7, captured.size()) << "no tone arrived (onset at sample " << onset << ")";
  std::vector<float> steady(captured.begin() + onset + kRate / 10, captured.begin() + onset + kRate * 6 / 10);

  EXPECT_NEAR(testsupport::DominantFrequency(steady, kRate), kFrequency, 3);
  EXPECT_NEAR(testsupport::ToneAmplitude(steady, kRate, kFrequency), kAmplitude, 0.05);
  EXPECT_NEAR(testsupport::Rms(steady), kAmplitude / std::sqrt(2.0), 0.04);
}
