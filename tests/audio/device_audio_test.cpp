// Device streams against the test audio server: "spk" (speakers, whose
// monitor is their loopback), "micsink" feeding the virtual microphone "micsrc".
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_device_service.h"
#include "audio/pa_pulse_backend.h"
#include "tests/support/audio_server.h"
#include "tests/support/signal.h"
#include "tests/support/sink_capture.h"

// POSIX leaves it to the program to declare this null-terminated array of environment strings;
// Environment() walks it.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Plays a sine into one sink through an output stream of the device layer.
class TonePlayer {
 public:
  // Only fills in the device's description; nothing plays until Start(). The callback captures
  // this, so the player has to stay at one address while its device is open. A buffer of 4410
  // frames at 44100 Hz is 100 ms of sound.
  TonePlayer(const std::wstring& name, const std::wstring& id, double frequency) : frequency_(frequency) {
    dev_.ModifyInfo([&](CqDevInfo& info) {
      info.type = DEV_TYPE_OUTPUT;
      info.name = name;
      info.id = id;
      info.outChannels = 2;
      info.sampleRate = 44100;
      info.framesPerBuffer = 4410;
      info.onData = [this](void* buffer, unsigned long frames, CqSmplFmt, int channels, int rate, void*) {
        auto* out = static_cast<int16_t*>(buffer);
        for (unsigned long i = 0; i < frames; ++i, ++t_) {
          // t_ runs on from buffer to buffer, so the sine has no jump at their borders. Dividing
          // by the rate handed to the callback keeps the pitch right at whatever rate the stream
          // runs. The peak is half of full scale, about 16383, well above the 0.3 that ExpectTone
          // asks for.
          auto v = static_cast<int16_t>(0.5 * 32767 * std::sin(2 * std::numbers::pi * frequency_ * t_ / rate));
          for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
        }
        return 0;
      };
    });
  }
  int Start() { return CqAudioDevSrv::Instance().OpenDevice(&dev_); }
  // The body runs before the members are destroyed, so the device is closed while the frequency_
  // and t_ its callback uses still exist.
  ~TonePlayer() { CqAudioDevSrv::Instance().CloseDevice(&dev_); }

 private:
  CqAudioDev dev_;
  double frequency_;
  long t_ = 0;
};

// A second of what a capture heard from a tenth after the tone first came,
// however late a busy machine started the player; empty when none came.
std::vector<float> SecondOfTone(SinkCapture& capture, int rate) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t scanned = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<float> heard = capture.All();
    // Each poll resumes where the last one ended. With the first loud sample at 10000 and a rate
    // of 44100, the second taken starts at 14410, which keeps the tone's onset out of the
    // measurement.
    for (size_t i = scanned; i < heard.size(); ++i)
      if (std::abs(heard[i]) > 0.05f) return capture.Take(i + static_cast<size_t>(rate / 10), static_cast<size_t>(rate));
    scanned = heard.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The empty result fails the length check in ExpectTone, so a tone that never came is reported
  // there.
  return {};
}

// The length check returns early from this helper alone, before too short a recording is analysed.
// At 44100 Hz it wants more than 22050 samples; a 1000 Hz tone may then measure 995 to 1005 Hz.
void ExpectTone(const std::vector<float>& samples, int rate, double frequency) {
  ASSERT_GT(samples.size(), static_cast<size_t>(rate / 2)) << "too little sound arrived";
  EXPECT_NEAR(testsupport::DominantFrequency(samples, rate), frequency, 5);
  EXPECT_GT(testsupport::ToneAmplitude(samples, rate, frequency), 0.3);
}

