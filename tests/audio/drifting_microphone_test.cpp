// Recordings of "all sound" with microphones whose clocks run 5 % fast and
// 5 % slow, at once, against the test audio server: each microphone is a
// pipe source fed from the steady clock at 44100 x (1 + drift) frames a
// second, the speakers play a tone of their own, and every tone carries a
// mark (20 ms of silence) at each whole second, so that the file shows
// whether each source kept the steady clock's pace and the two stayed lined up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "foundation/text_codec.h"
#include "tests/support/audio_server.h"
#include "tests/support/media_decode.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_player.h"

extern char** environ;

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr double kMicHz = 1000;
constexpr double kSpeakerHz = 3000;
constexpr double kMarkSeconds = 0.02;
constexpr double kAmplitude = 0.3;

// The tone's sample at `t` seconds of its own clock: silent in the first
// 20 ms of each whole second after the first.
float MarkedTone(double frequency, double t) {
  if (t >= 1 && t - std::floor(t) < kMarkSeconds) return 0;
  return static_cast<float>(kAmplitude * std::sin(2 * std::numbers::pi * frequency * t));
}

// A microphone whose clock runs `drift` fast (slow when negative), as a pipe
// source of the server, fed while the object lives. A listener of its own
// keeps the source reading the pipe while no recording does, as a sound
// card's microphone keeps capturing: a recording starts on what is live.
class DriftingMicrophone {
 public:
  DriftingMicrophone(const testsupport::TempDir& dir, const std::string& name, double drift)
      : m_name(name + "-" + std::to_string(getpid())),
        m_fifo(dir / (name + ".fifo")),
        m_framesPerSecond(kRate * (1 + drift)) {
    m_module = testsupport::Pactl("load-module module-pipe-source source_name=" + m_name + " file=" +
                                  m_fifo.string() + " format=s16le rate=44100 channels=2 " +
                                  "source_properties=device.description=" + m_name);
    if (m_module.empty()) return;
    // The server holds the pipe open for reading, so this open does not wait.
    m_fd = open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    std::vector<std::string> args = {"parec", "-d", m_name, "--raw", "/dev/null"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (m_fd < 0 || posix_spawnp(&m_listener, "parec", nullptr, nullptr, argv.data(), environ) != 0) return;
    m_feeder = std::thread(&DriftingMicrophone::Feed, this);
  }
  ~DriftingMicrophone() {
    m_stop = true;
    if (m_feeder.joinable()) m_feeder.join();
    if (m_listener > 0) {
      kill(m_listener, SIGTERM);
      waitpid(m_listener, nullptr, 0);
    }
    if (m_fd >= 0) close(m_fd);
    if (!m_module.empty()) testsupport::Pactl("unload-module " + m_module);
  }
  DriftingMicrophone(const DriftingMicrophone&) = delete;
  DriftingMicrophone& operator=(const DriftingMicrophone&) = delete;

  bool Feeding() const { return m_feeder.joinable(); }
  std::wstring Id() const { return Utf8ToUnicodeStr(m_name); }

 private:
  // Writes, every few milliseconds, the frames the steady clock has come
  // to: the device's frames at its own pace.
  void Feed() {
    const auto start = steady_clock::now();
    int64_t written = 0;
    std::vector<int16_t> samples;
    while (!m_stop) {
      const double elapsed = duration<double>(steady_clock::now() - start).count();
      const auto due = static_cast<int64_t>(elapsed * m_framesPerSecond);
      samples.clear();
      for (; written < due; ++written) {
        const auto value = static_cast<int16_t>(std::lround(MarkedTone(kMicHz, written / m_framesPerSecond) * 32767));
        samples.push_back(value);
        samples.push_back(value);
      }
      if (!Write(samples)) return;
      std::this_thread::sleep_for(5ms);
    }
  }
  // Writes all of `samples`, unless the object is ending.
  bool Write(const std::vector<int16_t>& samples) {
    const auto* bytes = reinterpret_cast<const char*>(samples.data());
    for (size_t left = samples.size() * sizeof(int16_t); left > 0;) {
      const ssize_t n = write(m_fd, bytes, left);
      if (n < 0 && errno != EAGAIN) return false;
      if (n < 0) {
        pollfd ready{m_fd, POLLOUT, 0};
        poll(&ready, 1, 100);
        if (m_stop) return false;
        continue;
      }
      bytes += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }

  std::string m_name;
  std::filesystem::path m_fifo;
  double m_framesPerSecond;
  std::string m_module;
  int m_fd = -1;
  pid_t m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_feeder;
};

// A recording of both sources with the given microphone, to a WAV file.
class Recording : public IOutputCall {
 public:
  using Info = COutputCallInfo;

  Recording(const std::filesystem::path& dir, const std::wstring& micId, seconds length) {
    CArgOutput& s = recorder.settings;
    s.sourceMode = SOURCE_MODE_BOTH;
    s.formatId = FILE_TYPE_WAV;
    s.sampleRate = kRate;
    s.channels = 2;
    s.outputDir = Utf8ToUnicodeStr(dir.string());
    s.speakerName = kDeviceInRenderDefault;
    s.micName = micId;
    s.micId = micId;
    s.outputCall = this;
    s.MakeFileName();
    recorder.SetLengthLimit(length);
  }
  int OnOutputCall(Info* info) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (info->event == OUTPUT_EVENT_FILE_DONE) m_file = UnicodeToUtf8Str(info->path);
    if (info->event == OUTPUT_EVENT_FINISHED) m_final = *info;
    m_changed.notify_all();
    return 0;
  }
  // The recording's end, once it came (within `timeout`).
  std::optional<Info> WaitFinal(seconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_final.has_value(); });
    return m_final;
  }
  std::filesystem::path File() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file;
  }

  COutputRecorder recorder;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<Info> m_final;
  std::filesystem::path m_file;
};

