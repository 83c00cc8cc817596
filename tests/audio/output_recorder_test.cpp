#include "audio/output_recorder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <pulse/pulseaudio.h>

#include <map>

#include "audio/ff_file_encode.h"
#include "audio/format_catalog.h"
#include "audio/pulse_stream_identity.h"
#include "foundation/text_codec.h"
#include "platform/endpoints/pulse_one_shot.h"
#include "tests/audio/effect_args.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/alsa_config.h"
#include "tests/support/audio_server.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/media_decode.h"
#include "tests/support/mode_override.h"
#include "tests/support/scoped_mount.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_player.h"

extern char** environ;

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Info = IOutputCall::COutputCallInfo;
constexpr int kFileDone = IOutputCall::OUTPUT_EVENT_FILE_DONE;
constexpr int kFinished = IOutputCall::OUTPUT_EVENT_FINISHED;

// Keeps every report; Wait blocks (bounded) until the final one came.
class ReportLog : public IOutputCall {
 public:
  int OnOutputCall(Info* info) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    reports_.push_back(*info);
    return 0;
  }
  std::vector<Info> Reports() {
    std::lock_guard<std::mutex> lock(m_mutex);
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
  std::mutex m_mutex;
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

// The microphone alone, the fake backend's "Headset".
void PrepareHeadset(COutputRecorder& recorder, ReportLog& log, const std::filesystem::path& dir, int format,
                    int rate = 44100, int channels = 2) {
  Prepare(recorder, log, dir, SOURCE_MODE_MIC, format, rate, channels);
  recorder.settings.micName = L"Headset";
  recorder.settings.micId = L"headset";
}

std::filesystem::path PathOf(const Info& info) { return UnicodeToUtf8Str(info.path); }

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
    testsupport::TonePlayer mic(dir, "micsink", 1000, 9.5);
    testsupport::TonePlayer system(dir, "spk", 440, 9.5);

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
    recorder.SetPaused(true);
    const auto pauseStart = steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    recorder.SetPaused(false);
    const auto paused = steady_clock::now() - pauseStart;
    std::this_thread::sleep_for(3500ms);
    recorder.Stop();
    const double expected = duration<double>(steady_clock::now() - start - paused).count();

    ASSERT_TRUE(log.WaitFinal());
    const auto reports = log.Reports();
    ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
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
    EXPECT_GT(testsupport::ToneLevel(stretch, audio.rate, 1000), 0.05);
    EXPECT_GT(testsupport::ToneLevel(stretch, audio.rate, 440), 0.05);
  }
}

// "All sound" ended while both sources sound, by a stop straight through,
// by a stop after a pause and by a full disk: both tones last to the file's
// last 10 ms, neither is missing for a stretch anywhere (the pause's join
// included), and the file is as long as the time the recording was not paused.
TEST(OutputRecorderAudio, BothSourcesLastToTheEndOfAStopAPauseOrAFullDisk) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  testsupport::TonePlayer mic(dir, "micsink", 1000, 60);
  testsupport::TonePlayer system(dir, "spk", 3000, 60);
  ASSERT_TRUE(mic.Playing() && system.Playing());
  enum class Ending { kStop, kStopAfterAPause, kFullDisk };
  for (const Ending ending : {Ending::kStop, Ending::kStopAfterAPause, Ending::kFullDisk}) {
    const bool pause = ending == Ending::kStopAfterAPause;
    SCOPED_TRACE(ending == Ending::kStop ? "straight through" : pause ? "with a pause" : "a full disk");
    testsupport::TempDir out;
    ReportLog log;
    COutputRecorder recorder;
    Prepare(recorder, log, out.path(), SOURCE_MODE_BOTH, FILE_TYPE_WAV, 44100, 2);
    // The disk fills when told; the recording ends at the next question.
    std::atomic<bool> diskFull{false};
    if (ending == Ending::kFullDisk)
      recorder.Seam().SetFreeSpaceQuery([&](const std::wstring&) -> std::optional<uint64_t> {
        if (!diskFull.load()) return std::nullopt;
        return COutputRecorder::kMinFreeBytes;
      });
    // The recording starts where both sources run, inside Start.
    const auto calling = steady_clock::now();
    ASSERT_TRUE(recorder.Start());
    const auto started = steady_clock::now();
    std::this_thread::sleep_for(1500ms);
    // The pause's moments fall inside the calls: it lasted at least from the
    // first call's return to the second's call, at most from call to return.
    steady_clock::duration pausedLeast{0}, pausedMost{0};
    if (pause) {
      const auto pausing = steady_clock::now();
      recorder.SetPaused(true);
      const auto paused = steady_clock::now();
      std::this_thread::sleep_for(700ms);
      const auto resuming = steady_clock::now();
      recorder.SetPaused(false);
      pausedLeast = resuming - paused;
      pausedMost = steady_clock::now() - pausing;
      std::this_thread::sleep_for(1000ms);
    }
    // The end's moment is taken inside the call that ends the recording (or
    // the question that finds the disk full, before the last report).
    const auto stopping = steady_clock::now();
    if (ending == Ending::kFullDisk) {
      diskFull = true;
      ASSERT_TRUE(log.WaitFinal());
    } else {
      recorder.Stop();
    }
    const auto ended = steady_clock::now();
    recorder.Stop();
    ASSERT_TRUE(log.WaitFinal());
    ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
    EXPECT_EQ(log.Reports().back().result,
              ending == Ending::kFullDisk ? IOutputCall::OUTPUT_RESULT_FAIL : IOutputCall::OUTPUT_RESULT_OK);

    const auto audio = testsupport::DecodeAudioFile(PathOf(log.Reports()[0]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    // Start answers after the devices' first period has come: the
    // recording began before that, after the call.
    EXPECT_GE(audio.duration(), duration<double>(stopping - started - pausedMost).count() - 0.005);
    EXPECT_LE(audio.duration(), duration<double>(ended - calling - pausedLeast).count() + 0.005);
    const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
    ASSERT_GT(left.size(), static_cast<size_t>(audio.rate));
    const size_t window = audio.rate / 100;
    const std::vector<float> middle(left.begin() + audio.rate / 4, left.begin() + audio.rate * 3 / 4);
    const std::vector<float> last(left.end() - static_cast<long>(window), left.end());
    for (const double tone : {1000.0, 3000.0}) {
      SCOPED_TRACE(tone);
      const double level = testsupport::ToneLevel(middle, audio.rate, tone);
      ASSERT_GT(level, 0.1);
      EXPECT_GT(testsupport::ToneAmplitude(last, audio.rate, tone), level * 0.7);
      // A window across the pause's join may lose a tone to its phase jump;
      // a source cut apart from the other loses it for tens of ms. PipeWire
      // may begin a capture stream with a few tens of ms of zeros (its
      // source not linked yet), which the recording keeps as they came:
      // from 50 ms in.
      const std::vector<float> afterStart(left.begin() + static_cast<long>(audio.rate / 20), left.end());
      EXPECT_LE(testsupport::LongestToneGap(afterStart, audio.rate, tone, level * 0.3, 0.005), 0.0101);
      const std::vector<float> tail(left.end() - static_cast<long>(20 * window), left.end());
      EXPECT_EQ(testsupport::LongestToneGap(tail, audio.rate, tone, level * 0.7, 0.01), 0.0);
    }
  }
}

namespace {

// A capture stream of this process as the sound server lists it.
struct ServerStream {
  uint32_t index = PA_INVALID_INDEX;
  std::map<std::string, std::string> props;
};

// The capture streams of this process on the server; none when the server
// could not tell.
std::optional<std::vector<ServerStream>> OwnCaptureStreams() {
  struct State {
    std::vector<ServerStream> found;
    bool done = false;
  } state;
  CPulseOneShot server(30000);
  if (!server.Connect()) return std::nullopt;
  pa_operation* op = pa_context_get_source_output_info_list(
      server.Context(),
      [](pa_context*, const pa_source_output_info* info, int eol, void* user) {
        auto* st = static_cast<State*>(user);
        if (eol) {
          st->done = true;
          return;
        }
        const char* tag = info ? pa_proplist_gets(info->proplist, kPulseStreamTagProperty) : nullptr;
        if (!tag || std::string(tag).rfind(std::to_string(getpid()) + ".", 0) != 0) return;
        ServerStream stream;
        stream.index = info->index;
        void* at = nullptr;
        while (const char* key = pa_proplist_iterate(info->proplist, &at))
          if (const char* value = pa_proplist_gets(info->proplist, key)) stream.props[key] = value;
        st->found.push_back(std::move(stream));
      },
      &state);
  if (!op) return std::nullopt;
  pa_operation_unref(op);
  if (!server.RunUntil([&] { return state.done; })) return std::nullopt;
  return state.found;
}

// Sets a capture stream's volume the way a desktop mixer does.
bool SetCaptureStreamVolume(uint32_t index, double fraction) {
  CPulseOneShot server(30000);
  if (!server.Connect()) return false;
  pa_cvolume volume;
  pa_cvolume_set(&volume, 2, static_cast<pa_volume_t>(PA_VOLUME_NORM * fraction));
  bool done = false, ok = false;
  struct Result {
    bool* done;
    bool* ok;
  } result{&done, &ok};
  pa_operation* op = pa_context_set_source_output_volume(
      server.Context(), index, &volume,
      [](pa_context*, int success, void* user) {
        auto* r = static_cast<Result*>(user);
        *r->ok = success != 0;
        *r->done = true;
      },
      &result);
  if (!op) return false;
  pa_operation_unref(op);
  return server.RunUntil([&] { return done; }) && ok;
}

const ServerStream* StreamNamed(const std::vector<ServerStream>& streams, const std::string& name) {
  for (const ServerStream& s : streams) {
    const auto it = s.props.find(PA_PROP_MEDIA_NAME);
    if (it != s.props.end() && it->second == name) return &s;
  }
  return nullptr;
}

}  // namespace

// Desktop mixers tell the recorder's two streams apart: each is the
// program's, by its name, id and icon, and says which source it records.
TEST(OutputRecorderAudio, EachSourceIsAStreamOfItsOwnUnderTheProgramsName) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_BOTH, FILE_TYPE_WAV);
  ASSERT_TRUE(recorder.Start());
  const auto listed = OwnCaptureStreams();
  recorder.Stop();
  ASSERT_TRUE(log.WaitFinal());

  ASSERT_TRUE(listed) << "the server did not list its streams";
  const std::vector<ServerStream>& streams = *listed;
  ASSERT_EQ(streams.size(), 2u);
  const ServerStream* mic = StreamNamed(streams, "Microphone");
  const ServerStream* system = StreamNamed(streams, "System Sound");
  ASSERT_NE(mic, nullptr);
  ASSERT_NE(system, nullptr);
  // Mixers show the icon that the desktop entry names and the install puts in the icon theme.
  const std::string entry =
      testsupport::ReadFileBytes(RECORDER_SOURCE_DIR "/resources/desktop/com.quillmark.VoiceRecorder.desktop");
  const size_t iconAt = entry.find("\nIcon=");
  ASSERT_NE(iconAt, std::string::npos) << entry;
  const std::string icon = entry.substr(iconAt + 6, entry.find('\n', iconAt + 1) - iconAt - 6);
  for (const ServerStream* s : {mic, system}) {
    EXPECT_EQ(s->props.at(PA_PROP_APPLICATION_NAME), "Quillmark Voice Recorder");
    EXPECT_EQ(s->props.at(PA_PROP_APPLICATION_ID), "quillmark-recorder");
    ASSERT_EQ(s->props.count(PA_PROP_APPLICATION_ICON_NAME), 1u);
    EXPECT_EQ(s->props.at(PA_PROP_APPLICATION_ICON_NAME), icon);
  }
  // PipeWire's graph shows each as a node of its own name.
  ASSERT_EQ(mic->props.count("node.name"), 1u);
  ASSERT_EQ(system->props.count("node.name"), 1u);
  EXPECT_NE(mic->props.at("node.name"), system->props.at("node.name"));
  // The server drops a closed stream as it reads the close, a moment later.
  const auto gone = [] {
    const auto now = OwnCaptureStreams();
    return now && now->empty();
  };
  bool closed = gone();
  for (const auto deadline = steady_clock::now() + 60s; !closed && steady_clock::now() < deadline; closed = gone())
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(closed) << "a stream outlived the recording";
}

