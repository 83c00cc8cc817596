#include "audio/output_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "audio/format_catalog.h"
#include "foundation/text_codec.h"
#include "tests/audio/effect_args.h"
#include "tests/audio/fake_audio_backend.h"
#include "tests/support/audio_server.h"
#include "tests/support/media_decode.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Info = IOutputCall::COutputCallInfo;

// Keeps every report; Wait blocks (bounded) until the final one came.
class ReportLog : public IOutputCall {
 public:
  int OnOutputCall(Info* info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(*info);
    return 0;
  }
  std::vector<Info> Reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  bool WaitFinal(milliseconds timeout = 20s) {
    const auto end = steady_clock::now() + timeout;
    for (;;) {
      for (const Info& r : Reports())
        if (r.event == IOutputCall::OUTPUT_EVENT_FINISHED) return true;
      if (steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }
  std::vector<int> Events() {
    std::vector<int> events;
    for (const Info& r : Reports()) events.push_back(r.event);
    return events;
  }

 private:
  std::mutex mutex_;
  std::vector<Info> reports_;
};

void Prepare(COutputRecorder& recorder, ReportLog& log, const std::filesystem::path& dir,
             int mode, int format, int rate = 44100, int channels = 2) {
  CArgOutput& s = recorder.settings;
  s.sourceMode = mode;
  s.formatId = format;
  s.sampleRate = rate;
  s.channels = channels;
  s.quality = 128;
  s.outputDir = Utf8ToUnicodeStr(dir.string());
  s.speakerName = kDeviceInRenderDefault;
  s.micName = kDeviceInCaptureDefault;
  s.outputCall = &log;
  s.MakeFileName();
}

std::filesystem::path PathOf(const Info& info) { return UnicodeToUtf8Str(info.path); }

// Plays a mono tone into a sink of the test server for `seconds`, in the background.
class Player {
 public:
  Player(const testsupport::TempDir& dir, const char* sink, double frequency, double seconds) {
    const auto path = dir / (std::string(sink) + ".raw");
    const auto samples = testsupport::ToS16(testsupport::MakeSine(frequency, 0.4, 44100, seconds));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    const std::string command = std::string("pacat --playback -d ") + sink +
                                " --latency-msec=30 --format=s16le --rate=44100 --channels=1 " +
                                path.string();
    thread_ = std::thread([command] { (void)std::system(command.c_str()); });
  }
  ~Player() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace

// Mixed microphone and loopback, with a pause in the middle: the file holds
// both tones at the asked format and lasts the recorded time without the pause.
TEST(OutputRecorderAudio, MixedSourcesWithAPauseGiveBothTonesAndTheUnpausedDuration) {
  REQUIRE_TEST_AUDIO_SERVER();
  struct Case {
    int format, rate, channels;
  };
  for (const Case c : {Case{FILE_TYPE_WAV, 48000, 1}, Case{FILE_TYPE_MP3, 44100, 2}}) {
    SCOPED_TRACE(c.format);
    testsupport::TempDir dir;
    Player mic(dir, "micsink", 1000, 9.5);
    Player system(dir, "spk", 440, 9.5);
    std::this_thread::sleep_for(500ms);  // both players run

    ReportLog log;
    COutputRecorder recorder;
    Prepare(recorder, log, dir.path(), SOURCE_MODE_BOTH, c.format, c.rate, c.channels);
    // The capture's clock starts somewhere inside Start.
    const auto beforeStart = steady_clock::now();
    ASSERT_TRUE(recorder.Start());
    const auto start = steady_clock::now();
    const double startTime = duration<double>(start - beforeStart).count();
    EXPECT_TRUE(recorder.SystemStarted());
    EXPECT_TRUE(recorder.MicStarted());
    std::this_thread::sleep_for(3500ms);
    recorder.state.fetch_or(REC_STATE_PAUSED);
    const auto pauseStart = steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    recorder.state.fetch_and(~REC_STATE_PAUSED);
    const auto paused = steady_clock::now() - pauseStart;
    std::this_thread::sleep_for(3500ms);
    recorder.Stop();
    const double expected = duration<double>(steady_clock::now() - start - paused).count();

    ASSERT_TRUE(log.WaitFinal());
    const auto reports = log.Reports();
    ASSERT_EQ(log.Events(), (std::vector<int>{8, 2}));
    EXPECT_EQ(reports[1].result, 0);
    EXPECT_EQ(reports[1].text, L"");
    EXPECT_EQ(reports[0].fileIndex, 0);
    EXPECT_EQ(reports[1].fileIndex, 1);
    EXPECT_EQ(recorder.state.load() & REC_STATE_RECORDING, 0);

    const auto audio = testsupport::DecodeAudioFile(PathOf(reports[0]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    EXPECT_EQ(audio.rate, c.rate);
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_NEAR(audio.duration(), expected, expected * 0.02 + startTime);
    // Measured on a stretch before the pause: the tones' phase jumps at the
    // pause, which would blur a measurement over the whole file.
    const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
    ASSERT_GT(left.size(), static_cast<size_t>(audio.rate * 3));
    const std::vector<float> stretch(left.begin() + audio.rate / 2, left.begin() + audio.rate * 5 / 2);
    EXPECT_GT(testsupport::ToneAmplitude(stretch, audio.rate, 1000), 0.05);
    EXPECT_GT(testsupport::ToneAmplitude(stretch, audio.rate, 440), 0.05);
  }
}

// Splitting at 1 s over 3.5 s: four files with their own names, each reported
// with its counter, and together as long as the recording.
TEST(OutputRecorderAudio, SplitWritesTimeStampedFilesThatAddUp) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_SYSTEM, FILE_TYPE_WAV);
  recorder.settings.splitOn = true;
  recorder.settings.splitMs = 1000;
  EXPECT_LT(recorder.elapsedMs.load(), 0);
  ASSERT_TRUE(recorder.Start());
  // From the devices' open to the stop request; finishing the file does not count.
  const auto start = steady_clock::now();
  std::this_thread::sleep_for(3500ms);
  const double wall = duration<double>(steady_clock::now() - start).count();
  recorder.Stop();
  const int64_t elapsed = recorder.elapsedMs.load();
  ASSERT_TRUE(log.WaitFinal());

  const auto reports = log.Reports();
  ASSERT_EQ(log.Events(), (std::vector<int>{8, 8, 8, 8, 2}));
  std::set<std::wstring> names;
  double total = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].fileIndex, i);
    names.insert(reports[i].path);
    const auto audio = testsupport::DecodeAudioFile(PathOf(reports[i]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    total += audio.duration();
    if (i < 3) {
      EXPECT_GE(audio.duration(), 1.0);
      EXPECT_LT(audio.duration(), 1.0 + 1024.0 / audio.rate + 1e-6);
    }
  }
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(reports[4].fileIndex, 4);
  EXPECT_EQ(reports[4].result, 0);
  EXPECT_NEAR(total, wall, wall * 0.03);
  // The elapsed time runs on over the splits.
  EXPECT_NEAR(elapsed / 1000.0, total, 0.05);
}

// A free-space query that first cannot tell (which must not stop anything),
// then answers the limit: every file so far is closed and valid, and the end
// carries -53.
TEST(OutputRecorderAudio, FullDiskFinishesTheFilesAndEndsWithItsCode) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_MIC, FILE_TYPE_MP3);
  recorder.settings.splitOn = true;
  recorder.settings.splitMs = 600;
  std::mutex mutex;
  std::optional<steady_clock::time_point> first;
  std::vector<std::wstring> folders;
  recorder.SetFreeSpaceQuery([&](const std::wstring& folder) -> std::optional<uint64_t> {
    std::lock_guard<std::mutex> lock(mutex);
    if (folders.empty()) folders.push_back(folder);
    if (!first) first = steady_clock::now();
    if (steady_clock::now() - *first < 1500ms) return std::nullopt;
    return COutputRecorder::kMinFreeBytes;
  });
  ASSERT_TRUE(recorder.Start());
  ASSERT_TRUE(log.WaitFinal());
  recorder.Stop();

