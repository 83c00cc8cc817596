#include "audio/test_dev.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "audio/audio_device_service.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/ffmpeg/ffmpeg_libraries.h"
#include "platform/os/window_messages.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/sink_capture.h"
#include "tests/support/audio_server.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The speakers (48000 Hz stereo and their loopback), a mono microphone and
// a 44100 Hz mono speaker; what the outputs play is kept.
std::shared_ptr<FakeAudioBackend> MakeBackend() {
  auto backend = std::make_shared<FakeAudioBackend>();
  DeviceRow mono = OutputRow("Mono Speaker", "mono", 1);
  mono.defaultRate = 44100;
  backend->table.rows = {OutputRow("Speakers", "spk"), TwinRow("Speakers", "spk"), MicRow("Microphone", "mic", 1),
                         mono};
  backend->table.defaultOut = 0;
  backend->table.defaultIn = 2;
  backend->keepOutput = true;
  return backend;
}

// What the engine posts, in order.
class Messages {
 public:
  CTestDev::NotifyFn Sink() {
    return [this](UINT msg, WPARAM w, LPARAM) {
      std::lock_guard lock(m_mutex);
      m_list.push_back({msg, static_cast<int>(static_cast<intptr_t>(w))});
    };
  }
  struct Message {
    UINT msg;
    int value;
  };
  std::vector<Message> List() {
    std::lock_guard lock(m_mutex);
    return m_list;
  }
  std::vector<int> Peaks() {
    std::vector<int> peaks;
    for (const Message& m : List())
      if (m.msg == WM_TESTDEV_PEAK) peaks.push_back(m.value);
    return peaks;
  }
  bool Has(UINT msg) {
    for (const Message& m : List())
      if (m.msg == msg) return true;
    return false;
  }

 private:
  std::mutex m_mutex;
  std::vector<Message> m_list;
};

std::wstring Wide(const fs::path& p) { return FromFsPath(p); }

void WriteSamples(const fs::path& path, const std::vector<int16_t>& samples) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

class TestDevTest : public ::testing::Test {
 protected:
  // The program opens FFmpeg's libraries at its start; here the monitor's
  // first resampler would open them while the first blocks come, which a
  // slow (sanitized) build can outlast by more than the capture ring holds.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadFfmpegLibraries()); }

  void SetUp() override {
    builtin = env.root().path() / "builtin.pcm";
    WriteSamples(builtin, testsupport::ToS16(testsupport::MakeSine(440, 0.5, 44100, 1.0)));
  }

  std::shared_ptr<FakeAudioBackend> backend = MakeBackend();
  ScopedBackend scoped{backend};
  testsupport::IsolatedEnvironment env;
  fs::path builtin;
  Messages messages;
};

TEST_F(TestDevTest, MicrophoneTestPostsTheLoudestOfTenBlocksAndPlaysTheMicrophone) {
  // Buffer n holds 100 (n + 1) everywhere.
  backend->inputPerBuffer = [](int64_t n) { return static_cast<int16_t>(std::min<int64_t>(100 * (n + 1), 30000)); };
  CTestDev dev;
  dev.SetNotifyCallback(messages.Sink());
  ASSERT_TRUE(dev.StartMonitor(L"spk", L"Speakers"));
  ASSERT_TRUE(dev.StartCaptureTest(L"mic", L"Microphone", DEV_TYPE_MIC, SOURCE_MIC));
  EXPECT_EQ(dev.GetMode(), CTestDev::TESTDEV_MIC);
  ASSERT_TRUE(WaitFor([&] { return messages.Peaks().size() >= 3; }));

  // Blocks 1-10 are measured, the 11th reports them; then 12-21, and so on:
  // 1000, 2100, 3200 when every buffer arrives in time. On a loaded machine
  // the capture may fill a late buffer with silence, which takes a place in
  // the window, so check the rule rather than the exact values: each peak is
  // the loudest block of at most ten (a ramp value, never a mean), and the
  // peaks grow.
  const std::vector<int> peaks = messages.Peaks();
  EXPECT_GT(peaks[0], 0);
  EXPECT_LE(peaks[0], 1000) << ::testing::PrintToString(peaks);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(peaks[i] % 100, 0) << "peak " << i << " = " << peaks[i];
  EXPECT_LT(peaks[0], peaks[1]);
  EXPECT_LT(peaks[1], peaks[2]);
  EXPECT_LE(peaks[2] - peaks[1], 1100);
  // The monitor played the microphone on the speakers.
  ASSERT_TRUE(WaitFor([&] {
    const auto out = backend->Output();
    return !out.empty() && *std::max_element(out.begin(), out.end()) > 500;
  }));

  EXPECT_TRUE(dev.Stop());
  EXPECT_EQ(backend->LiveStreams(), 0);
  // Neither the microphone's nor the monitor's callback allocates.
  EXPECT_EQ(backend->callbackAllocations, 0);
  EXPECT_EQ(dev.GetMode(), CTestDev::TESTDEV_IDLE);
  const auto list = messages.List();
  EXPECT_EQ(list.back().msg, WM_TESTDEV_PEAK);
  EXPECT_EQ(list.back().value, 0);
  EXPECT_FALSE(messages.Has(WM_TESTDEV_DONE));
}