// A mixer turns the system sound down to 30 % during a recording; the server
// restores streams' volumes. The next recording hears both sources as the
// first did before the change: the microphone does not get the system
// sound's volume, and neither gets a volume from the mixer.
TEST(OutputRecorderAudio, AMixersVolumeForOneSourceReachesNeitherTheOtherNorTheNextRecording) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  // Longer than both recordings with their starts and stops on a busy machine.
  testsupport::TonePlayer micTone(dir, "micsink", 1000, 12.0);
  testsupport::TonePlayer systemTone(dir, "spk", 440, 12.0);

  struct Levels {
    double mic, system;
  };
  // The median of 50 ms windows: a player starved now and then by a busy
  // machine leaves gaps that are no change of level.
  auto levels = [](const std::vector<float>& left, int rate, size_t from, size_t to) {
    const size_t window = static_cast<size_t>(rate / 20);
    std::vector<double> mic, system;
    for (size_t at = from; at + window <= to; at += window) {
      const std::vector<float> part(left.begin() + static_cast<long>(at),
                                    left.begin() + static_cast<long>(at + window));
      mic.push_back(testsupport::ToneAmplitude(part, rate, 1000));
      system.push_back(testsupport::ToneAmplitude(part, rate, 440));
    }
    auto median = [](std::vector<double> v) {
      if (v.empty()) return 0.0;
      std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    return Levels{median(mic), median(system)};
  };
  auto record = [&](const char* folder, const std::function<void()>& during) {
    ReportLog log;
    COutputRecorder recorder;
    Prepare(recorder, log, dir / folder, SOURCE_MODE_BOTH, FILE_TYPE_WAV);
    EXPECT_TRUE(recorder.Start());
    during();
    recorder.Stop();
    EXPECT_TRUE(log.WaitFinal());
    return testsupport::DecodeAudioFile(PathOf(log.Reports().at(0)));
  };

  const auto first = record("first", [] {
    std::this_thread::sleep_for(1200ms);
    const ServerStream* system = nullptr;
    const auto streams = OwnCaptureStreams();
    ASSERT_TRUE(streams) << "the server did not list its streams";
    ASSERT_NE(system = StreamNamed(*streams, "System Sound"), nullptr);
    ASSERT_TRUE(SetCaptureStreamVolume(system->index, 0.3));
    std::this_thread::sleep_for(1000ms);
  });
  ASSERT_TRUE(first.ok()) << first.error;
  const auto firstLeft = testsupport::Channel(first.samples, first.channels, 0);
  const size_t rate = static_cast<size_t>(first.rate);
  ASSERT_GT(firstLeft.size(), 2 * rate);
  const Levels before = levels(firstLeft, first.rate, rate / 4, rate);
  const Levels after = levels(firstLeft, first.rate, firstLeft.size() - rate / 2, firstLeft.size());
  ASSERT_GT(before.mic, 0.1);
  ASSERT_GT(before.system, 0.1);
  ASSERT_LT(after.system, before.system / 2) << "the mixer's volume did not reach the stream";

  const auto second = record("second", [] { std::this_thread::sleep_for(1500ms); });
  ASSERT_TRUE(second.ok()) << second.error;
  const auto secondLeft = testsupport::Channel(second.samples, second.channels, 0);
  ASSERT_GT(secondLeft.size(), rate + rate / 4);
  const Levels next = levels(secondLeft, second.rate, rate / 4, secondLeft.size());
  EXPECT_NEAR(20 * std::log10(next.mic / before.mic), 0.0, 1.0);
  EXPECT_NEAR(20 * std::log10(next.system / before.system), 0.0, 1.0);
}

