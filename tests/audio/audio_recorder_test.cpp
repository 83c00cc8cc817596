#include "audio/audio_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/fake_audio_backend.h"
#include "tests/support/audio_server.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_player.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Keeps every sample a recorder hands on.
class CollectingSink : public IProcessCapture {
 public:
  int OnData(CCaptureBlock* block) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    samples_.insert(samples_.end(), block->samples.begin(), block->samples.end());
    frames_ += block->frames;
    if (block->channels != 0) channels_ = block->channels;
    if (block->sampleRate != 0) rate_ = block->sampleRate;
    key_ = block->sourceKey;
    m_blocks++;
    minFrames_ = std::min(minFrames_, block->frames);
    maxFrames_ = std::max(maxFrames_, block->frames);
    return 0;
  }
  double Seconds() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return rate_ ? double(frames_) / rate_ : 0.0;
  }
  // Waits (bounded far beyond need) until `seconds` of audio arrived.
  bool WaitFor(double seconds, milliseconds timeout = 60s) {
    const auto end = steady_clock::now() + timeout;
    while (Seconds() < seconds) {
      if (steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  std::mutex m_mutex;
  std::vector<int16_t> samples_;
  int64_t frames_ = 0;
  int channels_ = 0, rate_ = 0, key_ = -1, m_blocks = 0;
  int minFrames_ = INT32_MAX, maxFrames_ = 0;
};

void Configure(CqAudioRecoder& recorder, int type, const wchar_t* name, IProcessCapture* sink,
               int key) {
  recorder.GetDevice().ModifyInfo([type](CqDevInfo& info) { info.type = type; });
  recorder.SetDeviceName(name);
  recorder.SetDeviceId(L"");
  recorder.SetSink(sink, key);
}

// Plays a mono tone into a sink of the test server, in the background.
std::thread PlayTone(const testsupport::TempDir& dir, const char* sink, double frequency,
                     double seconds) {
  const auto path = dir / (std::string(sink) + ".raw");
  const auto samples = testsupport::ToS16(testsupport::MakeSine(frequency, 0.5, 44100, seconds));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  const std::string command = std::string("pacat --playback -d ") + sink +
                              " --format=s16le --rate=44100 --channels=1 " + path.string();
  return std::thread([command] { (void)std::system(command.c_str()); });
}

}  // namespace

TEST(CaptureRecorderAudio, TonesReachTheMicrophoneAndLoopbackRecorders) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  CollectingSink micSink, loopSink;
  CqAudioRecoder mic, loop;
  Configure(mic, DEV_TYPE_MIC, L"__device_in_capture_default", &micSink, SOURCE_MIC);
  Configure(loop, DEV_TYPE_LOOPBACK, L"__device_in_render_default", &loopSink, SOURCE_SYSTEM);
  ASSERT_EQ(mic.Start(), 0);
  ASSERT_EQ(loop.Start(), 0);
  const int micRate = mic.GetSampleRate(), micChannels = mic.GetChannels();
  const int loopRate = loop.GetSampleRate(), loopChannels = loop.GetChannels();
  EXPECT_GT(micRate, 0);
  EXPECT_GT(micChannels, 0);

  std::thread micTone = PlayTone(dir, "micsink", 1000, 3.0);
  std::thread loopTone = PlayTone(dir, "spk", 440, 3.0);
  micTone.join();
  loopTone.join();
  mic.Stop();
  loop.Stop();

  struct Check {
    CollectingSink& sink;
    int rate, channels, key;
    double frequency;
  };
  for (const Check& c : {Check{micSink, micRate, micChannels, SOURCE_MIC, 1000},
                         Check{loopSink, loopRate, loopChannels, SOURCE_SYSTEM, 440}}) {
    SCOPED_TRACE(c.frequency);
    EXPECT_EQ(c.sink.rate_, c.rate);
    EXPECT_EQ(c.sink.channels_, c.channels);
    EXPECT_EQ(c.sink.key_, c.key);
    ASSERT_GT(c.sink.Seconds(), 2.0);
    // The tone's end is the last audible second before the players finished.
    std::vector<float> all;
    {
      std::lock_guard<std::mutex> lock(c.sink.m_mutex);
      all = testsupport::Channel(testsupport::FromS16(c.sink.samples_), c.channels, 0);
    }
    size_t last = all.size();
    while (last > 0 && std::abs(all[last - 1]) < 0.01f) --last;
    ASSERT_GT(last, static_cast<size_t>(c.rate));
    const std::vector<float> tone(all.begin() + (last - c.rate), all.begin() + last);
    EXPECT_NEAR(testsupport::DominantFrequency(tone, c.rate), c.frequency, 5.0);
    EXPECT_GT(testsupport::Rms(tone), 0.1);
  }
}