// Posted to a window of the message layer when no callback is set.
TEST_F(TestDevTest, SilentMicrophoneReportsZeroToTheNotifyWindow) {
  struct Target : IMessageTarget {
    std::vector<MSG> got;
    LRESULT HandleWindowMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) override {
      got.push_back(MSG{hwnd, msg, w, l});
      return 0;
    }
  } target;
  HWND window = CreateMessageWindow(&target);
  CTestDev dev;
  dev.SetNotifyWindow(window);
  ASSERT_TRUE(dev.StartCaptureTest(L"mic", L"Microphone", DEV_TYPE_MIC, SOURCE_MIC));
  EXPECT_TRUE(WaitFor([&] {
    PumpUiMessages();
    return target.got.size() >= 2;
  }));
  dev.Stop();
  PumpUiMessages();
  DestroyMessageWindow(window);
  ASSERT_GE(target.got.size(), 3u);
  for (const MSG& m : target.got) {
    EXPECT_EQ(m.hwnd, window);
    EXPECT_EQ(m.message, WM_TESTDEV_PEAK);
    EXPECT_EQ(m.wParam, 0u);
  }
}

TEST_F(TestDevTest, PrepareClipConvertsForTheSpeakerOnceAndReusesTheCopy) {
  const fs::path cached = ToFsPath(GetClipDir()) / "vezoda_st_os_48000_2.pcm";
  CTestDev dev;
  EXPECT_TRUE(dev.PrepareClip(Wide(builtin), L"spk"));  // listed as 48000 Hz stereo
  EXPECT_EQ(dev.GetPreparedClipPath(), Wide(cached));
  ASSERT_TRUE(fs::exists(cached));
  const std::string bytes = testsupport::ReadFileBytes(cached);
  ASSERT_EQ(bytes.size() % 4, 0u);
  EXPECT_NEAR(bytes.size() / 4.0, 48000, 100);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  const auto right = testsupport::Channel(testsupport::FromS16(samples), 2, 1);
  EXPECT_NEAR(testsupport::DominantFrequency(right, 48000), 440, 3);

  const auto written = fs::last_write_time(cached);
  std::this_thread::sleep_for(20ms);
  dev.PrepareClip(Wide(builtin), L"spk");
  EXPECT_EQ(fs::last_write_time(cached), written);  // reused

  // A cut copy is not trusted: it is made again.
  fs::resize_file(cached, bytes.size() / 2);
  dev.PrepareClip(Wide(builtin), L"spk");
  EXPECT_EQ(fs::file_size(cached), bytes.size());

  // A 44100 Hz mono 16-bit speaker plays the built-in clip itself.
  EXPECT_TRUE(dev.PrepareClip(Wide(builtin), L"mono"));
  EXPECT_EQ(dev.GetPreparedClipPath(), Wide(builtin));
  EXPECT_FALSE(fs::exists(ToFsPath(GetClipDir()) / "vezoda_st_os_44100_1.pcm"));
}

TEST_F(TestDevTest, SpeakerTestPlaysTheBuiltinClipInItsOwnFormatThenReportsDone) {
  CTestDev dev;
  dev.SetNotifyCallback(messages.Sink());
  // An unlisted speaker leaves no format to convert to: the built-in clip
  // plays as what it is, 44100 Hz mono.
  EXPECT_FALSE(dev.PrepareClip(Wide(builtin), L"nowhere"));
  EXPECT_EQ(dev.GetPreparedClipPath(), Wide(builtin));
  ASSERT_TRUE(dev.StartCaptureTest(L"spk", L"Speakers", DEV_TYPE_LOOPBACK, SOURCE_SYSTEM));
  EXPECT_EQ(dev.GetMode(), CTestDev::TESTDEV_SPEAKER);
  ASSERT_TRUE(dev.PlayTestClip(L"spk", L"Speakers"));
  const CqDevInfo request = dev.GetPlayer().GetDevice().GetInfo();
  EXPECT_EQ(request.outChannels, 1);
  EXPECT_EQ(request.sampleRate, 44100);

  ASSERT_TRUE(WaitFor([&] { return messages.Has(WM_TESTDEV_DONE); }));
  const auto list = messages.List();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[list.size() - 2].msg, WM_TESTDEV_PEAK);
  EXPECT_EQ(list[list.size() - 2].value, 0);
  EXPECT_EQ(list.back().msg, WM_TESTDEV_DONE);
  EXPECT_TRUE(dev.Stop());
  EXPECT_EQ(backend->LiveStreams(), 0);
  EXPECT_EQ(backend->callbackAllocations, 0);  // neither the clip's nor the loopback's callback
}