// What the file shows of one recording: its length, the least level of
// each tone in any second (as a share of its level over the whole file),
// and each tone's marks.
struct Heard {
  double seconds = 0;
  double weakestMic = 0;
  double weakestSpeaker = 0;
  double longestMicGap = 0;  // s, the marks' own 20 ms among them
  double longestSpeakerGap = 0;
  std::vector<double> micMarks;
  std::vector<double> speakerMarks;
};

Heard Listen(const std::filesystem::path& file) {
  const auto audio = testsupport::DecodeAudioFile(file);
  Heard heard;
  if (!audio.ok() || audio.rate != kRate) return heard;
  heard.seconds = static_cast<double>(audio.frames()) / kRate;
  const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
  // Over 10 ms, a tone still reads as itself while its pitch is some
  // percent off, as a microphone's is while its clock is being learnt.
  constexpr double kWindow = 0.01;
  const double micLevel = testsupport::ToneLevel(left, kRate, kMicHz, kWindow);
  const double speakerLevel = testsupport::ToneLevel(left, kRate, kSpeakerHz, kWindow);
  heard.weakestMic = heard.weakestSpeaker = 1;
  for (size_t at = 0; at + kRate <= left.size(); at += kRate) {
    const std::vector<float> second(left.begin() + static_cast<long>(at), left.begin() + static_cast<long>(at + kRate));
    heard.weakestMic = std::min(heard.weakestMic, testsupport::ToneLevel(second, kRate, kMicHz, kWindow) / micLevel);
    heard.weakestSpeaker =
        std::min(heard.weakestSpeaker, testsupport::ToneLevel(second, kRate, kSpeakerHz, kWindow) / speakerLevel);
  }
  heard.longestMicGap = testsupport::LongestToneGap(left, kRate, kMicHz, micLevel * 0.3, 0.005);
  heard.longestSpeakerGap = testsupport::LongestToneGap(left, kRate, kSpeakerHz, speakerLevel * 0.3, 0.005);
  heard.micMarks = testsupport::ToneDips(left, kRate, kMicHz, 0.008, 0.03);
  heard.speakerMarks = testsupport::ToneDips(left, kRate, kSpeakerHz, 0.008, 0.03);
  return heard;
}

// Each mark after `from` seconds is a second after the one before it, give
// or take `slack`, up to `until` seconds: none is missing, and a tone that
// lost or gained frames would show it. Answers the first mark that is not.
std::optional<double> UnevenMark(const std::vector<double>& marks, double from, double until, double slack) {
  std::optional<double> last;
  for (const double mark : marks) {
    if (mark < from) continue;
    if (last && std::abs(mark - *last - 1) > slack) return mark;
    last = mark;
  }
  if (!last || *last < until) return last.value_or(from);
  return std::nullopt;
}