// A device asked for an 80 ms period hands its buffers on eight at a time:
// still 10 ms each, and as many as the time took, with no gap in the tone.
TEST(CaptureRecorderAudio, ALongDevicePeriodStillHandsOnEveryTenMillisecondBuffer) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  CollectingSink sink;
  CqAudioRecoder mic;
  Configure(mic, DEV_TYPE_MIC, L"__device_in_capture_default", &sink, SOURCE_MIC);
  mic.GetDevice().ModifyInfo([](CqDevInfo& info) { info.periodMs = 80; });
  // Playing before the capture starts, and far longer than it needs.
  testsupport::TonePlayer tone(dir, "micsink", 1000, 60, 0.5);
  ASSERT_TRUE(tone.Playing());
  ASSERT_EQ(mic.Start(), 0);
  const auto started = steady_clock::now();
  const CqDevInfo opened = mic.GetDevice().GetOpenedInfo();
  EXPECT_EQ(opened.periodMs, 80);
  EXPECT_EQ(mic.BuffersPerPeriod(), 8);
  ASSERT_TRUE(sink.WaitFor(2.0));
  const double wall = duration<double>(steady_clock::now() - started).count();
  mic.Stop();

  EXPECT_EQ(sink.minFrames_, opened.sampleRate / 100);
  EXPECT_EQ(sink.maxFrames_, opened.sampleRate / 100);
  // All the time's buffers came, less at most the period still being gathered.
  EXPECT_GE(sink.Seconds(), wall - 0.2);
  std::vector<float> left;
  {
    std::lock_guard<std::mutex> lock(sink.m_mutex);
    left = testsupport::Channel(testsupport::FromS16(sink.samples_), sink.channels_, 0);
  }
  const size_t window = static_cast<size_t>(opened.sampleRate / 20);
  for (size_t at = static_cast<size_t>(opened.sampleRate / 2); at + window <= left.size() - window; at += window) {
    const std::vector<float> part(left.begin() + static_cast<long>(at), left.begin() + static_cast<long>(at + window));
    ASSERT_GT(testsupport::ToneAmplitude(part, opened.sampleRate, 1000), 0.3) << "a gap at " << at;
  }
}

TEST(CaptureRecorderAudio, SilenceKeepsTheClockWhenTheSourceStopsDelivering) {
  REQUIRE_TEST_AUDIO_SERVER();
  CollectingSink sink;
  CqAudioRecoder mic;
  Configure(mic, DEV_TYPE_MIC, L"Microphone", &sink, SOURCE_MIC);
  mic.SetDeviceId(L"micsrc");
  // The recorder's clock runs from the device's first frame, captured
  // inside Start: after the call, before its answer.
  const auto calling = steady_clock::now();
  ASSERT_EQ(mic.Start(), 0);
  const auto start = steady_clock::now();
  ASSERT_TRUE(sink.WaitFor(1.0));
  // A suspended source delivers nothing.
  struct Resume {
    ~Resume() { (void)std::system("pactl suspend-source micsrc 0"); }
  } resume;
  ASSERT_EQ(std::system("pactl suspend-source micsrc 1"), 0);
  std::this_thread::sleep_for(5s);
  const double wall = duration<double>(steady_clock::now() - start).count();
  // The silence is handed on at the clock's pace: a thread held back by a busy
  // machine catches up within far less than the seconds a slower pace would
  // take, and never runs ahead of the clock.
  EXPECT_TRUE(sink.WaitFor(wall * 0.99, 2s)) << sink.Seconds() << " s of " << wall << " s";
  const double recorded = sink.Seconds();
  const double wallNow = duration<double>(steady_clock::now() - calling).count();
  mic.Stop();
  EXPECT_LE(recorded, wallNow * 1.01);
}

TEST(CaptureRecorderAudio, AStoppedRecorderHandsOnNothingAndCanStartAgain) {
  REQUIRE_TEST_AUDIO_SERVER();
  CollectingSink sink;
  CqAudioRecoder loop;
  Configure(loop, DEV_TYPE_LOOPBACK, L"__device_in_render_default", &sink, SOURCE_SYSTEM);
  ASSERT_EQ(loop.Start(), 0);
  ASSERT_EQ(loop.Start(), 0);  // a second start replaces the first capture
  ASSERT_TRUE(sink.WaitFor(0.3));
  loop.Stop();
  const int blocks = sink.m_blocks;
  // The device callback answers 2 now and nothing more arrives.
  EXPECT_EQ(loop.OnData(nullptr, 0, SMPL_FMT_S16, 2, 44100, nullptr), 2);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sink.m_blocks, blocks);
  EXPECT_FALSE(loop.IsRunning());
  // Closed: no opened description to report.
  EXPECT_EQ(loop.GetChannels(), 0);
  EXPECT_EQ(loop.GetSampleRate(), 0);
  loop.Stop();
}

