#include "audio/audio_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "audio/audio_device_service.h"
#include "platform/ffmpeg/ffmpeg_libraries.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/sink_capture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/audio_server.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// An output backend whose one stream is driven by the test: every Pull is one
// callback, so counts and contents are exact.
class ManualOutputBackend : public IAudioBackend {
 public:
  std::function<bool(const StreamParams&)> accepts = [](const StreamParams&) { return true; };

  PaError Initialize() override { return paNoError; }
  PaError Terminate() override { return paNoError; }
  DeviceTable GetTable() override {
    DeviceTable t;
    t.rows = {OutputRow("Speakers", "spk")};
    t.defaultOut = 0;
    return t;
  }
  PaError OpenStream(const DeviceRow&, const StreamParams& params, PaStreamCallback* callback,
                     void* userData, PaStream** stream) override {
    std::lock_guard lock(m_mutex);
    if (!accepts(params)) return paInvalidSampleRate;
    params_ = params;
    callback_ = callback;
    userData_ = userData;
    m_live = true;
    *stream = reinterpret_cast<PaStream*>(this);
    return paNoError;
  }
  PaError StartStream(PaStream*) override { return paNoError; }
  PaError AbortStream(PaStream*) override { return paNoError; }
  PaError CloseStream(PaStream*) override {
    std::lock_guard lock(m_mutex);
    m_live = false;
    return paNoError;
  }

  bool Live() {
    std::lock_guard lock(m_mutex);
    return m_live;
  }
  // Heap allocations made inside the callbacks, when the build can count them.
  long callbackAllocations = 0;

  StreamParams Params() {
    std::lock_guard lock(m_mutex);
    return params_;
  }
  // One callback; its samples are appended to `out`. -1 without a stream.
  int Pull(std::vector<int16_t>& out) {
    std::lock_guard lock(m_mutex);
    if (!m_live) return -1;
    std::vector<int16_t> buffer(params_.framesPerBuffer * params_.channels, 0x5555);
    int result = 0;
    const auto allocations = testsupport::CountAllocations(
        [&] { result = callback_(nullptr, buffer.data(), params_.framesPerBuffer, nullptr, 0, userData_); });
    if (allocations) callbackAllocations += *allocations;
    out.insert(out.end(), buffer.begin(), buffer.end());
    return result;
  }

 private:
  std::mutex m_mutex;
  StreamParams params_;
  PaStreamCallback* callback_ = nullptr;
  void* userData_ = nullptr;
  bool m_live = false;
};

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string WriteFile(const testsupport::TempDir& dir, const std::string& name, const void* data,
                      size_t bytes) {
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), bytes);
  return path;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class PlayerTest : public ::testing::Test {
 protected:
  // The program opens FFmpeg's libraries at its start; here the first
  // resampler would open them inside the stream's bounded wait for its first
  // blocks, which a slow (sanitized) build can outlast.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadFfmpegLibraries()); }

  // Pulls callbacks until the player stops the stream; each pull waits for
  // the reader's block first, as the device's own pace would.
  struct Played {
    int callbacks = 0;  // until the player reported the end
    std::vector<int16_t> out;
    std::vector<int16_t> tail;  // the next callbacks, after the end
    int last = 0;               // the last answer
  };
  Played PlayToEnd() {
    Played p;
    while (p.callbacks < 100 && player.Has(CqAudioPlayer::PLAYER_PLAYING)) {
      WaitFor([&] { return player.QueuedBlocks() > 0 || player.Has(CqAudioPlayer::PLAYER_READ_END); });
      p.last = backend->Pull(p.out);
      ++p.callbacks;
      if (p.last != 0) break;
    }
    for (int i = 0; i < 3 && p.last == 0; ++i) p.last = backend->Pull(p.tail);
    return p;
  }

  std::shared_ptr<ManualOutputBackend> backend = std::make_shared<ManualOutputBackend>();
  ScopedBackend scoped{backend};
  testsupport::TempDir dir;
  CqAudioPlayer player;
};

