// Records from the named sources for a number of seconds into a file of the
// given format, without the user interface: for a person trying the engine
// and for the benchmarks. Ctrl-C stops early (the file is finished normally).
#include <semaphore.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/language_packs.h"
#include "app/translator.h"
#include "audio/audio_device_service.h"
#include "audio/dev_info.h"
#include "audio/device_backend.h"
#include "audio/ff_file_encode.h"
#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "foundation/steady_clock.h"
#include "foundation/text_codec.h"
#include "platform/ffmpeg/encoder_caps.h"
#include "platform/os/debug_output.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::atomic<bool> g_interrupted{false};
// How long past its length a recording may take to end by itself.
constexpr std::chrono::seconds kEndGrace{5};
// Posted by a signal and by the end of the recording; main sleeps on it.
sem_t g_wake;

void OnSignal(int) {
  g_interrupted.store(true);
  sem_post(&g_wake);  // async-signal-safe
}

// The options, on stdout when asked for (status 0), else on stderr (2).
int Usage(std::FILE* to, int status) {
  std::fprintf(to,
               "usage: record-cli [options] SECONDS\n"
               "  --source mic|system|both   what to record (default both)\n"
               "  --mic NAME [--mic-id ID]   microphone (default: the default microphone)\n"
               "  --speaker NAME [--speaker-id ID]\n"
               "                             output whose sound is recorded (default: the default output)\n"
               "  --format EXT               mp3, wav, ogg, flac, m4a, aac, ... (default mp3)\n"
               "  --rate HZ --channels N     output format (default 44100, 2)\n"
               "  --quality Q                kb/s, or the level for ogg and flac (default: the format's)\n"
               "  --split SECONDS            start a new file every SECONDS\n"
               "  --out DIR                  output folder (default: the current folder)\n"
               "  --debug                    the engine's debug lines on stderr too\n"
               "Prints one line per closed file and one for the end; on stderr a source that\n"
               "goes quiet or comes back, and at the end how long each had no signal.\n"
               "Exit status 0 on success, 1 when the recording failed or lost some of its\n"
               "sound, 2 for arguments it does not take.\n");
  return status;
}

// The first level of `folder` that is there and is no folder (a file, or a
// link to one); empty when there is none.
std::filesystem::path FileInTheWay(const std::filesystem::path& folder) {
  std::filesystem::path level;
  for (const std::filesystem::path& part : folder) {
    level /= part;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(level, ec);
    if (ec || !std::filesystem::exists(status)) return {};
    if (!std::filesystem::is_directory(status)) return level;
  }
  return {};
}

// A wrong argument: one line, exit status 2, and nothing recorded.
[[noreturn]] void Refuse(const std::string& why) {
  std::fprintf(stderr, "record-cli: %s\n", why.c_str());
  std::exit(2);
}