  const auto reports = log.Reports();
  ASSERT_GE(reports.size(), 3u);
  const Info& last = reports.back();
  EXPECT_EQ(last.event, 2);
  EXPECT_EQ(last.result, IOutputCall::OUTPUT_RESULT_FAIL);
  EXPECT_EQ(last.text, L"磁盘空间不足");
  EXPECT_EQ(last.fileIndex, static_cast<int>(reports.size()) - 1);
  double total = 0;
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].event, 8);
    const auto audio = testsupport::DecodeAudioFile(PathOf(reports[i]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    total += audio.duration();
  }
  EXPECT_GT(total, 1.0);  // the unknown answers did not stop it
  EXPECT_LT(total, 4.0);
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders[0], recorder.settings.outputDir);
}

// A volume change while recording reaches the following blocks.
TEST(OutputRecorderAudio, VolumeChangeTakesEffectWhileRecording) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  Player mic(dir, "micsink", 1000, 4.5);
  std::this_thread::sleep_for(500ms);
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_MIC, FILE_TYPE_WAV, 44100, 1);
  IAEArg* volume = QAE::__gnrArg();
  volume->SetFloat(QAE::kArgVolumeRatio, 1.0f);
  recorder.settings.SetEffectArg(false, AE_EFFECT_VOLUME, &volume, false, true);
  QAE::__releaseArg(&volume);
  ASSERT_TRUE(recorder.Start());
  std::this_thread::sleep_for(1500ms);
  recorder.SetVolume(0.0f, SOURCE_MIC);
  std::this_thread::sleep_for(1500ms);
  recorder.Stop();
  ASSERT_TRUE(log.WaitFinal());
  const auto reports = log.Reports();
  ASSERT_EQ(log.Events(), (std::vector<int>{8, 2}));
  EXPECT_EQ(reports[1].result, 0);

  const auto audio = testsupport::DecodeAudioFile(PathOf(reports[0]));
  ASSERT_TRUE(audio.ok()) << audio.error;
  ASSERT_GT(audio.duration(), 2.5);
  const size_t second = static_cast<size_t>(audio.rate);
  const std::vector<float> before(audio.samples.begin() + second / 2,
                                  audio.samples.begin() + second);
  const std::vector<float> after(audio.samples.end() - second, audio.samples.end());
  EXPECT_GT(testsupport::ToneAmplitude(before, audio.rate, 1000), 0.2);
  EXPECT_LT(testsupport::Rms(after), 0.001);
}