TEST_F(PlayerTest, PlaysEveryWholeFrameOfTheFileInBlocksOfATenthSecond) {
  struct Case {
    const char* what;
    int channels;
    size_t extraBytes;  // a partial last frame
  };
  for (const Case& c : {Case{"1 s mono", 1, 0}, Case{"1 s mono and a stray byte", 1, 1},
                        Case{"1 s stereo and a partial frame", 2, 3}}) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> samples(44100 * c.channels + 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7 + 1);
    const std::string path =
        WriteFile(dir, "tone.pcm", samples.data(), 44100 * c.channels * 2 + c.extraBytes);

    ASSERT_EQ(player.Play(Wide(path), SMPL_FMT_S16, 44100, c.channels, L"spk", L"Speakers"), 0);
    EXPECT_TRUE(player.Has(CqAudioPlayer::PLAYER_PLAYING));
    EXPECT_EQ(player.Total(), 44100);
    EXPECT_EQ(backend->Params().framesPerBuffer, 4410u);
    EXPECT_EQ(backend->Params().channels, c.channels);

    const Played p = PlayToEnd();
    EXPECT_EQ(p.callbacks, 10);  // the callback that reaches the end reports it
    ASSERT_EQ(p.out.size(), 44100u * c.channels);
    EXPECT_EQ(std::memcmp(p.out.data(), samples.data(), p.out.size() * 2), 0);
    // Then silence, while the device plays out its buffer, until Stop.
    EXPECT_EQ(p.last, 0);
    EXPECT_EQ(testsupport::Peak(testsupport::FromS16(p.tail)), 0.0);
    EXPECT_TRUE(WaitFor([&] { return player.Has(CqAudioPlayer::PLAYER_READ_END); }));
    EXPECT_EQ(backend->callbackAllocations, 0);  // the device callback allocates nothing
    EXPECT_EQ(player.Underruns(), 0);
    // A new play after a natural end starts cleanly from the beginning.
  }
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_FALSE(backend->Live());
  EXPECT_FALSE(player.Has(CqAudioPlayer::PLAYER_READ_END));
}

TEST_F(PlayerTest, ConvertsWhenTheDeviceOpensInAnotherFormat) {
  // The device takes only 48000 Hz stereo: the 44100 Hz mono request falls back.
  backend->accepts = [](const StreamParams& p) { return p.sampleRate == 48000 && p.channels == 2; };
  const auto tone = testsupport::ToS16(testsupport::MakeSine(440, 0.5, 44100, 1.0));
  const std::string path = WriteFile(dir, "tone.pcm", tone.data(), tone.size() * 2);

  for (int run = 0; run < 2; ++run) {  // the second after a natural end
    SCOPED_TRACE(run);
    ASSERT_EQ(player.Play(Wide(path), SMPL_FMT_S16, 44100, 1, L"spk", L"Speakers"), 0);
    ASSERT_EQ(backend->Params().sampleRate, 48000);
    const Played p = PlayToEnd();
    const std::vector<int16_t>& out = p.out;
    EXPECT_EQ(p.last, 0);
    EXPECT_FALSE(player.Has(CqAudioPlayer::PLAYER_PLAYING));
    EXPECT_EQ(player.Position(), 44100);  // counted in file frames
    EXPECT_EQ(backend->callbackAllocations, 0);  // converted by the reader, not the callback

    const std::vector<float> left = testsupport::Channel(testsupport::FromS16(out), 2, 0);
    const std::vector<float> right = testsupport::Channel(testsupport::FromS16(out), 2, 1);
    // Continuous: from the first sound to the last, no gap of silence.
    size_t first = 0, last = left.size();
    while (first < left.size() && left[first] == 0) ++first;
    while (last > first && left[last - 1] == 0) --last;
    const std::vector<float> sounding(right.begin() + first, right.begin() + last);
    EXPECT_NEAR(testsupport::DominantFrequency(sounding, 48000), 440, 3);
    // Mono goes to both sides at -3 dB.
    EXPECT_NEAR(testsupport::ToneAmplitude(sounding, 48000, 440), 0.5 * M_SQRT1_2, 0.05);
    EXPECT_NEAR(static_cast<double>(last - first), 48000, 200);
    size_t run0 = 0, longest = 0;
    for (size_t i = first; i < last; ++i) {
      run0 = left[i] == 0 ? run0 + 1 : 0;
      longest = std::max(longest, run0);
    }
    EXPECT_LT(longest, 4u);
  }
}