// How far the microphone's marks move against the speakers' after `from`
// seconds (ms): the sources' lag changing. The marks come each second, so
// the lag is known but for whole seconds; each is taken nearest the first.
double LagChange(const Heard& heard, double from) {
  std::optional<double> first;
  double least = 0, most = 0;
  for (const double mark : heard.micMarks) {
    if (mark < from || heard.speakerMarks.empty()) continue;
    const auto nearest = std::min_element(heard.speakerMarks.begin(), heard.speakerMarks.end(),
                                          [&](double a, double b) { return std::abs(a - mark) < std::abs(b - mark); });
    double lag = mark - *nearest;
    if (!first) first = lag;
    lag -= std::round(lag - *first);
    least = std::min(least, lag - *first);
    most = std::max(most, lag - *first);
  }
  return (most - least) * 1000;
}

}  // namespace

// Two minutes of "all sound" with one microphone 5 % fast and another
// recorded at the same time 5 % slow: each file holds the asked length, both
// tones sound in every second, each tone's marks come a second apart (its
// frames at the steady clock's pace, none lost or doubled), the lag between
// the sources stays put once the microphone's clock is learnt, and neither
// recording tells of sound lost.
TEST(DriftingMicrophoneAudio, MicrophonesFiveFastAndFiveSlowKeepTheLengthAndTheSourcesLinedUp) {
  REQUIRE_TEST_AUDIO_SERVER();
  constexpr seconds kLength = 120s;
  testsupport::TempDir dir;
  DriftingMicrophone fast(dir, "fastmic", 0.05);
  DriftingMicrophone slow(dir, "slowmic", -0.05);
  ASSERT_TRUE(fast.Feeding());
  ASSERT_TRUE(slow.Feeding());
  std::vector<float> speakerTone(static_cast<size_t>(kRate * (kLength.count() + 30)));
  for (size_t i = 0; i < speakerTone.size(); ++i) speakerTone[i] = MarkedTone(kSpeakerHz, static_cast<double>(i) / kRate);
  testsupport::TonePlayer speakers(dir, "spk", "marked-speakers-" + std::to_string(getpid()), speakerTone);
  ASSERT_TRUE(speakers.Playing());

  std::filesystem::create_directories(dir / "fast");
  std::filesystem::create_directories(dir / "slow");
  Recording fastRecording(dir / "fast", fast.Id(), kLength);
  Recording slowRecording(dir / "slow", slow.Id(), kLength);
  ASSERT_TRUE(fastRecording.recorder.Start());
  ASSERT_TRUE(slowRecording.recorder.Start());
  for (Recording* recording : {&fastRecording, &slowRecording}) {
    SCOPED_TRACE(recording == &fastRecording ? "5 % fast" : "5 % slow");
    const auto final = recording->WaitFinal(kLength + 60s);
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(final->result, 0);
    EXPECT_EQ(final->text, L"");

    const Heard heard = Listen(recording->File());
    EXPECT_NEAR(heard.seconds, kLength.count(), 0.1);
    EXPECT_GT(heard.weakestMic, 0.5);
    EXPECT_GT(heard.weakestSpeaker, 0.5);
    // No silence put in nor sound cut out anywhere, the first seconds too:
    // the longest quiet stretch is a mark.
    EXPECT_LT(heard.longestMicGap, kMarkSeconds + 0.01);
    EXPECT_LT(heard.longestSpeakerGap, kMarkSeconds + 0.01);
    // The first seconds may still move: a stream's clock learns its slope
    // from the bounds of two seconds after its first, and the microphone is
    // brought back to its moments over the next few.
    constexpr double kLearnt = 10;
    const double end = static_cast<double>(kLength.count()) - 2;
    EXPECT_EQ(UnevenMark(heard.micMarks, kLearnt, end, 0.003), std::nullopt);
    EXPECT_EQ(UnevenMark(heard.speakerMarks, kLearnt, end, 0.003), std::nullopt);
    EXPECT_LE(LagChange(heard, kLearnt), 10);
  }
}