// Splitting at 1 s over 3.5 s: four files (more when a busy machine wakes the
// test late) with their own names, each reported with its counter, and
// together as long as the recording.
TEST(OutputRecorderAudio, SplitWritesTimeStampedFilesThatAddUp) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_SYSTEM, FILE_TYPE_WAV);
  recorder.settings.splitOn = true;
  recorder.settings.splitMs = 1000;
  EXPECT_LT(recorder.elapsedMs.load(), 0);
  // From the devices' open to the stop request; finishing the file does not
  // count. The open lies within Start, which also waits for the first buffer.
  const auto beforeStart = steady_clock::now();
  ASSERT_TRUE(recorder.Start());
  const auto start = steady_clock::now();
  std::this_thread::sleep_for(3500ms);
  const double wall = duration<double>(steady_clock::now() - start).count();
  const double wallWithStart = duration<double>(steady_clock::now() - beforeStart).count();
  recorder.Stop();
  const int64_t elapsed = recorder.elapsedMs.load();
  ASSERT_TRUE(log.WaitFinal());

  const auto reports = log.Reports();
  const std::vector<int> events = log.Events();
  ASSERT_GE(events.size(), 5u);
  const int files = static_cast<int>(events.size()) - 1;
  std::vector<int> expected(static_cast<size_t>(files), kFileDone);
  expected.push_back(kFinished);
  ASSERT_EQ(events, expected);
  std::set<std::wstring> names;
  double total = 0;
  for (int i = 0; i < files; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].fileIndex, i);
    names.insert(reports[i].path);
    const auto audio = testsupport::DecodeAudioFile(PathOf(reports[i]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    total += audio.duration();
    if (i + 1 < files) {
      EXPECT_GE(audio.duration(), 1.0);
      EXPECT_LT(audio.duration(), 1.0 + 1024.0 / audio.rate + 1e-6);
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(files));
  // As many files as the seconds begun.
  EXPECT_EQ(files, static_cast<int>(std::ceil(total - 1e-3)));
  EXPECT_EQ(reports[files].fileIndex, files);
  EXPECT_EQ(reports[files].result, 0);
  EXPECT_GE(total, wall * 0.97);
  // A stop keeps the period the device was gathering when it came.
  EXPECT_LE(total, wallWithStart + 2.0 * COutputRecorder::kDevicePeriodMs / 1000);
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
  recorder.Seam().SetFreeSpaceQuery([&](const std::wstring& folder) -> std::optional<uint64_t> {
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
  EXPECT_EQ(last.event, kFinished);
  EXPECT_EQ(last.result, IOutputCall::OUTPUT_RESULT_FAIL);
  EXPECT_EQ(last.text, L"磁盘空间不足");
  // Where the disk fills as a split begins the next file, that file is
  // never made: its run ends without a file, just before the end.
  size_t files = reports.size() - 1;
  if (files > 0 && reports[files - 1].event == IOutputCall::OUTPUT_EVENT_NONE) {
    --files;
    EXPECT_FALSE(std::filesystem::exists(PathOf(reports[files])));
  }
  EXPECT_EQ(last.fileIndex, static_cast<int>(files));
  double total = 0;
  for (size_t i = 0; i < files; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].event, kFileDone);
    const auto audio = testsupport::DecodeAudioFile(PathOf(reports[i]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    total += audio.duration();
  }
  EXPECT_GT(total, 1.0);  // the unknown answers did not stop it
  EXPECT_LT(total, 4.0);
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders[0], recorder.settings.outputDir);
}

// On a system without ALSA's plug-ins every stream fails to open, though the
// devices are listed: the start fails at once and names the plug-in.
TEST(OutputRecorderAudio, WithoutTheAlsaPlugInTheStartFailsAndNamesIt) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  const testsupport::ScopedAlsaWithoutPlugins noPlugins(dir.path());
  ASSERT_TRUE(noPlugins.ok());
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir / "recordings", SOURCE_MODE_MIC, FILE_TYPE_MP3);
  EXPECT_FALSE(recorder.Start());
  const auto reports = log.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, ERR_REC_OPEN_DEVICE);
  EXPECT_EQ(ResultLines(reports[0], nullptr),
            (std::vector<std::wstring>{L"无法打开设备", L"麦克风：Microphone",
                                       L"缺少 ALSA 的 pulse 插件（Debian 软件包 libasound2-plugins），无法打开声音设备"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "recordings"));
}

// A volume change while recording reaches the following blocks.
TEST(OutputRecorderAudio, VolumeChangeTakesEffectWhileRecording) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  testsupport::TonePlayer mic(dir, "micsink", 1000, 4.5);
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
  ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
  EXPECT_EQ(reports[1].result, 0);

  const auto audio = testsupport::DecodeAudioFile(PathOf(reports[0]));
  ASSERT_TRUE(audio.ok()) << audio.error;
  ASSERT_GT(audio.duration(), 2.5);
  const size_t second = static_cast<size_t>(audio.rate);
  const std::vector<float> before(audio.samples.begin() + second / 2,
                                  audio.samples.begin() + second);
  const std::vector<float> after(audio.samples.end() - second, audio.samples.end());
  EXPECT_GT(testsupport::ToneLevel(before, audio.rate, 1000), 0.2);
  EXPECT_LT(testsupport::Rms(after), 0.001);
}

namespace {

// A machine with one output (and its loopback) and one microphone.
// Its streams call back at the pace of their buffers, as a device does: the
// recorder takes a source's frames as their moments pass.
std::shared_ptr<FakeAudioBackend> MakeBackend() {
  auto backend = std::make_shared<FakeAudioBackend>();
  backend->realTime = true;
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
    ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
    EXPECT_EQ(log.Reports()[1].result, 0);
    EXPECT_EQ(recorder.state.load() & REC_STATE_RECORDING, 0);
  }
}

// The live waveform takes the recording's own blocks through a tap: every
// block the recording takes, with the source's format while it is open, and
// nothing once detached.
TEST(OutputRecorder, ATapGetsTheBlocksTheRecordingTakes) {
  class Counter : public IProcessCapture {
   public:
    int OnData(CCaptureBlock* block) override {
      frames += block->frames;
      for (int16_t v : block->samples) loudest = std::max(loudest.load(), static_cast<int>(v));
      block->samples.clear();  // a receiver may take the samples
      return 0;
    }
    std::atomic<int64_t> frames{0};
    std::atomic<int> loudest{0};
  } mic, system;
  auto backend = MakeBackend();
  backend->inputToneHz = 1000;
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  PrepareHeadset(recorder, log, dir.path(), FILE_TYPE_WAV);
  EXPECT_EQ(recorder.Tap(2), nullptr);
  recorder.Tap(SOURCE_MIC)->Attach(&mic);
  recorder.Tap(SOURCE_SYSTEM)->Attach(&system);
  ASSERT_TRUE(recorder.Start());
  const CCaptureTap::Format format = recorder.Tap(SOURCE_MIC)->GetFormat();
  EXPECT_GT(format.channels, 0);
  EXPECT_GT(format.framesPerBuffer, 0);
  EXPECT_GT(format.sampleRate, 0);
  EXPECT_EQ(recorder.Tap(SOURCE_SYSTEM)->GetFormat().channels, 0);  // not recorded
  std::this_thread::sleep_for(300ms);
  recorder.Tap(SOURCE_MIC)->Detach(&mic);
  const int64_t seen = mic.frames.load();
  std::this_thread::sleep_for(100ms);
  recorder.Stop();
  ASSERT_TRUE(log.WaitFinal());
  EXPECT_GT(seen, 0);
  EXPECT_EQ(mic.frames.load(), seen);  // nothing after the detach
  EXPECT_LE(seen, recorder.Seam().CapturedFrames());
  EXPECT_GT(mic.loudest.load(), 1000);  // the tone, not silence
  EXPECT_EQ(system.frames.load(), 0);
  EXPECT_EQ(recorder.Tap(SOURCE_MIC)->GetFormat().channels, 0);  // closed again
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
  // 10 ms of audio each; the stop's moment falls between the two counts.
  const long deliveredBefore = backend->callbacks.load();
  recorder.Stop();
  const long deliveredAfter = backend->callbacks.load();
  ASSERT_TRUE(log.WaitFinal());
  ASSERT_EQ(log.Events(), (std::vector<int>{8, 2}));
  EXPECT_EQ(log.Reports()[1].result, 0);
  EXPECT_EQ(recorder.DroppedBlocks(), 0);
  EXPECT_EQ(recorder.CaptureDroppedBlocks(), 0);

  const auto audio = testsupport::DecodeAudioFile(PathOf(log.Reports()[0]));
  ASSERT_TRUE(audio.ok()) << audio.error;
  // Less only what the chain still held at the end: well under a quarter second.
  EXPECT_GE(audio.duration(), deliveredBefore * 0.01 - 0.25);
  EXPECT_LE(audio.duration(), deliveredAfter * 0.01 + 0.25);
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
  EXPECT_EQ(reports[0].event, kFinished);
  EXPECT_EQ(reports[0].result, IOutputCall::OUTPUT_RESULT_FAIL);
  EXPECT_EQ(reports[0].text, L"无法打开设备");
  EXPECT_EQ(ResultLines(reports[0], nullptr),
            (std::vector<std::wstring>{L"无法打开设备", L"系统声音：Unplugged", L"找不到该设备"}));
  EXPECT_EQ(recorder.state.load(), 0);
  EXPECT_TRUE(backend->OpenedStreams().empty());  // the microphone was not tried
  EXPECT_FALSE(recorder.IsSourceMonoOrStereo(SOURCE_MIC));
}