// A restart that reopens the device in another format: the rest of the file
// follows in the new format from where the old stream left off, nothing
// lost and nothing twice.
TEST_F(PlayerTest, ARestartInAnotherFormatGoesOnWhereTheOldStreamLeftOff) {
  const auto tone = testsupport::ToS16(testsupport::MakeSine(440, 0.5, 44100, 1.0));
  const std::string path = WriteFile(dir, "tone.pcm", tone.data(), tone.size() * 2);
  ASSERT_EQ(player.Play(Wide(path), SMPL_FMT_S16, 44100, 1, L"spk", L"Speakers"), 0);
  std::vector<int16_t> before;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(WaitFor([&] { return player.QueuedBlocks() > 0; }));
    ASSERT_EQ(backend->Pull(before), 0);
  }
  ASSERT_EQ(before.size(), 3u * 4410);
  EXPECT_EQ(std::memcmp(before.data(), tone.data(), before.size() * 2), 0);

  backend->accepts = [](const StreamParams& p) { return p.sampleRate == 48000 && p.channels == 2; };
  std::atomic<int> restarts{0};
  CqAudioDevSrv::Instance().SetAfterRestartCallback([&] { ++restarts; });
  CqAudioDevSrv::Instance().OnDeviceUnplugged(EndpointRecord{L"Speakers", L"spk"});
  const bool restarted = WaitFor([&] { return restarts > 0; });
  CqAudioDevSrv::Instance().SetAfterRestartCallback(nullptr);
  ASSERT_TRUE(restarted);
  ASSERT_EQ(backend->Params().sampleRate, 48000);

  const Played p = PlayToEnd();
  EXPECT_FALSE(player.Has(CqAudioPlayer::PLAYER_PLAYING));
  const std::vector<float> left = testsupport::Channel(testsupport::FromS16(p.out), 2, 0);
  size_t first = 0, last = left.size();
  while (first < left.size() && left[first] == 0) ++first;
  while (last > first && left[last - 1] == 0) --last;
  // The file's last 0.7 s, at 48000 Hz.
  EXPECT_NEAR(static_cast<double>(last - first), (44100.0 - 3 * 4410) * 48000 / 44100, 200);
  const std::vector<float> sounding(left.begin() + first, left.begin() + last);
  EXPECT_NEAR(testsupport::DominantFrequency(sounding, 48000), 440, 3);
  size_t run = 0, longest = 0;
  for (float v : sounding) {
    run = v == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 4u);
}

TEST_F(PlayerTest, RefusesWhatCannotBePlayedWithoutOpeningTheDevice) {
  const int16_t some[8] = {};
  const std::wstring path = Wide(WriteFile(dir, "some.pcm", some, sizeof some));
  struct Case {
    const char* what;
    std::wstring path;
    int format, rate, channels, expected;
  };
  const Case cases[] = {
      {"no channels", path, SMPL_FMT_S16, 44100, 0, paInvalidChannelCount},
      {"negative channels", path, SMPL_FMT_S16, 44100, -2, paInvalidChannelCount},
      {"no rate", path, SMPL_FMT_S16, 0, 1, paInvalidSampleRate},
      {"a rate too low for a block", path, SMPL_FMT_S16, 9, 1, paInvalidSampleRate},
      {"an unknown format", path, SMPL_FMT_UNKNOWN, 44100, 1, paSampleFormatNotSupported},
      {"a missing file", path + L".gone", SMPL_FMT_S16, 44100, 1, CqAudioPlayer::kErrOpenFile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(player.Play(c.path, static_cast<CqSmplFmt>(c.format), c.rate, c.channels, L"spk",
                          L"Speakers"),
              c.expected)
        << c.what;
    EXPECT_FALSE(backend->Live()) << c.what;
    EXPECT_FALSE(player.Has(CqAudioPlayer::PLAYER_PLAYING)) << c.what;
  }
}

TEST_F(PlayerTest, StopMidFileClosesTheDeviceAndAnEmptyNamePlaysOnTheDefault) {
  const auto tone = testsupport::ToS16(testsupport::MakeSine(440, 0.5, 44100, 3.0));
  const std::string path = WriteFile(dir, "tone.pcm", tone.data(), tone.size() * 2);
  EXPECT_EQ(player.Stop(), 0);  // idle: nothing to do

  ASSERT_EQ(player.Play(Wide(path), SMPL_FMT_S16, 44100, 1, L"", L""), 0);
  EXPECT_EQ(player.GetDevice().GetInfo().name, kDeviceOutDefault);
  std::vector<int16_t> out;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(WaitFor([&] { return player.QueuedBlocks() > 0; }));
    ASSERT_EQ(backend->Pull(out), 0);
  }
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_FALSE(backend->Live());
  EXPECT_FALSE(player.Has(CqAudioPlayer::PLAYER_PLAYING));
  EXPECT_EQ(player.QueuedBlocks(), 0);

  // A later play starts from the beginning again.
  ASSERT_EQ(player.Play(Wide(path), SMPL_FMT_S16, 44100, 1, L"spk", L"Speakers"), 0);
  ASSERT_TRUE(WaitFor([&] { return player.QueuedBlocks() > 0; }));
  std::vector<int16_t> again;
  ASSERT_EQ(backend->Pull(again), 0);
  EXPECT_EQ(std::memcmp(again.data(), tone.data(), 4410 * 2), 0);
}

}  // namespace