// The whole device callback (the device layer's bridge, the recorder, its
// ring) takes no lock that can wait and allocates nothing, from the first
// buffer on: the ring was sized when the stream opened.
TEST(CaptureRecorder, TheDeviceCallbackAllocatesNothing) {
  auto backend = std::make_shared<FakeAudioBackend>();
  backend->table.rows = {MicRow("Headset", "headset", 2)};
  backend->table.defaultIn = 0;
  ScopedBackend scoped(backend);
  CollectingSink sink;
  CqAudioRecoder recorder;
  Configure(recorder, DEV_TYPE_MIC, L"Headset", &sink, SOURCE_MIC);
  recorder.SetDeviceId(L"headset");
  ASSERT_EQ(recorder.Start(), 0);
  EXPECT_EQ(recorder.GetSampleRate(), 48000);
  ASSERT_TRUE(sink.WaitFor(0.5));  // 50 buffers of 10 ms
  recorder.Stop();

  EXPECT_GE(backend->callbacks.load(), 50);
  EXPECT_EQ(backend->callbackAllocations.load(), 0);
  EXPECT_EQ(recorder.DroppedBlocks(), 0);
  std::lock_guard<std::mutex> lock(sink.m_mutex);
  EXPECT_EQ(sink.channels_, 2);
  EXPECT_EQ(sink.key_, SOURCE_MIC);
}

namespace {

// Notes, for every block, when it arrived and how long the stream handed on
// was after it, counted in frames.
class TimelineSink : public IProcessCapture {
 public:
  struct Arrival {
    steady_clock::time_point at;
    double streamSeconds;  // after this block
    bool silent;
  };

  int OnData(CCaptureBlock* block) override {
    const auto at = steady_clock::now();
    bool silent = true;
    for (int16_t s : block->samples) silent = silent && s == 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    frames_ += block->frames;
    rate_ = block->sampleRate;
    arrivals_.push_back({at, rate_ ? double(frames_) / rate_ : 0.0, silent});
    return 0;
  }
  std::vector<Arrival> Arrivals() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return arrivals_;
  }
  double SilentSeconds() {
    std::lock_guard<std::mutex> lock(m_mutex);
    double seconds = 0, before = 0;
    for (const Arrival& a : arrivals_) {
      if (a.silent) seconds += a.streamSeconds - before;
      before = a.streamSeconds;
    }
    return seconds;
  }

 private:
  std::mutex m_mutex;
  int64_t frames_ = 0;
  int rate_ = 0;
  std::vector<Arrival> arrivals_;
};

}  // namespace

// A source that stops delivering gets the silence its wall-clock gap needs:
// a silent block never takes the stream past the wall clock, and the silence
// keeps the stream within a buffer of it. At 22050 Hz a buffer of 220 frames
// is no whole number of milliseconds.
TEST(CaptureRecorder, ASourceThatStopsDeliveringGetsTheSilenceOfItsGapAndNoMore) {
  for (const int rate : {22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    auto backend = std::make_shared<FakeAudioBackend>();
    backend->table.rows = {MicRow("Headset", "headset", 1)};
    backend->table.rows[0].defaultRate = rate;
    backend->table.defaultIn = 0;
    backend->realTime = true;
    backend->inputSample = 100;
    ScopedBackend scoped(backend);
    TimelineSink sink;
    CqAudioRecoder recorder;
    Configure(recorder, DEV_TYPE_MIC, L"Headset", &sink, SOURCE_MIC);
    recorder.SetDeviceId(L"headset");
    // The stream and the recorder's clock both start within Start.
    const auto beforeStart = steady_clock::now();
    ASSERT_EQ(recorder.Start(), 0);
    const auto afterStart = steady_clock::now();
    ASSERT_EQ(recorder.GetSampleRate(), rate);
    const double buffer = double(rate / 100) / rate;

    std::this_thread::sleep_for(600ms);
    backend->holding = true;
    const auto held = steady_clock::now();
    // Long enough for the rounding of old (a tenth of every 9.977 ms buffer
    // at 22050 Hz) to show, and for a busy machine to catch up.
    std::this_thread::sleep_for(1500ms);
    recorder.Stop();

    const auto arrivals = sink.Arrivals();
    ASSERT_FALSE(arrivals.empty());
    double worstAhead = -1e9, closestLate = -1e9;
    for (const auto& a : arrivals) {
      if (!a.silent) continue;
      worstAhead = std::max(worstAhead, a.streamSeconds - duration<double>(a.at - beforeStart).count());
      if (a.at > held + 1000ms)
        closestLate = std::max(closestLate, a.streamSeconds - duration<double>(a.at - afterStart).count());
    }
    EXPECT_LE(worstAhead, 0.001);        // no silence beyond the clock
    // And none missing: the old rounding fell about 150 ms behind in this
    // time; a few buffers leave room for a busy machine's late wake-ups.
    EXPECT_GE(closestLate, -5 * buffer);
    EXPECT_GT(sink.SilentSeconds(), 1.0);
  }
}