namespace {

// A backend whose streams go through a plug-in that is not installed.
class NoPluginBackend : public FakeAudioBackend {
 public:
  StreamFailure DescribeFailure(const DeviceRow&, PaError) override { return {true, "Unknown PCM pulse"}; }
};

}  // namespace

// A source that would record nothing but the capture side's silence fails
// the start: one final report that names the device and why, no file, and
// the other source is not kept running.
TEST(OutputRecorder, ASourceWithoutAStreamOrABufferFailsTheStartWithItsCause) {
  struct Case {
    const char* name;
    bool noPlugin;
    bool refuseStreams;  // the device's streams do not open
    bool silentDevice;   // the stream opens and runs but delivers nothing
    std::vector<std::wstring> lines;
  };
  const Case cases[] = {
      {"plug-in missing", true, true, false,
       {L"无法打开设备", L"系统声音：Speakers",
        L"缺少 ALSA 的 pulse 插件（Debian 软件包 libasound2-plugins），无法打开声音设备"}},
      // With the library's words for the last way it tried.
      {"stream refused", false, true, false,
       {L"无法打开设备", L"系统声音：Speakers", L"设备无法打开：Invalid number of channels"}},
      {"no buffer within a second", false, false, true,
       {L"无法打开设备", L"麦克风：Headset", L"开始后一秒内没有送来声音", L"系统声音：Speakers",
        L"开始后一秒内没有送来声音"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<FakeAudioBackend> backend =
        c.noPlugin ? std::make_shared<NoPluginBackend>() : std::make_shared<FakeAudioBackend>();
    backend->table.rows = {OutputRow("Speakers", "spk"), TwinRow("Speakers", "spk"), MicRow("Headset", "headset")};
    backend->table.defaultOut = 0;
    backend->table.defaultIn = 2;
    if (c.refuseStreams) backend->accepts = [](const DeviceRow&, const StreamParams&) { return false; };
    backend->holding = c.silentDevice;
    ScopedBackend scoped(backend);
    testsupport::TempDir dir;
    ReportLog log;
    COutputRecorder recorder;
    Prepare(recorder, log, dir.path(), SOURCE_MODE_BOTH, FILE_TYPE_WAV);
    const auto start = steady_clock::now();
    EXPECT_FALSE(recorder.Start());
    const auto took = steady_clock::now() - start;
    const auto reports = log.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].event, kFinished);
    EXPECT_EQ(reports[0].result, IOutputCall::OUTPUT_RESULT_FAIL);
    EXPECT_EQ(reports[0].code, ERR_REC_OPEN_DEVICE);
    EXPECT_EQ(ResultLines(reports[0], nullptr), c.lines);
    EXPECT_EQ(recorder.state.load(), 0);
    EXPECT_EQ(backend->LiveStreams(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // A stream that runs is given its second; a refused one fails at once.
    if (c.silentDevice) {
      EXPECT_GE(took, COutputRecorder::kFirstBufferWait);
    } else {
      EXPECT_LT(took, COutputRecorder::kFirstBufferWait);
    }
  }
}

TEST(OutputRecorder, AMissingFolderThatCannotBeMadeIsToldAndLeavesNoFile) {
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
  ASSERT_EQ(log.Events(), (std::vector<int>{IOutputCall::OUTPUT_EVENT_NONE, kFinished}));
  EXPECT_EQ(reports[1].result, IOutputCall::OUTPUT_RESULT_FAIL);
  EXPECT_EQ(reports[1].code, ERR_REC_NO_FOLDER);
  EXPECT_EQ(ResultLines(reports[1], nullptr),
            (std::vector<std::wstring>{L"文件夹不存在", L"文件夹：/proc/quillmark-no-such-folder/"}));
  EXPECT_EQ(reports[1].fileIndex, 0);
  EXPECT_FALSE(std::filesystem::exists(PathOf(reports[0])));
}

// Each source's blocks have a queue of their own: a full one is emptied
// before the next block goes in, and the other source's keeps its blocks.
// Once prepared for the blocks' size, handing a block over allocates nothing,
// not even when the queue drops its backlog.
TEST(OutputRecorder, EachSourcesFullQueueIsEmptiedBeforeThePushWithoutAllocating) {
  COutputRecorder recorder;  // idle: nothing takes the queues
  auto blockOf = [](int key) {
    CCaptureBlock block;
    block.samples.assign(882, 0);
    block.frames = 441;
    block.channels = 2;
    block.sampleRate = 44100;
    block.sourceKey = key;
    return block;
  };
  CCaptureBlock mic = blockOf(SOURCE_MIC);
  CCaptureBlock system = blockOf(SOURCE_SYSTEM);
  recorder.PrepareBlocks(SOURCE_MIC, mic.samples.size());
  recorder.PrepareBlocks(SOURCE_SYSTEM, system.samples.size());
  recorder.OnData(&system);
  const auto allocations = testsupport::CountAllocations([&] {
    for (int i = 0; i < COutputRecorder::kBlockCapacity; ++i) recorder.OnData(&mic);
  });
  EXPECT_EQ(recorder.QueuedCommands(), COutputRecorder::kBlockCapacity + 1);
  const auto dropping = testsupport::CountAllocations([&] { recorder.OnData(&mic); });
  EXPECT_EQ(recorder.QueuedCommands(), 2);
  EXPECT_EQ(recorder.DroppedBlocks(), COutputRecorder::kBlockCapacity);
  EXPECT_EQ(mic.samples.size(), 882u);  // copied, the capture side keeps its buffer
  if (allocations) {
    EXPECT_EQ(*allocations, 0);
    EXPECT_EQ(*dropping, 0);
  }
  // Paused, a block still goes in: what a device captured before the pause
  // comes after it, and the output thread takes only that.
  recorder.state.store(REC_STATE_PAUSED);
  recorder.OnData(&mic);
  EXPECT_EQ(recorder.QueuedCommands(), 3);
}

TEST(OutputRecorder, ErrorTextsOfTheCodes) {
  EXPECT_EQ(RecordErrorText(0), L"");
  EXPECT_EQ(RecordErrorText(-51), L"特效器链重置异常");
  EXPECT_EQ(RecordErrorText(-80), L"编码器上下文异常");
  EXPECT_EQ(RecordErrorText(-7), L"");
  // A refused write and a missing encoder are told apart.
  EXPECT_EQ(RecordErrorText(ERR_REC_NO_PERMISSION), L"没有写入权限");
  EXPECT_EQ(RecordErrorText(ERR_REC_NO_ENCODER), L"编码器找不到");
  EXPECT_EQ(RecordCodeOfFileError(AVERROR(EACCES)), ERR_REC_NO_PERMISSION);
  EXPECT_EQ(RecordCodeOfFileError(AVERROR_ENCODER_NOT_FOUND), ERR_REC_NO_ENCODER);
  EXPECT_EQ(RecordCodeOfFileError(AVERROR_EXTERNAL), ERR_REC_OPEN_ENCODER);
  EXPECT_EQ(RecordCodeOfFileError(AVERROR(ENOTDIR)), ERR_REC_NO_FOLDER);
  EXPECT_EQ(RecordCodeOfFileError(AVERROR(EDQUOT)), ERR_REC_DISK_FULL);
  EXPECT_EQ(RecordCodeOfFileError(-1), -1);  // the encoder's own failure, not EPERM
  EXPECT_EQ(RecordCodeOfFileError(AVERROR(ENAMETOOLONG)), AVERROR(ENAMETOOLONG));
  EXPECT_EQ(RecordErrorText(ERR_REC_SOUND_LOST), L"部分声音没能录下");
  EXPECT_EQ(g_recordErrorText.size(), 15u);
  // The texts of a result's lines take their arguments as they are.
  EXPECT_EQ(FillResultLine(L"已保存 %s，时长 %s", {L"/a/%s.mp3", L"00:00:10"}), L"已保存 /a/%s.mp3，时长 00:00:10");
  EXPECT_EQ(FillResultLine(L"%s", {}), L"");
  EXPECT_EQ(ResultDurationText(3723400), L"01:02:03");
  EXPECT_EQ(ResultDurationText(9840), L"00:00:10");  // as the file list shows it
  EXPECT_EQ(ResultSizeText(5 * 1048576 + 52429), L"5.1 MiB");
  EXPECT_EQ(ResultSizeText(COutputRecorder::kMinFreeBytes), L"10.0 MiB");
  // A loss of a few milliseconds is not told as none.
  EXPECT_EQ(ResultSecondsText(12), L"0.1");
  EXPECT_EQ(ResultSecondsText(2460), L"2.5");
}

namespace {

// A microphone of the fake backend that plays a 1 kHz tone for `frames`
// frames at 48 kHz and then goes quiet.
std::shared_ptr<FakeAudioBackend> MakeToneBackend(int64_t frames) {
  auto backend = MakeBackend();
  backend->inputToneHz = 1000;
  backend->inputFrameLimit = frames;
  return backend;
}

// The catalogue's default quality of a format.
double DefaultQuality(int format) {
  const CFileTypeInfo type = GetFileTypeById(format);
  const CAudioFormatEntry& entry = type.audioOutputs.at(0);
  return entry.options.at(entry.defaultIndex).value;
}

// Samples per frame and rate of the encoder the recorder uses for `settings`.
std::pair<int, int> EncoderFrame(const CArgOutput& settings, const std::filesystem::path& dir) {
  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, settings);
  std::pair<int, int> seen{0, 0};
  encoder.Encode((dir / ("probe." + UnicodeToUtf8Str(GetFileTypeById(settings.formatId).ext))).wstring(),
                 [&](AVStream*, AVCodecContext* c, AVFrame*) {
                   seen = {c->frame_size, c->sample_rate};
                   return ENCODE_FILL_ABORT;
                 });
  return seen;
}

// Waits (bounded) until the recorder has taken `frames` frames.
void WaitUntilCaptured(COutputRecorder& recorder, int64_t frames) {
  const auto end = steady_clock::now() + 20s;
  while (recorder.Seam().CapturedFrames() < frames && steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
}

}  // namespace

// The end of a recording is whole: what was captured, up to the last sample,
// is in the file; encoders that work in whole frames pad the last one.
TEST(OutputRecorder, TheEndOfARecordingIsKeptInEveryFormat) {
  struct Case {
    int format;
    int lateFrames;  // frames of encoder delay the container cannot mark
  };
  const Case cases[] = {
      {FILE_TYPE_MP3, 0}, {FILE_TYPE_WAV, 0}, {FILE_TYPE_OGG, 0}, {FILE_TYPE_FLAC, 0},
      {FILE_TYPE_MP2, 0}, {FILE_TYPE_M4A, 0}, {FILE_TYPE_M4R, 0}, {FILE_TYPE_AC3, 0},
      // AMR's encoder starts 50 samples late, which its container cannot mark.
      {FILE_TYPE_AMR, 1}, {FILE_TYPE_WMA, 0}, {FILE_TYPE_AIFF, 0}, {FILE_TYPE_AAC, 1},
      {FILE_TYPE_AU, 0},
  };
  constexpr int64_t kFrames = 65760;  // 1.37 s at 48 kHz, in blocks of 480
  constexpr double kSeconds = 1.37;
  for (const Case& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8Str(GetFileTypeById(c.format).ext));
    auto backend = MakeToneBackend(kFrames);
    ScopedBackend scoped(backend);
    testsupport::TempDir dir;
    ReportLog log;
    COutputRecorder recorder;
    PrepareHeadset(recorder, log, dir.path(), c.format, 48000, 2);
    recorder.settings.quality = DefaultQuality(c.format);
    const auto [frameSize, rate] = EncoderFrame(recorder.settings, dir.path());
    ASSERT_GT(frameSize, 0);
    ASSERT_TRUE(recorder.Start());
    WaitUntilCaptured(recorder, kFrames);
    recorder.Stop();
    ASSERT_TRUE(log.WaitFinal());
    ASSERT_EQ(log.Events(), (std::vector<int>{8, 2}));
    // Silence the capture hands on once the device went quiet counts too.
    const double captured = recorder.Seam().CapturedFrames() / 48000.0;
    ASSERT_GE(captured, kSeconds);

    const auto audio = testsupport::DecodeAudioFile(PathOf(log.Reports()[0]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    EXPECT_GE(audio.duration(), captured) << "frame " << frameSize;
    EXPECT_LE(audio.duration(), captured + (1.0 + c.lateFrames) * frameSize / rate + 1e-9)
        << "frame " << frameSize;
    // The tone lasts to the end: its last 50 ms before the padding are there.
    const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
    const size_t end = static_cast<size_t>(kSeconds * audio.rate);
    const size_t tail = static_cast<size_t>(0.05 * audio.rate);
    ASSERT_GE(left.size(), end);
    const std::vector<float> last(left.begin() + static_cast<long>(end - 2 * tail),
                                  left.begin() + static_cast<long>(end - tail));
    EXPECT_GT(testsupport::ToneAmplitude(last, audio.rate, 1000), 0.2);
  }
}

// However short a recording or its split length, every file it reports is
// on disk under a name of its own and plays: a stop right after the start
// keeps the block the start waited for, and a split length below one frame
// gives files of one frame each, many within one millisecond of the clock.
TEST(OutputRecorder, ShortRecordingsAndSplitsGiveFilesThatAllPlayAndAreAllCounted) {
  const int formats[] = {FILE_TYPE_MP3, FILE_TYPE_WAV, FILE_TYPE_OGG, FILE_TYPE_FLAC, FILE_TYPE_M4A, FILE_TYPE_AAC,
                         FILE_TYPE_AC3, FILE_TYPE_MP2, FILE_TYPE_WMA, FILE_TYPE_AMR, FILE_TYPE_AIFF};
  for (const int format : formats) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(UnicodeToUtf8Str(GetFileTypeById(format).ext) + (split ? ", split below a frame" : ", stopped at once"));
      auto backend = MakeToneBackend(-1);
      ScopedBackend scoped(backend);
      testsupport::TempDir dir;
      ReportLog log;
      COutputRecorder recorder;
      PrepareHeadset(recorder, log, dir.path(), format, 48000, 2);
      recorder.settings.quality = DefaultQuality(format);
      recorder.settings.splitOn = split;
      recorder.settings.splitMs = 0;
      ASSERT_TRUE(recorder.Start());
      if (split) {
        // A second of audio, and files made of it: what is still queued at
        // the stop goes into the last file, so a slow encoder would
        // otherwise see it all at once. A file of one frame may cost more
        // than the frame lasts (OGG's frames are 64 samples), and a busy
        // machine makes that several times more: once a second's blocks
        // wait in the queue, the stop comes with the files made so far,
        // long before the queue's five seconds overflow and lose sound.
        const auto end = steady_clock::now() + 20s;
        auto filesDone = [&] {
          const std::vector<int> events = log.Events();
          return std::count(events.begin(), events.end(), kFileDone);
        };
        auto enough = [&] {
          return filesDone() >= 2 && (recorder.Seam().CapturedFrames() >= 48000 ||
                                      recorder.QueuedCommands() >= COutputRecorder::kBlockCapacity / 5);
        };
        while (!enough() && steady_clock::now() < end) std::this_thread::sleep_for(5ms);
      }
      recorder.Stop();
      ASSERT_TRUE(log.WaitFinal());
      const auto reports = log.Reports();
      std::set<std::wstring> files;
      for (const Info& r : reports)
        if (r.event == kFileDone) {
          EXPECT_TRUE(files.insert(r.path).second) << UnicodeToUtf8Str(r.path);
        }
      EXPECT_EQ(reports.back().result, IOutputCall::OUTPUT_RESULT_OK);
      EXPECT_EQ(reports.back().fileIndex, static_cast<int>(files.size()));
      if (split) {
        EXPECT_GE(files.size(), 2u);
      } else {
        EXPECT_EQ(files.size(), 1u);
      }
      size_t onDisk = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++onDisk;
        const auto audio = testsupport::DecodeAudioFile(entry.path());
        EXPECT_TRUE(audio.ok() && audio.duration() > 0) << entry.path() << ": " << audio.error;
      }
      EXPECT_EQ(onDisk, files.size());
    }
  }
}