// A whole decimal number and nothing else.
std::optional<int> ParseWhole(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Whether `text` is a number in decimal notation: a sign, digits with at
// most one point, and a decimal exponent (no hexadecimal, no spaces).
bool IsDecimal(const std::string& text) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// A finite decimal number and nothing else.
std::optional<double> ParseNumber(const std::string& text) {
  if (!IsDecimal(text)) return std::nullopt;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  if (in.fail() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Text(double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

// An argument that is a number, though it starts with "-".
bool LooksNumeric(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
}

// A text of the program in the English pack's words.
std::string English(const std::wstring& source) { return UnicodeToUtf8Str(TrText(source)); }

// How long the shortest file of `settings`' format lasts (the frames it
// takes to be recognised, with the encoder the recorder opens); nullopt when
// the encoder cannot be tried.
std::optional<double> ShortestFileSeconds(const CArgOutput& settings) {
  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, settings);
  std::error_code ec;
  const std::filesystem::path probe =
      std::filesystem::temp_directory_path(ec) /
      ("record-cli-probe-" + std::to_string(getpid()) + "." + UnicodeToUtf8Str(GetFileTypeById(settings.formatId).ext));
  if (ec) return std::nullopt;
  std::optional<double> seconds;
  // Aborted at the first frame: the probe leaves no file.
  encoder.Encode(probe.wstring(), [&](AVStream*, AVCodecContext* c, AVFrame*) {
    if (c && c->sample_rate > 0 && c->frame_size > 0) seconds = static_cast<double>(c->frame_size) / c->sample_rate;
    return ENCODE_FILL_ABORT;
  });
  if (seconds) *seconds *= encoder.LeastFrames();
  return seconds;
}

// PortAudio prints every failed step of a stream's open on stderr, and has
// no hook for it: while the devices open, without --debug, those lines go
// nowhere. Only the opening thread runs then; the recording has not begun.
class QuietStderr {
 public:
  explicit QuietStderr(bool quiet) {
    if (!quiet) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Tells on stderr when a recorded source goes quiet or comes back. A gap
// of the device's buffers shorter than kLostAfter is no lost source.
class SignalWatch {
 public:
  static constexpr std::chrono::milliseconds kLostAfter{500};
  // Each look is a wake-up of the program of its own; the times told come
  // from the recorder's count of silence, not from when the look was made.
  static constexpr std::chrono::milliseconds kPollInterval{250};

  explicit SignalWatch(COutputRecorder& recorder) : recorder_(recorder) {}
  void Poll() {
    const Clock::time_point now = Clock::now();
    for (Source& s : sources_) {
      const COutputRecorder::SourceSignal signal = recorder_.GetSourceSignal(s.key);
      if (!signal.recorded) continue;
      // The silence began as long before now as the recorder has filled in
      // since it last heard the source.
      if (signal.silent && !s.quietSince)
        s.quietSince = now - std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::nanoseconds(std::max<int64_t>(signal.silentNs - s.heardSilentNs, 0)));
      if (!signal.silent) {
        s.heardSilentNs = signal.silentNs;
        if (s.told) std::fprintf(stderr, "record-cli: %s delivers again (at %s s)\n", s.what, At(now).c_str());
        s.quietSince.reset();
        s.told = false;
      } else if (!s.told && now - *s.quietSince >= kLostAfter) {
        std::fprintf(stderr, "record-cli: %s delivers nothing (since %s s)\n", s.what, At(*s.quietSince).c_str());
        s.told = true;
        s.lost = true;
      }
    }
  }
  // How long a source that was lost had no signal, of the recorded time.
  void Summary() {
    const int64_t recordedMs = std::max<int64_t>(recorder_.elapsedMs.load(), 0);
    for (const Source& s : sources_) {
      const COutputRecorder::SourceSignal end = recorder_.GetSourceSignal(s.key);
      if (!s.lost || !end.recorded) continue;
      const int64_t silentMs = std::min<int64_t>(end.silentNs / 1000000, recordedMs);
      std::fprintf(stderr, "record-cli: %s had no signal for %s s of %s s\n", s.what, Seconds(silentMs).c_str(),
                   Seconds(recordedMs).c_str());
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Source {
    int key;
    const char* what;
    std::optional<Clock::time_point> quietSince;
    int64_t heardSilentNs = 0;  // the recorder's silence when the source was last heard
    bool told = false;  // its loss was told and it has not come back
    bool lost = false;  // it was lost at some time
  };
  std::string At(Clock::time_point t) const {
    return Seconds(std::chrono::duration_cast<std::chrono::milliseconds>(t - start_).count());
  }
  // To the nearest tenth, as the program rounds what it shows.
  static std::string Seconds(int64_t ms) {
    const int64_t tenths = (std::max<int64_t>(ms, 0) + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  }
  COutputRecorder& recorder_;
  Clock::time_point start_ = Clock::now();
  Source sources_[2] = {{SOURCE_MIC, "the microphone", std::nullopt}, {SOURCE_SYSTEM, "the system sound", std::nullopt}};
};

std::string List(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
  return text;
}

// The row of the device table a --mic or --speaker (and its id) names:
// microphones by their own rows, speakers by their loopback twins.
const DeviceRow* FindDevice(const DeviceTable& table, bool speaker, const std::string& name,
                            const std::string& id) {
  for (const DeviceRow& row : table.rows) {
    if (row.maxIn <= 0 || row.loopback != speaker) continue;
    if (!name.empty() && row.name.find(name) == std::string::npos) continue;
    if (!id.empty() && row.id != id) continue;
    return &row;
  }
  return nullptr;
}

// Checks a --mic/--speaker choice against the devices there are. The
// recorder looks a device up by its whole name and its id: a choice by a
// part of the name or by the id alone takes the device's own.
void CheckDevice(const DeviceTable& table, bool speaker, std::wstring& name, std::wstring& id) {
  const std::wstring pseudo = speaker ? kDeviceInRenderDefault : kDeviceInCaptureDefault;
  if (id.empty() && (name.empty() || name == pseudo)) return;
  const std::string n = name == pseudo ? std::string() : UnicodeToUtf8Str(name);
  const DeviceRow* row = FindDevice(table, speaker, n, UnicodeToUtf8Str(id));
  if (!row) {
    std::string what = speaker ? "no such speaker" : "no such microphone";
    if (!n.empty()) what += " \"" + n + "\"";
    if (!id.empty()) what += " with the id \"" + UnicodeToUtf8Str(id) + "\"";
    Refuse(what);
  }
  std::string own = row->name;
  const std::string twin = " (loopback)";
  if (speaker && own.size() > twin.size() && own.ends_with(twin)) own.resize(own.size() - twin.size());
  name = Utf8ToUnicodeStr(own);
  id = Utf8ToUnicodeStr(row->id);
}

class PrintingReceiver : public IOutputCall {
 public:
  int OnOutputCall(COutputCallInfo* info) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string path = UnicodeToUtf8Str(info->path);
    if (info->event == OUTPUT_EVENT_FILE_DONE) {
      std::printf("file %d: %s\n", info->fileIndex + 1, path.c_str());
    } else if (info->event == OUTPUT_EVENT_FINISHED) {
      finalResult = info->result;
      if (info->result == OUTPUT_RESULT_OK) {
        std::printf("finished: %d file(s)\n", info->fileIndex);
      } else {
        std::string text;
        for (const std::wstring& line : ResultLines(*info, TrText))
          text += (text.empty() ? "" : "; ") + UnicodeToUtf8Str(line);
        std::printf("failed (code %d): %s\n", info->code, text.empty() ? "(no text)" : text.c_str());
      }
      finished.store(true);
      sem_post(&g_wake);
    }
    std::fflush(stdout);
    return 0;
  }
  std::atomic<bool> finished{false};
  int finalResult = 0;

 private:
  std::mutex m_mutex;
};

// What the arguments ask for beyond the recorder's settings.
struct Request {
  bool debug = false;
  std::string format = "mp3";
  std::optional<double> seconds;
  std::optional<double> split;
  std::optional<int> rate, channels;
  std::optional<double> quality;
};

// What ParseArguments answers when the program goes on to record.
constexpr int kGoOn = -1;

// Reads the arguments into `s` and `request`; a wrong one is refused.
// Answers kGoOn, or the exit status when the program ends here (--help).
int ParseArguments(int argc, char** argv, CArgOutput& s, Request& request) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') Refuse(arg + " needs a value");
      return argv[++i];
    };
    auto whole = [&](const char* what) {
      const std::string text = value();
      const auto v = ParseWhole(text);
      if (!v || *v < 1) Refuse(std::string(what) + " must be a whole number above 0, not \"" + text + "\"");
      return *v;
    };
    auto number = [&](const char* what) {
      const std::string text = value();
      const auto v = ParseNumber(text);
      if (!v) Refuse(std::string(what) + " must be a number, not \"" + text + "\"");
      return *v;
    };
    if (arg == "--source") {
      const std::string v = value();
      if (v == "mic") s.sourceMode = SOURCE_MODE_MIC;
      else if (v == "system") s.sourceMode = SOURCE_MODE_SYSTEM;
      else if (v == "both") s.sourceMode = SOURCE_MODE_BOTH;
      else Refuse("--source takes mic, system or both, not \"" + v + "\"");
    } else if (arg == "--mic") {
      s.micName = Utf8ToUnicodeStr(value());
    } else if (arg == "--mic-id") {
      s.micId = Utf8ToUnicodeStr(value());
    } else if (arg == "--speaker") {
      s.speakerName = Utf8ToUnicodeStr(value());
    } else if (arg == "--speaker-id") {
      s.speakerId = Utf8ToUnicodeStr(value());
    } else if (arg == "--format") {
      request.format = value();
    } else if (arg == "--rate") {
      request.rate = whole("--rate");
    } else if (arg == "--channels") {
      request.channels = whole("--channels");
    } else if (arg == "--quality") {
      request.quality = number("--quality");
    } else if (arg == "--split") {
      request.split = number("--split");
      if (*request.split <= 0) Refuse("--split must be more than 0 seconds");
    } else if (arg == "--out") {
      s.outputDir = Utf8ToUnicodeStr(value());
    } else if (arg == "--debug") {
      // Taken before the arguments are read.
    } else if (arg == "-h" || arg == "--help") {
      return Usage(stdout, 0);
    } else if (arg.empty()) {
      Refuse(request.seconds ? "an empty argument after SECONDS (see --help)"
                             : "SECONDS is empty: give the length to record in seconds, such as 10 (see --help)");
    } else if ((arg[0] != '-' || LooksNumeric(arg)) && !request.seconds) {
      request.seconds = ParseNumber(arg);
      if (!request.seconds) Refuse("SECONDS must be a number, not \"" + arg + "\"");
    } else {
      Refuse("unknown argument " + arg + " (see --help)");
    }
  }
  // Up to about 30 years: the clock's range, not a limit of the recorder.
  if (!request.seconds) Refuse("SECONDS is missing: give the length to record in seconds, such as 10 (see --help)");
  if (*request.seconds <= 0 || *request.seconds > 1e9) Refuse("SECONDS must be more than 0 and at most 1e9 (see --help)");
  // A folder that is not there is the recorder's to tell; a file where a
  // folder of the path should be is told here, by its name.
  if (const std::filesystem::path file = FileInTheWay(std::filesystem::path(UnicodeToUtf8Str(s.outputDir))); !file.empty())
    Refuse("--out: \"" + file.string() + "\" is a file, not a folder");
  return kGoOn;
}

// The quality asked for, checked against what the format's encoder offers;
// without one, the format's own.
void ApplyQuality(const CFileTypeInfo& type, const Request& request, CArgOutput& s) {
  if (type.audioOutputs.empty()) return;
  const CAudioFormatEntry& entry = type.audioOutputs.front();
  double low = 0, high = 0;
  for (size_t k = 0; k < entry.options.size(); ++k) {
    low = k == 0 ? entry.options[k].value : std::min(low, entry.options[k].value);
    high = k == 0 ? entry.options[k].value : std::max(high, entry.options[k].value);
  }
  const std::optional<double>& quality = request.quality;
  const std::string& format = request.format;
  if (quality && low == high) {
    const std::string label = entry.options.empty() ? Text(low) : English(entry.options.front().label);
    Refuse(format + " has a single quality (" + label + ") and takes no --quality");
  }
  if (quality && (*quality < low || *quality > high)) {
    Refuse("the quality of " + format + " is " + Text(low) + " to " + Text(high) + ", not " + Text(*quality));
  }
  if (quality) s.quality = *quality;
  else if (entry.defaultIndex >= 0 && entry.defaultIndex < static_cast<int>(entry.options.size()))
    s.quality = entry.options[entry.defaultIndex].value;
}

// The format, rate, channels and quality asked for, each checked against
// what the format's encoder takes.
void ApplyFormat(const Request& request, CArgOutput& s) {
  const std::string& format = request.format;
  const CFileTypeInfo type = GetFileTypeByExt(Utf8ToUnicodeStr(format));
  const char* encoderName = type.canOutput ? GetEncoderNameByType(type.id) : nullptr;
  const AVCodec* encoder = encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr;
  if (!encoder) Refuse("cannot write the format \"" + format + "\"");
  s.formatId = type.id;
  if (request.rate) {
    const std::vector<int> rates = GetSupportedSampleRates(encoder);
    if (std::find(rates.begin(), rates.end(), *request.rate) == rates.end())
      Refuse(format + " takes the rates " + List(rates) + " Hz, not " + std::to_string(*request.rate));
    s.sampleRate = *request.rate;
  }
  if (request.channels) {
    const std::vector<int> counts = GetSupportedChannels(encoder);
    if (std::find(counts.begin(), counts.end(), *request.channels) == counts.end())
      Refuse(format + " takes " + List(counts) + " channel(s), not " + std::to_string(*request.channels));
    s.channels = *request.channels;
  }
  ApplyQuality(type, request, s);
}

// A chosen microphone or speaker must be there. The defaults need no
// look-up here: the recorder finds them when it opens them.
void CheckDevices(CArgOutput& s) {
  const auto chosen = [](const std::wstring& name, const std::wstring& id, const wchar_t* pseudo) {
    return !id.empty() || (!name.empty() && name != pseudo);
  };
  if (!chosen(s.micName, s.micId, kDeviceInCaptureDefault) && !chosen(s.speakerName, s.speakerId, kDeviceInRenderDefault))
    return;
  const DeviceTable table = GetAudioBackend()->GetTable();
  CheckDevice(table, false, s.micName, s.micId);
  CheckDevice(table, true, s.speakerName, s.speakerId);
}

// A recording or a split file shorter than the format's shortest file
// would not hold what it was asked to.
void ApplyLengths(const Request& request, CArgOutput& s) {
  if (const std::optional<double> shortest = ShortestFileSeconds(s)) {
    const std::string least = Text(std::ceil(*shortest * 10000) / 10000);
    if (*request.seconds < *shortest)
      Refuse("SECONDS must be at least " + least + " for " + request.format + ", the shortest file it plays");
    if (request.split && *request.split < *shortest)
      Refuse("--split must be at least " + least + " for " + request.format + ", the shortest file it plays");
  }
  if (request.split) {
    s.splitOn = true;
    s.splitMs = static_cast<int64_t>(std::min(*request.split, 1e9) * 1000);
  }
}

// Asleep until the recording ends or a signal comes; a lost source is
// looked for every kPollInterval. Should the recording not end in time
// (its sources hand on nothing), it is stopped. The steady clock is
// CLOCK_MONOTONIC.
void AwaitEnd(const PrintingReceiver& receiver, SignalWatch& watch, std::chrono::milliseconds length) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + length + kEndGrace;
  while (!receiver.finished.load() && !g_interrupted.load()) {
    const Clock::time_point now = Clock::now();
    if (now >= end) break;
    const auto wake = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::min(end, now + SignalWatch::kPollInterval).time_since_epoch())
                          .count();
    const timespec at{static_cast<time_t>(wake / kNsPerSecond), static_cast<long>(wake % kNsPerSecond)};
    sem_clockwait(&g_wake, CLOCK_MONOTONIC, &at);
    watch.Poll();
  }
}

// Records for `seconds`, or until a signal; answers the exit status.
int Record(COutputRecorder& recorder, const PrintingReceiver& receiver, double seconds, bool debug) {
  sem_init(&g_wake, 0, 0);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // The recording ends by itself once it holds SECONDS of sound.
  const auto length = std::max(std::chrono::milliseconds(std::llround(seconds * 1000)), std::chrono::milliseconds(1));
  recorder.SetLengthLimit(length);
  bool started = false;
  {
    const QuietStderr quiet(!debug);
    started = recorder.Start();
  }
  if (!started) return 1;
  SignalWatch watch(recorder);
  AwaitEnd(receiver, watch, length);
  recorder.Stop();
  if (!receiver.finished.load()) return 1;
  const int64_t lost = recorder.DroppedBlocks() + recorder.CaptureDroppedBlocks();
  if (lost > 0) std::fprintf(stderr, "record-cli: %lld block(s) lost to a full queue\n", static_cast<long long>(lost));
  watch.Summary();
  return receiver.finalResult == IOutputCall::OUTPUT_RESULT_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetPortAudioEnvironment();  // before any thread can read the environment
  const CAudioDevicesShutdownGuard devicesShutdown;  // the last thing main does
  Request request;
  // The engine's debug lines are for when they are asked for.
  request.debug = std::find(argv + 1, argv + argc, std::string("--debug")) != argv + argc;
  SetDebugOutputToStderr(request.debug);
  if (!request.debug) av_log_set_level(AV_LOG_QUIET);  // FFmpeg's own notes are debug lines too
  LoadLanguagePacks(L"en", L"lang", L"en", L"LANGGLOBAL");
  if (argc < 2) return Usage(stderr, 2);
  COutputRecorder recorder;
  CArgOutput& s = recorder.settings;
  s.outputDir = Utf8ToUnicodeStr(std::filesystem::current_path().string());
  if (const int code = ParseArguments(argc, argv, s, request); code != kGoOn) return code;
  ApplyFormat(request, s);
  CheckDevices(s);
  ApplyLengths(request, s);
  PrintingReceiver receiver;
  s.outputCall = &receiver;
  s.MakeFileName();
  return Record(recorder, receiver, *request.seconds, request.debug);
}