// On the test audio server: what the player sends to "spk" comes back on its loopback.
namespace {

// The stretch between the first and the last sample above the noise.
std::vector<float> SoundingPart(const std::vector<float>& all) {
  size_t first = 0, last = all.size();
  while (first < all.size() && std::abs(all[first]) < 0.01f) ++first;
  while (last > first && std::abs(all[last - 1]) < 0.01f) --last;
  return std::vector<float>(all.begin() + first, all.begin() + last);
}

TEST(PlayerAudio, PlaysAFileOnTheSpeakersAndReportsTheEnd) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  const auto tone = testsupport::ToS16(testsupport::MakeSine(660, 0.4, 44100, 1.5));
  const std::string path = WriteFile(dir, "tone.pcm", tone.data(), tone.size() * 2);
  SinkCapture loopback(DEV_TYPE_LOOPBACK, L"Speakers", L"spk");
  ASSERT_EQ(loopback.Open(), 0);
  const int rate = loopback.Rate();

  CqAudioPlayer player;
  ASSERT_EQ(player.Play(Wide(path), SMPL_FMT_S16, 44100, 1, L"spk", L"Speakers"), 0);
  EXPECT_TRUE(player.Has(CqAudioPlayer::PLAYER_PLAYING));
  ASSERT_TRUE(WaitFor([&] { return !player.Has(CqAudioPlayer::PLAYER_PLAYING); }, 60s));
  // The reader reports the end once it wakes after the output took the last
  // block, which on a busy machine can be after the output is done.
  EXPECT_TRUE(WaitFor([&] { return player.Has(CqAudioPlayer::PLAYER_READ_END); }, 60s));
  loopback.Take(loopback.Count(), rate);  // what was still on its way
  player.Stop();

  const std::vector<float> heard = SoundingPart(loopback.All());
  // Lenient on length: a loaded machine can make the sound server drop or
  // repeat a buffer, which is none of the player's doing.
  EXPECT_NEAR(heard.size() / double(rate), 1.5, 0.4);
  EXPECT_NEAR(testsupport::DominantFrequency(heard, rate), 660, 5);
  EXPECT_NEAR(testsupport::Peak(heard), 0.4, 0.05);
}

TEST(PlayerAudio, StopMidFileSilencesTheSpeakers) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  const auto tone = testsupport::ToS16(testsupport::MakeSine(660, 0.4, 44100, 10.0));
  const std::string path = WriteFile(dir, "tone.pcm", tone.data(), tone.size() * 2);
  SinkCapture loopback(DEV_TYPE_LOOPBACK, L"Speakers", L"spk");
  ASSERT_EQ(loopback.Open(), 0);
  const int rate = loopback.Rate();

  CqAudioPlayer player;
  ASSERT_EQ(player.Play(Wide(path), SMPL_FMT_S16, 44100, 1, L"spk", L"Speakers"), 0);
  ASSERT_TRUE(WaitFor([&] {
    const auto all = loopback.All();
    return !all.empty() && testsupport::Peak(all) > 0.3;
  }, 60s));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(player.Stop(), 0);
  // Generous: playing out the nine seconds still queued would take longer.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_FALSE(player.Has(CqAudioPlayer::PLAYER_PLAYING));

  // The second after what was still on its way (a busy server's latency at
  // most) is silent.
  const size_t stoppedAt = loopback.Count();
  const std::vector<float> after = loopback.Take(stoppedAt + static_cast<size_t>(rate), static_cast<size_t>(rate));
  ASSERT_GT(after.size(), static_cast<size_t>(rate / 2));
  EXPECT_LT(testsupport::Peak(after), 0.01);
}

}  // namespace