// The sources' devices hand their buffers on a period (80 ms) at a time. A
// stop waits for the period in progress, so the file holds what the device
// had gathered when the user stopped, not only the periods handed on before.
TEST(OutputRecorder, AStopKeepsThePeriodTheDevicesWereGathering) {
  auto backend = MakeBackend();
  backend->realTime = true;
  backend->inputToneHz = 1000;
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  PrepareHeadset(recorder, log, dir.path(), FILE_TYPE_WAV, 48000, 2);
  // The device may start delivering anywhere inside Start(): the file can
  // hold no more than from its call, and no less than from its return.
  const auto calling = steady_clock::now();
  ASSERT_TRUE(recorder.Start());
  const auto started = steady_clock::now();
  // Half-way through a period.
  std::this_thread::sleep_until(started + 1000ms + milliseconds(COutputRecorder::kDevicePeriodMs / 2));
  const auto stopping = steady_clock::now();
  recorder.Stop();
  ASSERT_TRUE(log.WaitFinal());
  ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
  const auto opened = backend->OpenedStreams();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NEAR(opened[0].params.suggestedLatency * 48000 / 4, 3840, 1) << "an 80 ms period of 10 ms buffers";

  const auto audio = testsupport::DecodeAudioFile(PathOf(log.Reports()[0]));
  ASSERT_TRUE(audio.ok()) << audio.error;
  const double recorded = duration<double>(stopping - started).count();
  const double recordedAtMost = duration<double>(stopping - calling).count();
  EXPECT_GE(audio.duration(), recorded - 0.005);
  EXPECT_LE(audio.duration(), recordedAtMost + 2.0 * COutputRecorder::kDevicePeriodMs / 1000);
}

