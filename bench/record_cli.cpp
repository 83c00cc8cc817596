// Records from the named sources for a number of seconds into a file of the
// given format, without the user interface: for a person trying the engine
// and for the benchmarks. Ctrl-C stops early (the file is finished normally).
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
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device_service.h"
#include "audio/dev_info.h"
#include "audio/device_backend.h"
#include "audio/encoder_caps.h"
#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "foundation/text_codec.h"

namespace {

std::atomic<bool> g_interrupted{false};

void OnSignal(int) { g_interrupted.store(true); }

int Usage() {
  std::fprintf(stderr,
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
               "Prints one line per closed file and one for the end; exit status 0 on success,\n"
               "1 when the recording failed, 2 for arguments it does not take.\n");
  return 2;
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

// A finite decimal number and nothing else.
std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Text(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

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

// Checks a --mic/--speaker choice against the devices there are; a choice
// by id alone takes the device's name, since the recorder looks devices up
// by name.
void CheckDevice(const DeviceTable& table, bool speaker, std::wstring& name, const std::wstring& id) {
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
  if (n.empty()) {
    std::string own = row->name;
    const std::string twin = " (loopback)";
    if (speaker && own.size() > twin.size() && own.ends_with(twin)) own.resize(own.size() - twin.size());
    name = Utf8ToUnicodeStr(own);
  }
}

class PrintingReceiver : public IOutputCall {
 public:
  int OnOutputCall(COutputCallInfo* info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = UnicodeToUtf8Str(info->path);
    if (info->event == OUTPUT_EVENT_FILE_DONE) {
      std::printf("file %d: %s\n", info->fileIndex + 1, path.c_str());
    } else if (info->event == OUTPUT_EVENT_FINISHED) {
      finalResult = info->result;
      if (info->result == OUTPUT_RESULT_OK) {
        std::printf("finished: %d file(s)\n", info->fileIndex);
      } else {
        const std::wstring text = ResultTextWithCause(info->text, info->cause);
        std::printf("failed (code %d): %s\n", info->code,
                    text.empty() ? "(no text)" : UnicodeToUtf8Str(text).c_str());
      }
      finished.store(true);
    }
    std::fflush(stdout);
    return 0;
  }
  std::atomic<bool> finished{false};
  int finalResult = 0;

 private:
  std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  const CAudioDevicesShutdownGuard devicesShutdown;  // the last thing main does
  if (argc < 2) return Usage();
  COutputRecorder recorder;
  CArgOutput& s = recorder.settings;
  s.outputDir = Utf8ToUnicodeStr(std::filesystem::current_path().string());
  std::string format = "mp3";
  std::optional<double> seconds;
  std::optional<double> split;
  std::optional<int> rate, channels;
  std::optional<double> quality;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Refuse(arg + " needs a value");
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
      format = value();
    } else if (arg == "--rate") {
      rate = whole("--rate");
    } else if (arg == "--channels") {
      channels = whole("--channels");
    } else if (arg == "--quality") {
      quality = number("--quality");
    } else if (arg == "--split") {
      split = number("--split");
      if (*split <= 0) Refuse("--split must be more than 0 seconds");
    } else if (arg == "--out") {
      s.outputDir = Utf8ToUnicodeStr(value());
    } else if (arg == "-h" || arg == "--help") {
      return Usage();
    } else if (!arg.empty() && arg[0] != '-' && !seconds) {
      seconds = ParseNumber(arg);
      if (!seconds) Refuse("SECONDS must be a number, not \"" + arg + "\"");
    } else {
      Refuse("unknown argument " + arg + " (see --help)");
    }
  }
  // Up to about 30 years: the clock's range, not a limit of the recorder.
  if (!seconds || *seconds <= 0 || *seconds > 1e9) Refuse("SECONDS must be more than 0 and at most 1e9 (see --help)");

  const CFileTypeInfo type = GetFileTypeByExt(Utf8ToUnicodeStr(format));
  const char* encoderName = type.canOutput ? GetEncoderNameByType(type.id) : nullptr;
  const AVCodec* encoder = encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr;
  if (!encoder) Refuse("cannot write the format \"" + format + "\"");
  s.formatId = type.id;
  if (rate) {
    const std::vector<int> rates = GetSupportedSampleRates(encoder);
    if (std::find(rates.begin(), rates.end(), *rate) == rates.end())
      Refuse(format + " takes the rates " + List(rates) + " Hz, not " + std::to_string(*rate));
    s.sampleRate = *rate;
  }
  if (channels) {
    const std::vector<int> counts = GetSupportedChannels(encoder);
    if (std::find(counts.begin(), counts.end(), *channels) == counts.end())
      Refuse(format + " takes " + List(counts) + " channel(s), not " + std::to_string(*channels));
    s.channels = *channels;
  }
  if (!type.audioOutputs.empty()) {
    const CAudioFormatEntry& entry = type.audioOutputs.front();
    double low = 0, high = 0;
    for (size_t k = 0; k < entry.options.size(); ++k) {
      low = k == 0 ? entry.options[k].value : std::min(low, entry.options[k].value);
      high = k == 0 ? entry.options[k].value : std::max(high, entry.options[k].value);
    }
    if (quality && (*quality < low || *quality > high)) {
      Refuse("the quality of " + format + " is " + Text(low) + " to " + Text(high) + ", not " + Text(*quality));
    }
    if (quality) s.quality = *quality;
    else if (entry.defaultIndex >= 0 && entry.defaultIndex < static_cast<int>(entry.options.size()))
      s.quality = entry.options[entry.defaultIndex].value;
  }
  if (!s.micName.empty() || !s.micId.empty() || !s.speakerName.empty() || !s.speakerId.empty()) {
    const DeviceTable table = GetAudioBackend()->GetTable();
    CheckDevice(table, false, s.micName, s.micId);
    CheckDevice(table, true, s.speakerName, s.speakerId);
  }
  if (split) {
    s.splitOn = true;
    s.splitMs = static_cast<int64_t>(std::min(*split, 1e9) * 1000);
  }
  PrintingReceiver receiver;
  s.outputCall = &receiver;
  s.MakeFileName();

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!recorder.Start()) return 1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(*seconds));
  while (std::chrono::steady_clock::now() < end && !receiver.finished.load() &&
         !g_interrupted.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  recorder.Stop();
  if (!receiver.finished.load()) return 1;
  if (recorder.DroppedBlocks() > 0)
    std::fprintf(stderr, "record-cli: %lld block(s) lost to a full queue\n",
                 static_cast<long long>(recorder.DroppedBlocks()));
  return receiver.finalResult == IOutputCall::OUTPUT_RESULT_OK ? 0 : 1;
}