namespace {

// A machine with one output (and its loopback) and one microphone.
std::shared_ptr<FakeAudioBackend> MakeBackend() {
  auto backend = std::make_shared<FakeAudioBackend>();
  backend->table.rows = {OutputRow("Speakers", "spk"), TwinRow("Speakers", "spk"),
                         MicRow("Headset", "headset")};
  backend->table.defaultOut = 0;
  backend->table.defaultIn = 2;
  return backend;
}

}  // namespace

TEST(OutputRecorder, StartsTheSourcesTheModeAsksFor) {
  struct Case {
    const char* name;
    int mode;
    std::wstring speaker, mic;
    bool system, microphone;
  };
  const Case cases[] = {
      {"system only", SOURCE_MODE_SYSTEM, kDeviceInRenderDefault, kDeviceInCaptureDefault, true, false},
      {"microphone only", SOURCE_MODE_MIC, kDeviceInRenderDefault, kDeviceInCaptureDefault, false, true},
      {"both", SOURCE_MODE_BOTH, L"Speakers", L"Headset", true, true},
      {"both, no names: system", SOURCE_MODE_BOTH, L"", L"", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto backend = MakeBackend();
    ScopedBackend scoped(backend);
    testsupport::TempDir dir;
    ReportLog log;
    COutputRecorder recorder;
    Prepare(recorder, log, dir.path(), c.mode, FILE_TYPE_WAV);
    recorder.settings.speakerName = c.speaker;
    recorder.settings.speakerId = c.speaker == L"Speakers" ? L"spk" : L"";
    recorder.settings.micName = c.mic;
    recorder.settings.micId = c.mic == L"Headset" ? L"headset" : L"";
    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(recorder.SystemStarted(), c.system);
    EXPECT_EQ(recorder.MicStarted(), c.microphone);
    EXPECT_EQ(recorder.IsSourceMonoOrStereo(SOURCE_MIC), c.microphone);
    EXPECT_EQ(recorder.IsSourceMonoOrStereo(SOURCE_SYSTEM), c.system);
    std::set<std::string> opened;
    for (const auto& s : backend->OpenedStreams()) opened.insert(s.device);
    EXPECT_EQ(opened.count("spk.monitor"), c.system ? 1u : 0u);
    EXPECT_EQ(opened.count("headset"), c.microphone ? 1u : 0u);
    std::this_thread::sleep_for(200ms);
    recorder.Stop();
    ASSERT_TRUE(log.WaitFinal());
    ASSERT_EQ(log.Events(), (std::vector<int>{8, 2}));
    EXPECT_EQ(log.Reports()[1].result, 0);
    EXPECT_EQ(recorder.state.load() & REC_STATE_RECORDING, 0);
  }
}

// A volume slider dragged while recording sends a command per step. The
// running chains take each in place, so the pitch and the noise suppressor
// keep what they hold and the file loses nothing of what the device gave
// (a rebuild per step would drop their latency's worth each time).
TEST(OutputRecorder, AVolumeDragLosesNothingTheEffectsHold) {
  auto backend = MakeBackend();
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_MIC, FILE_TYPE_WAV);
  CArgOutput& s = recorder.settings;
  PutEffect(s, false, AE_EFFECT_NOISE_SUPPRESS, [](IAEArg* a) { a->SetInt(QAE::kArgNsLevel, 2); });
  PutEffect(s, false, AE_EFFECT_PITCH, [](IAEArg* a) { a->SetFloat(QAE::kArgPitch, 1.25f); });
  PutEffect(s, false, AE_EFFECT_VOLUME, [](IAEArg* a) { a->SetFloat(QAE::kArgVolumeRatio, 1.0f); });

  ASSERT_TRUE(recorder.Start());
  std::this_thread::sleep_for(300ms);
  for (int step = 0; step < 40; ++step) {
    recorder.SetVolume(1.0f - 0.02f * static_cast<float>(step), SOURCE_MIC);
    std::this_thread::sleep_for(25ms);
  }
  std::this_thread::sleep_for(300ms);
  const long delivered = backend->callbacks.load();  // 10 ms of audio each
  recorder.Stop();
  ASSERT_TRUE(log.WaitFinal());
  ASSERT_EQ(log.Events(), (std::vector<int>{8, 2}));
  EXPECT_EQ(log.Reports()[1].result, 0);
  EXPECT_EQ(recorder.DroppedBlocks(), 0);
  EXPECT_EQ(recorder.CaptureDroppedBlocks(), 0);

  const auto audio = testsupport::DecodeAudioFile(PathOf(log.Reports()[0]));
  ASSERT_TRUE(audio.ok()) << audio.error;
  // Less only what the chain still held at the end: well under a quarter second.
  EXPECT_NEAR(audio.duration(), delivered * 0.01, 0.25);
}