namespace {

// A recording in a child process (tests/audio/helpers/record_child.cpp).
class RecordingChild {
 public:
  RecordingChild(const std::string& format, const std::filesystem::path& folder) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = RECORD_CHILD, f = format, dir = folder.string();
    char* argv[] = {program.data(), f.data(), dir.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~RecordingChild() {
    Kill();
    if (out_ >= 0) close(out_);
  }

  // The path the child records into, once it says the recording runs; empty
  // after the time-out or when it ended.
  std::string WaitForPath(milliseconds timeout) {
    std::string line;
    const auto end = steady_clock::now() + timeout;
    while (pid_ > 0 && steady_clock::now() < end) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace

// A recording killed three seconds in: what it wrote up to about a second
// before decodes, with the project's decoder and with ffmpeg.
TEST(OutputRecorderAudio, AKilledRecordingKeepsAllButItsLastSecond) {
  REQUIRE_TEST_AUDIO_SERVER();
  testsupport::TempDir dir;
  // Six children start at once, which takes seconds on a busy machine: the
  // tone outlasts the slowest start and its three seconds of recording.
  testsupport::TonePlayer mic(dir, "micsink", 1000, 60.0);
  const auto toneStart = steady_clock::now();
  const char* formats[] = {"wav", "mp3", "flac", "ogg", "m4a", "aac"};
  // All at once, each killed three seconds after it started.
  std::vector<std::unique_ptr<RecordingChild>> children;
  std::vector<std::string> paths;
  for (const char* format : formats) {
    const auto folder = dir / format;
    std::filesystem::create_directories(folder);
    children.push_back(std::make_unique<RecordingChild>(format, folder));
  }
  std::vector<steady_clock::time_point> started;
  for (auto& child : children) {
    paths.push_back(child->WaitForPath(20s));
    started.push_back(steady_clock::now());
  }
  for (size_t i = 0; i < children.size(); ++i) {
    std::this_thread::sleep_until(started[i] + 3s);
    children[i]->Kill();
  }

  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(formats[i]);
    SCOPED_TRACE("started " + std::to_string(duration_cast<milliseconds>(started[i] - toneStart).count()) +
                 " ms into the tone");
    ASSERT_FALSE(paths[i].empty()) << "the recording did not start";
    const auto audio = testsupport::DecodeAudioFile(paths[i]);
    ASSERT_TRUE(audio.ok()) << audio.error;
    EXPECT_GE(audio.duration(), 2.0);
    EXPECT_GE(testsupport::FfmpegDecodedSeconds(paths[i]), 2.0);
    // The tone in the file's later part, clear of the start of six programs
    // at once, when a busy machine may starve the player.
    const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
    const size_t rate = static_cast<size_t>(audio.rate);
    const size_t end = left.size() > rate / 2 ? left.size() - rate / 2 : 0;
    const std::vector<float> second(left.begin() + (end > rate ? end - rate : 0), left.begin() + end);
    EXPECT_GT(testsupport::ToneLevel(second, audio.rate, 1000), 0.1) << [&] {
      std::string quarters = "tone by quarter second:";
      for (size_t at = 0; at + rate / 4 <= left.size(); at += rate / 4) {
        const std::vector<float> q(left.begin() + at, left.begin() + at + rate / 4);
        quarters += " " + std::to_string(testsupport::ToneAmplitude(q, audio.rate, 1000)).substr(0, 4);
      }
      return quarters;
    }();
  }
}

namespace {

// Writes that fail like a full disk once `room` bytes went to the file, or,
// `pastHeader`, once `room` bytes followed the first write (the header, which
// goes out as soon as it is made). The write after the header takes `stall`,
// as on a machine too busy to run the recording for a while: the capture
// goes on, and the recording then encodes what waited all at once.
CqFFOutputIO::WriteFn FillsUpAfter(int64_t room, bool pastHeader, milliseconds stall) {
  auto written = std::make_shared<std::atomic<int64_t>>(0);
  auto calls = std::make_shared<std::atomic<int>>(0);
  return [written, calls, room, pastHeader, stall](int fd, const void* data, size_t size) -> ssize_t {
    const int call = (*calls)++;
    if (call == 0 && pastHeader) return write(fd, data, size);
    if (call == 1) std::this_thread::sleep_for(stall);
    const int64_t left = room - written->load();
    if (left <= 0) {
      errno = ENOSPC;
      return -1;
    }
    const ssize_t n = write(fd, data, std::min<int64_t>(left, static_cast<int64_t>(size)));
    if (n > 0) *written += n;
    return n;
  };
}

}  // namespace

// A volume that fills up before the reserve check sees it (a real small file
// system where the test may mount one, a writer that fails with ENOSPC
// everywhere): the recording ends with the full-disk result and the file
// keeps, whole and readable, what reached the disk, however the writes fell
// between the flushes on a busy machine; where not a packet fitted, no file
// is left and the user is told that nothing was kept.
TEST(OutputRecorder, AFullDiskEndsTheRecordingAndKeepsWhatWasWritten) {
  enum Disk { kTmpfs, kWriter, kWriterPastHeader };
  struct Case {
    const char* name;
    int format;
    Disk disk;
    int64_t room;  // bytes; 4 KiB pages on the tmpfs
    double least;  // seconds the file keeps at least; 0 for no file
    milliseconds stall{0};
  };
  // 48 kHz stereo: 192000 bytes a second of PCM, 48000 between two timed
  // flushes, 32 KiB in the writer's buffer; MP3 and AAC at 256 kb/s.
  const Case cases[] = {
      // Each packet is written whole as it comes: the file keeps every one
      // that fitted, however the flushes fell.
      {"wav on a tmpfs, full at a later flush", FILE_TYPE_WAV, kTmpfs, 200704, 1.0},
      {"wav on a tmpfs, full before the first flush", FILE_TYPE_WAV, kTmpfs, 20480, 0.08},
      {"wav, full at a later flush", FILE_TYPE_WAV, kWriter, 200000, 1.0},
      {"wav, full in a burst after a stall", FILE_TYPE_WAV, kWriter, 200000, 1.0, 1000ms},
      {"aiff, full at a later flush", FILE_TYPE_AIFF, kWriter, 200000, 1.0},
      {"mp3, full at a later flush", FILE_TYPE_MP3, kWriter, 48000, 1.4},
      {"mp3, full before the first flush", FILE_TYPE_MP3, kWriter, 6000, 0.1},
      {"flac, full at a later flush", FILE_TYPE_FLAC, kWriter, 40000, 1.5},
      // Whole only where flushed: at most the bytes between two flushes are
      // lost, however many frames a busy machine encodes at once.
      {"m4a on a tmpfs, full at a later flush", FILE_TYPE_M4A, kTmpfs, 49152, 0.5},
      {"m4a, full at a later flush", FILE_TYPE_M4A, kWriter, 48000, 0.5},
      {"m4a, full in a burst after a stall", FILE_TYPE_M4A, kWriter, 48000, 0.5, 2000ms},
      {"ogg, full at a later flush", FILE_TYPE_OGG, kWriter, 24000, 0.5},
      // Not one packet fits.
      {"wav, full after the header", FILE_TYPE_WAV, kWriterPastHeader, 1000, 0},
      {"mp3, full after the header", FILE_TYPE_MP3, kWriterPastHeader, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScopedTmpfs disk(c.disk == kTmpfs ? c.room : 4096);
    if (c.disk == kTmpfs && !disk.ok()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.name, disk.why().c_str());
      continue;
    }
    testsupport::TempDir scratch;
    const std::filesystem::path folder = c.disk == kTmpfs ? disk.path() : scratch.path();
    auto backend = MakeToneBackend(-1);
    ScopedBackend scoped(backend);
    ReportLog log;
    COutputRecorder recorder;
    PrepareHeadset(recorder, log, folder, c.format, 48000, 2);
    recorder.settings.quality = DefaultQuality(c.format);
    // The reserve check cannot tell: only the writes find out.
    recorder.Seam().SetFreeSpaceQuery([](const std::wstring&) { return std::nullopt; });
    if (c.disk != kTmpfs) recorder.Seam().SetFileWriteFn(FillsUpAfter(c.room, c.disk == kWriterPastHeader, c.stall));
    ASSERT_TRUE(recorder.Start());
    ASSERT_TRUE(log.WaitFinal(30s));
    recorder.Stop();

    const auto reports = log.Reports();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
    if (c.least == 0) {
      ASSERT_EQ(log.Events(), (std::vector<int>{IOutputCall::OUTPUT_EVENT_NONE, kFinished}));
      EXPECT_EQ(reports[1].code, ERR_REC_DISK_FULL);
      EXPECT_EQ(reports[1].keptPath, L"");
      EXPECT_EQ(ResultLines(reports[1], nullptr),
                (std::vector<std::wstring>{L"磁盘空间不足", L"没有保存任何录音",
                                           L"文件夹：" + recorder.settings.outputDir}));
      EXPECT_EQ(files, 0);
      continue;
    }
    ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
    EXPECT_EQ(reports[1].result, IOutputCall::OUTPUT_RESULT_FAIL);
    EXPECT_EQ(reports[1].code, ERR_REC_DISK_FULL);
    EXPECT_EQ(reports[1].text, L"磁盘空间不足");
    // What was kept, and how long it is.
    EXPECT_EQ(reports[1].keptPath, reports[0].path);
    const auto audio = testsupport::DecodeAudioFile(PathOf(reports[0]));
    ASSERT_TRUE(audio.ok()) << audio.error;
    EXPECT_GE(audio.duration(), c.least) << std::filesystem::file_size(PathOf(reports[0])) << " bytes";
    ASSERT_EQ(reports[1].details.size(), 1u);
    EXPECT_EQ(reports[1].details[0].format, L"已保存 %s，时长 %s");
    ASSERT_EQ(reports[1].details[0].args.size(), 2u);
    EXPECT_EQ(reports[1].details[0].args[0], reports[0].path);
    // The length of what the file holds (to a tenth of a second either way).
    const auto ms = static_cast<int64_t>(audio.duration() * 1000);
    const std::wstring length = reports[1].details[0].args[1];
    EXPECT_TRUE(length == ResultDurationText(ms - 100) || length == ResultDurationText(ms + 100))
        << UnicodeToUtf8Str(length) << " for " << audio.duration() << " s";
    EXPECT_GT(testsupport::ToneLevel(testsupport::Channel(audio.samples, audio.channels, 0), audio.rate, 1000), 0.2);
    if (c.format == FILE_TYPE_WAV || c.format == FILE_TYPE_AIFF) {
      // The header tells the length of the samples the file holds, no more.
      EXPECT_NEAR(audio.containerDuration, audio.duration(), 0.001);
    }
    // No half-written copy is left beside it.
    EXPECT_EQ(files, 1);
  }
}

// The encoder stalled for longer than a source's queue holds (a disk that
// hangs): the queue overflows, yet the recording goes on, and its end says
// how much sound was lost instead of plain success. The file is as long as
// the time recorded, the lost stretch silent, the tone on both sides of it.
TEST(OutputRecorder, AQueueOverflowedByAStalledEncoderIsToldAndTheRecordingGoesOn) {
  auto backend = MakeToneBackend(-1);
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  PrepareHeadset(recorder, log, dir.path(), FILE_TYPE_WAV, 48000, 2);
  // The queue holds kBlockCapacity blocks of 10 ms; a write stalls 1.5 s
  // longer, once the file holds a second of sound, so that the tone is
  // heard before the lost stretch. A full queue is emptied whole before it
  // takes the next block.
  const auto stall = milliseconds(COutputRecorder::kBlockCapacity * 10) + milliseconds(1500);
  const double kLost = COutputRecorder::kBlockCapacity * 0.01;
  constexpr size_t kSecondOfSound = 48000 * 2 * 2;
  auto written = std::make_shared<std::atomic<size_t>>(0);
  recorder.Seam().SetFileWriteFn([written, stall](int fd, const void* data, size_t size) -> ssize_t {
    const size_t before = written->fetch_add(size);
    if (before < kSecondOfSound && before + size >= kSecondOfSound) std::this_thread::sleep_for(stall);
    return write(fd, data, size);
  });
  const auto calling = steady_clock::now();
  ASSERT_TRUE(recorder.Start());
  const auto started = steady_clock::now();
  // A second recorded before the stall and one after it, the lost stretch counted.
  const double stallSeconds = duration<double>(stall).count();
  WaitUntilCaptured(recorder, static_cast<int64_t>(48000 * (stallSeconds + 2.0)));
  const auto stopping = steady_clock::now();
  recorder.Stop();
  const auto stopped = steady_clock::now();
  ASSERT_TRUE(log.WaitFinal());
  ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
  const auto reports = log.Reports();
  EXPECT_EQ(reports[0].result, IOutputCall::OUTPUT_RESULT_OK);
  const IOutputCall::COutputCallInfo& end = reports[1];
  EXPECT_EQ(end.result, IOutputCall::OUTPUT_RESULT_FAIL);
  EXPECT_EQ(end.code, ERR_REC_SOUND_LOST);
  EXPECT_EQ(end.text, RecordErrorText(ERR_REC_SOUND_LOST));
  std::optional<double> lost;
  bool kept = false;
  for (const auto& line : end.details) {
    if (line.format == kLineMicLost && line.args.size() == 1) lost = std::stod(UnicodeToUtf8Str(line.args[0]));
    kept = kept || (line.format == kLineKept && !line.args.empty() && line.args[0] == reports[0].path);
  }
  ASSERT_TRUE(lost.has_value());
  EXPECT_NEAR(*lost, kLost, 0.3);
  EXPECT_TRUE(kept);

  const auto audio = testsupport::DecodeAudioFile(PathOf(reports[0]));
  ASSERT_TRUE(audio.ok()) << audio.error;
  EXPECT_GE(audio.duration(), duration<double>(stopping - started).count() - 0.05);
  EXPECT_LE(audio.duration(), duration<double>(stopped - calling).count() + 0.05);
  const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
  const size_t rate = static_cast<size_t>(audio.rate);
  ASSERT_GT(left.size(), rate);
  const std::vector<float> first(left.begin(), left.begin() + static_cast<long>(rate / 2));
  const std::vector<float> last(left.end() - static_cast<long>(rate / 2), left.end());
  EXPECT_GT(testsupport::ToneLevel(first, audio.rate, 1000), 0.3);
  EXPECT_GT(testsupport::ToneLevel(last, audio.rate, 1000), 0.3);
  EXPECT_NEAR(testsupport::LongestToneGap(left, audio.rate, 1000, 0.1, 0.01), kLost, 0.3);
}

// The file's end is written slowly (a disk that hangs as the file closes),
// for longer than a source's queue holds: what the sources capture past the
// end is not queued, so it cannot push out the end still to be written, and
// the recording ends whole and told as such.
TEST(OutputRecorder, AWriteThatHangsAtTheEndLosesNothingOfTheRecording) {
  auto backend = MakeToneBackend(-1);
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  PrepareHeadset(recorder, log, dir.path(), FILE_TYPE_WAV, 48000, 2);
  const auto stall = milliseconds(COutputRecorder::kBlockCapacity * 10) + milliseconds(1500);
  auto stopping = std::make_shared<std::atomic<bool>>(false);
  auto stalled = std::make_shared<std::atomic<bool>>(false);
  recorder.Seam().SetFileWriteFn([stopping, stalled, stall](int fd, const void* data, size_t size) -> ssize_t {
    if (stopping->load() && !stalled->exchange(true)) std::this_thread::sleep_for(stall);
    return write(fd, data, size);
  });
  const auto calling = steady_clock::now();
  ASSERT_TRUE(recorder.Start());
  const auto started = steady_clock::now();
  WaitUntilCaptured(recorder, 48000);
  const auto stopped = steady_clock::now();
  *stopping = true;
  recorder.Stop();
  ASSERT_TRUE(log.WaitFinal());
  EXPECT_TRUE(stalled->load());
  ASSERT_EQ(log.Events(), (std::vector<int>{kFileDone, kFinished}));
  const auto reports = log.Reports();
  EXPECT_EQ(reports.back().result, IOutputCall::OUTPUT_RESULT_OK);
  EXPECT_EQ(recorder.DroppedBlocks(), 0);
  const auto audio = testsupport::DecodeAudioFile(PathOf(reports[0]));
  ASSERT_TRUE(audio.ok()) << audio.error;
  EXPECT_GE(audio.duration(), duration<double>(stopped - started).count() - 0.05);
  EXPECT_LE(audio.duration(), duration<double>(stopped - calling).count() + 0.05);
  const auto left = testsupport::Channel(audio.samples, audio.channels, 0);
  EXPECT_LT(testsupport::LongestToneGap(left, audio.rate, 1000, 0.1, 0.01), 0.011);
}

// A start on a volume with no more room than the reserve is refused before
// any file is made, and is told how much there is and how much it takes.
TEST(OutputRecorder, AStartWithoutRoomLeavesNoFileAndTellsTheRoom) {
  auto backend = MakeToneBackend(-1);
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  PrepareHeadset(recorder, log, dir.path(), FILE_TYPE_MP3);
  recorder.Seam().SetFreeSpaceQuery([](const std::wstring&) { return uint64_t{5 * 1048576}; });
  ASSERT_TRUE(recorder.Start());
  ASSERT_TRUE(log.WaitFinal());
  recorder.Stop();
  const auto reports = log.Reports();
  ASSERT_EQ(log.Events(), (std::vector<int>{IOutputCall::OUTPUT_EVENT_NONE, 2}));
  EXPECT_EQ(reports[1].code, ERR_REC_DISK_FULL);
  EXPECT_EQ(reports[1].keptPath, L"");
  EXPECT_EQ(ResultLines(reports[1], nullptr),
            (std::vector<std::wstring>{L"磁盘空间不足", L"文件夹：" + recorder.settings.outputDir,
                                       L"可用空间 5.0 MiB，录制需要 10.0 MiB 以上"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The reserve is reached at a split: the files before it are kept and the
// last of them is named as what the recording kept.
TEST(OutputRecorder, AFullDiskAtASplitTellsTheLastFileKept) {
  auto backend = MakeToneBackend(-1);
  ScopedBackend scoped(backend);
  testsupport::TempDir dir;
  ReportLog log;
  COutputRecorder recorder;
  Prepare(recorder, log, dir.path(), SOURCE_MODE_MIC, FILE_TYPE_WAV);
  recorder.settings.splitOn = true;
  recorder.settings.splitMs = 200;
  // Room while the first file is written; none from the next file's start on.
  auto full = std::make_shared<std::atomic<bool>>(false);
  recorder.Seam().SetFreeSpaceQuery([full](const std::wstring&) {
    return full->load() ? uint64_t{0} : uint64_t{1} << 40;
  });
  ReportLog* logged = &log;
  ASSERT_TRUE(recorder.Start());
  const auto end = steady_clock::now() + 20s;
  while (logged->Events().empty() && steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  full->store(true);
  ASSERT_TRUE(log.WaitFinal());
  recorder.Stop();
  const auto reports = log.Reports();
  ASSERT_GE(reports.size(), 3u);
  const Info& last = reports.back();
  EXPECT_EQ(last.code, ERR_REC_DISK_FULL);
  // The last kept file is the last event 8.
  std::wstring kept;
  for (const Info& r : reports)
    if (r.event == kFileDone) kept = r.path;
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(last.keptPath, kept);
  ASSERT_EQ(last.details.size(), 1u);
  EXPECT_EQ(last.details[0].args.at(0), kept);
}

// An output folder that cannot be written: a code and a text of its own
// for each cause, in the program's words, and the file or folder it
// concerns; no file. A folder without write permission is never told as a
// missing encoder.
TEST(OutputRecorder, AnUnwritableOutputFolderNamesItsCause) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "locked");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  std::filesystem::create_directories(dir / "file");
  testsupport::WriteFileBytes(dir / "file" / "plain", "x");
  testsupport::ScopedTmpfs readOnly(65536, true);
  struct Case {
    const char* name;
    std::filesystem::path folder;
    int code;
    const wchar_t* text;
    bool folderLine;  // the folder could not be made, else the file could not
    bool needsMount;
  };
  const Case cases[] = {
      // Nothing can be made under /proc, not even by root.
      {"missing folder", "/proc/quillmark-no-such-folder", ERR_REC_NO_FOLDER, L"文件夹不存在", true, false},
      {"a file where a folder should be", dir / "file" / "plain" / "sub", ERR_REC_NO_FOLDER, L"文件夹不存在", true, false},
      {"no write permission (mode 555)", dir / "locked", ERR_REC_NO_PERMISSION, L"没有写入权限", false, false},
      {"folder in a folder without write permission", dir / "locked" / "sub", ERR_REC_NO_PERMISSION, L"没有写入权限",
       true, false},
      {"read-only file system", readOnly.path(), ERR_REC_READ_ONLY, L"只读文件系统", false, true},
      {"folder inside a read-only file system", readOnly.path() / "sub", ERR_REC_READ_ONLY, L"只读文件系统", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsMount && !readOnly.ok()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.name, readOnly.why().c_str());
      continue;
    }
    auto backend = MakeBackend();
    ScopedBackend scoped(backend);
    ReportLog log;
    COutputRecorder recorder;
    Prepare(recorder, log, c.folder, SOURCE_MODE_MIC, FILE_TYPE_WAV);
    {
      // The output thread, started here, is held to the folder's mode too.
      const testsupport::WithoutModeOverride heldToModes;
      ASSERT_TRUE(recorder.Start());
    }
    ASSERT_TRUE(log.WaitFinal());
    recorder.Stop();
    const auto reports = log.Reports();
    ASSERT_EQ(log.Events(), (std::vector<int>{IOutputCall::OUTPUT_EVENT_NONE, 2}));
    const Info& end = reports[1];
    EXPECT_EQ(end.result, IOutputCall::OUTPUT_RESULT_FAIL);
    EXPECT_EQ(end.code, c.code);
    const std::wstring folder = Utf8ToUnicodeStr(c.folder.string()) + L"/";
    const std::wstring line = c.folderLine ? L"文件夹：" + folder : L"文件：" + end.path;
    EXPECT_EQ(ResultLines(end, nullptr), (std::vector<std::wstring>{c.text, line}));
    EXPECT_EQ(reports[0].code, end.code);
    EXPECT_FALSE(std::filesystem::exists(PathOf(reports[0])));
  }
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
}