TEST(DeviceTableAudio, ListsSpeakersTheirLoopbackAndTheMicrophone) {
  REQUIRE_TEST_AUDIO_SERVER();
  auto list = CqAudioDevSrv::Instance().GetDevices();
  int spk = -1, mic = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    CqDevInfo info = list[i]->GetInfo();
    // The speakers and their loopback share the id "spk", so the type has to tell them apart.
    if (info.id == L"spk" && info.type == DEV_TYPE_OUTPUT) spk = static_cast<int>(i);
    if (info.id == L"micsrc") mic = static_cast<int>(i);
  }
  ASSERT_GE(spk, 0);
  ASSERT_GE(mic, 0);
  // The loopback is expected in the row right after its speakers; this keeps the read of spk + 1
  // inside the list.
  ASSERT_LT(spk + 1, static_cast<int>(list.size()));
  CqDevInfo out = list[spk]->GetInfo(), twin = list[spk + 1]->GetInfo(), in = list[mic]->GetInfo();
  EXPECT_EQ(out.name, L"Speakers");
  EXPECT_EQ(out.outChannels, 2);
  EXPECT_EQ(out.sampleRate, 44100);
  EXPECT_EQ(twin.type, DEV_TYPE_LOOPBACK);
  EXPECT_EQ(twin.name, L"Speakers (loopback)");
  EXPECT_EQ(twin.id, L"spk");
  EXPECT_EQ(twin.inChannels, 2);
  EXPECT_EQ(in.type, DEV_TYPE_MIC);
  EXPECT_EQ(in.name, L"Microphone");
  EXPECT_EQ(in.inChannels, 2);

  CPaPulseBackend backend;
  DeviceTable table = backend.GetTable();
  CqDevInfo capture;
  capture.type = DEV_TYPE_MIC;
  capture.name = kDeviceInCaptureDefault;
  int index = -1;
  // The request names only the default and has no id; the lookup is expected to write the id of
  // the row it found back into it.
  ASSERT_NE(FindAudioDevice(table, capture, index), nullptr);
  EXPECT_EQ(capture.id, L"micsrc");
  CqDevInfo render;
  render.type = DEV_TYPE_LOOPBACK;
  render.name = kDeviceInRenderDefault;
  // Reset so that the microphone's index does not carry over into the second lookup.
  index = -1;
  const DeviceRow* twinRow = FindAudioDevice(table, render, index);
  ASSERT_NE(twinRow, nullptr);
  EXPECT_TRUE(twinRow->loopback);
  EXPECT_EQ(twinRow->id, "spk");
}

std::vector<std::string> Environment() {
  std::vector<std::string> vars;
  // environ itself can be null, for instance after clearenv(). The strings are copied, so a later
  // change cannot alter a snapshot already taken.
  for (char** e = environ; e && *e; ++e) vars.emplace_back(*e);
  return vars;
}

// The environment is set by a program's main before any thread starts; the
// device worker's start of PortAudio (the first in this process when the test
// runs alone, as ctest runs it) leaves it as it was.
TEST(DeviceStreamAudio, StartingPortAudioLeavesTheEnvironmentAsItWas) {
  REQUIRE_TEST_AUDIO_SERVER();
  const std::vector<std::string> before = Environment();
  CPaPulseBackend backend;
  ASSERT_EQ(backend.Initialize(), paNoError);
  backend.Terminate();
  EXPECT_EQ(Environment(), before);
}

TEST(DeviceStreamAudio, MicrophoneHearsAToneFedIntoMicsink) {
  REQUIRE_TEST_AUDIO_SERVER();
  SinkCapture mic(DEV_TYPE_MIC, kDeviceInCaptureDefault, L"");
  ASSERT_EQ(mic.Open(), 0);
  CqDevInfo opened = mic.device().GetOpenedInfo();
  EXPECT_EQ(opened.id, L"micsrc");
  // Capture buffers are 10 ms long at the device's own rate: 441 frames at 44100 Hz, 480 at 48000
  // Hz.
  EXPECT_EQ(opened.framesPerBuffer, opened.sampleRate / 100);
  // Started after the capture is open, so the recording contains the onset SecondOfTone looks for.
  // Being declared later, the player is also closed first.
  TonePlayer feed(L"MicFeed", L"micsink", 1000);
  ASSERT_EQ(feed.Start(), 0);
  ExpectTone(SecondOfTone(mic, opened.sampleRate), opened.sampleRate, 1000);
}

TEST(DeviceStreamAudio, LoopbackHearsWhatTheSpeakersPlay) {
  REQUIRE_TEST_AUDIO_SERVER();
  SinkCapture loopback(DEV_TYPE_LOOPBACK, L"Speakers", L"spk");
  ASSERT_EQ(loopback.Open(), 0);
  CqDevInfo opened = loopback.device().GetOpenedInfo();
  EXPECT_EQ(opened.name, L"Speakers (loopback)");
  TonePlayer speakers(L"Speakers", L"spk", 1000);
  ASSERT_EQ(speakers.Start(), 0);
  ExpectTone(SecondOfTone(loopback, opened.sampleRate), opened.sampleRate, 1000);
}

TEST(DeviceStreamAudio, MissingEndpointsOpenSilentOrFail) {
  REQUIRE_TEST_AUDIO_SERVER();
  SinkCapture missing(DEV_TYPE_MIC, L"Nowhere", L"no_such_source");
  EXPECT_EQ(missing.Open(), 0);
  EXPECT_TRUE(missing.device().opened);
  CqDevInfo silent = missing.device().GetOpenedInfo();
  EXPECT_EQ(silent.sampleRate, 44100);
  EXPECT_EQ(silent.inChannels, 2);
  EXPECT_EQ(silent.framesPerBuffer, 441);

  TonePlayer nowhere(L"Nowhere", L"no_such_sink", 1000);
  EXPECT_LT(nowhere.Start(), 0);
}

}  // namespace