TEST(OutputRecorder, MissingDeviceEndsAtOnceWithOneReport) {
  auto backend = MakeBackend();
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_BOTH, FILE_TYPE_WAV);
  recorder.settings.speakerName = L"Unplugged";
  recorder.settings.speakerId = L"gone";
  EXPECT_FALSE(recorder.Start());
  const auto reports = log.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].event, 2);
  EXPECT_EQ(reports[0].result, IOutputCall::OUTPUT_RESULT_FAIL);
  EXPECT_EQ(reports[0].text, L"无法打开设备");
  EXPECT_EQ(recorder.state.load(), 0);
  EXPECT_TRUE(backend->OpenedStreams().empty());  // the microphone was not tried
  EXPECT_FALSE(recorder.IsSourceMonoOrStereo(SOURCE_MIC));
}

TEST(OutputRecorder, UnwritableFolderReportsTheEncoderErrorAndLeavesNoFile) {
  auto backend = MakeBackend();
  ScopedBackend scoped(backend);
  ReportLog log;
  COutputRecorder recorder;
  // Nothing can be made under /proc, not even by root.
  Prepare(recorder, log, "/proc/quillmark-no-such-folder", SOURCE_MODE_MIC, FILE_TYPE_WAV);
  ASSERT_TRUE(recorder.Start());
  ASSERT_TRUE(log.WaitFinal());
  recorder.Stop();
  const auto reports = log.Reports();
  ASSERT_EQ(log.Events(), (std::vector<int>{IOutputCall::OUTPUT_EVENT_NONE, 2}));
  EXPECT_EQ(reports[1].result, IOutputCall::OUTPUT_RESULT_FAIL);
  EXPECT_EQ(reports[1].text, L"打开编码器失败");
  EXPECT_EQ(reports[1].fileIndex, 0);
  EXPECT_FALSE(std::filesystem::exists(PathOf(reports[0])));
}

TEST(OutputRecorder, AFullCommandQueueIsEmptiedBeforeThePush) {
  COutputRecorder recorder;  // idle: nothing takes the queue
  CCaptureBlock block;
  block.samples.assign(882, 0);
  block.frames = 441;
  block.channels = 2;
  block.sampleRate = 44100;
  for (int i = 0; i < COutputRecorder::kCommandCapacity; ++i) recorder.OnData(&block);
  EXPECT_EQ(recorder.QueuedCommands(), COutputRecorder::kCommandCapacity);
  recorder.OnData(&block);
  EXPECT_EQ(recorder.QueuedCommands(), 1);
  EXPECT_EQ(recorder.DroppedBlocks(), COutputRecorder::kCommandCapacity);
  EXPECT_EQ(block.samples.size(), 882u);  // copied, the capture side keeps its buffer
  recorder.state.store(REC_STATE_PAUSED);
  recorder.OnData(&block);
  EXPECT_EQ(recorder.QueuedCommands(), 1);
}

TEST(OutputRecorder, ErrorTextsOfTheCodes) {
  EXPECT_EQ(RecordErrorText(0), L"");
  EXPECT_EQ(RecordErrorText(-51), L"特效器链重置异常");
  EXPECT_EQ(RecordErrorText(-80), L"编码器上下文异常");
  EXPECT_EQ(RecordErrorText(-7), L"");
  EXPECT_EQ(g_recordErrorText.size(), 11u);
}