TEST_F(TestDevTest, StopClosesAMonitorThatNoCaptureFollowed) {
  CTestDev dev;
  EXPECT_TRUE(dev.Stop());  // idle: nothing changes
  EXPECT_EQ(backend->LiveStreams(), 0);
  ASSERT_TRUE(dev.StartMonitor(L"spk", L"Speakers"));
  EXPECT_EQ(backend->LiveStreams(), 1);
  EXPECT_TRUE(dev.Stop());
  EXPECT_EQ(backend->LiveStreams(), 0);
  EXPECT_FALSE(dev.Has(CTestDev::TESTDEV_MONITOR_OPEN));
}

// On the test audio server.

// Plays a mono tone into a sink of the test server, in the background.
std::thread PlayTone(const fs::path& dir, const char* sink, double frequency, double amplitude,
                     double seconds) {
  const fs::path path = dir / (std::string(sink) + ".raw");
  WriteSamples(path, testsupport::ToS16(testsupport::MakeSine(frequency, amplitude, 44100, seconds)));
  const std::string command = std::string("pacat --playback -d ") + sink +
                              " --format=s16le --rate=44100 --channels=1 " + path.string();
  return std::thread([command] { (void)std::system(command.c_str()); });
}

TEST(TestDevAudio, MicrophoneTestMetersAToneAndPlaysItOnTheSpeaker) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  Messages messages;
  SinkCapture speakers(DEV_TYPE_LOOPBACK, L"Speakers", L"spk");
  ASSERT_EQ(speakers.Open(), 0);
  const int rate = speakers.Rate();

  CTestDev dev;
  dev.SetNotifyCallback(messages.Sink());
  ASSERT_TRUE(dev.StartMonitor(L"spk", L"Speakers"));
  ASSERT_TRUE(dev.StartCaptureTest(L"micsrc", L"Microphone", DEV_TYPE_MIC, SOURCE_MIC));
  std::thread tone = PlayTone(dir.path(), "micsink", 1000, 0.5, 2.5);
  tone.join();
  // What the speakers played from its first sound to its last.
  const auto soundingPart = [](const std::vector<float>& heard) {
    size_t first = 0, last = heard.size();
    while (first < heard.size() && std::abs(heard[first]) < 0.01f) ++first;
    while (last > first && std::abs(heard[last - 1]) < 0.01f) --last;
    return std::vector<float>(heard.begin() + first, heard.begin() + last);
  };
  // The monitor lags the microphone: wait until the tone has played out on the
  // speakers (a fifth of a second of silence after it), however busy the machine.
  std::vector<float> heard;
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    heard = speakers.All();
    const size_t sounding = soundingPart(heard).size();
    size_t quietTail = 0;
    while (quietTail < heard.size() && std::abs(heard[heard.size() - 1 - quietTail]) < 0.01f) ++quietTail;
    if (sounding > static_cast<size_t>(rate) && quietTail > static_cast<size_t>(rate / 5)) break;
  }
  dev.Stop();

  // Some reports carry the tone's peak (0.5 of full scale).
  int loudest = 0;
  for (int peak : messages.Peaks()) loudest = std::max(loudest, peak);
  EXPECT_NEAR(loudest / 32767.0, 0.5, 0.05);
  EXPECT_EQ(messages.Peaks().back(), 0);
  // The speakers played the microphone.
  const std::vector<float> played = soundingPart(heard);
  ASSERT_GT(played.size(), static_cast<size_t>(rate));
  EXPECT_NEAR(testsupport::DominantFrequency(played, rate), 1000, 5);
  EXPECT_NEAR(testsupport::Peak(played), 0.5, 0.1);
}

TEST(TestDevAudio, SpeakerTestMetersItsOwnClipThroughTheLoopback) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::IsolatedEnvironment env;
  const fs::path builtin = env.root().path() / "builtin.pcm";
  WriteSamples(builtin, testsupport::ToS16(testsupport::MakeSine(660, 0.4, 44100, 1.5)));
  Messages messages;

  CTestDev dev;
  dev.SetNotifyCallback(messages.Sink());
  EXPECT_TRUE(dev.PrepareClip(Wide(builtin), L"spk"));  // the server's speakers are stereo
  EXPECT_NE(dev.GetPreparedClipPath(), Wide(builtin));
  ASSERT_TRUE(fs::exists(ToFsPath(dev.GetPreparedClipPath())));
  ASSERT_TRUE(dev.StartCaptureTest(L"spk", L"Speakers", DEV_TYPE_LOOPBACK, SOURCE_SYSTEM));
  ASSERT_TRUE(dev.PlayTestClip(L"spk", L"Speakers"));
  ASSERT_TRUE(WaitFor([&] { return messages.Has(WM_TESTDEV_DONE); }));
  std::this_thread::sleep_for(300ms);  // as the dialog does
  dev.Stop();

  // The stereo copy carries the mono clip on both sides at -3 dB.
  int loudest = 0;
  for (int peak : messages.Peaks()) loudest = std::max(loudest, peak);
  EXPECT_NEAR(loudest / 32767.0, 0.4 * M_SQRT1_2, 0.04);
  const auto list = messages.List();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[list.size() - 2].msg, WM_TESTDEV_PEAK);
  EXPECT_EQ(list[list.size() - 2].value, 0);
  EXPECT_EQ(list.back().msg, WM_TESTDEV_DONE);
}

}  // namespace
