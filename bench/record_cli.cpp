// Records from the named sources for a number of seconds into a file of the
// given format, without the user interface: for a person trying the engine
// and for the benchmarks. Ctrl-C stops early (the file is finished normally).
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "audio/dev_info.h"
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
               "Prints one line per closed file and one for the end; exit status 0 on success.\n");
  return 2;
}

class PrintingReceiver : public IOutputCall {
 public:
  int OnOutputCall(COutputCallInfo* info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = UnicodeToUtf8Str(info->path);
    if (info->event == OUTPUT_EVENT_FILE_DONE) {
      std::printf("file %d: %s\n", info->fileIndex + 1, path.c_str());
    } else if (info->event == OUTPUT_EVENT_NONE) {
      std::printf("file not written: %s\n", path.c_str());
    } else if (info->event == OUTPUT_EVENT_FINISHED) {
      finalResult = info->result;
      if (info->result == OUTPUT_RESULT_OK)
        std::printf("finished: %d file(s)\n", info->fileIndex);
      else
        std::printf("failed: %s\n", info->text.empty() ? "(no text)" : UnicodeToUtf8Str(info->text).c_str());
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
  COutputRecorder recorder;
  CArgOutput& s = recorder.settings;
  s.outputDir = Utf8ToUnicodeStr(std::filesystem::current_path().string());
  std::string format = "mp3";
  double seconds = -1;
  double split = 0;
  bool qualityGiven = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "record-cli: %s needs a value\n", arg.c_str());
        std::exit(Usage());
      }
      return argv[++i];
    };
    try {
      if (arg == "--source") {
        const std::string v = value();
        if (v == "mic") s.sourceMode = SOURCE_MODE_MIC;
        else if (v == "system") s.sourceMode = SOURCE_MODE_SYSTEM;
        else if (v == "both") s.sourceMode = SOURCE_MODE_BOTH;
        else return Usage();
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
        s.sampleRate = std::stoi(value());
      } else if (arg == "--channels") {
        s.channels = std::stoi(value());
      } else if (arg == "--quality") {
        s.quality = std::stod(value());
        qualityGiven = true;
      } else if (arg == "--split") {
        split = std::stod(value());
      } else if (arg == "--out") {
        s.outputDir = Utf8ToUnicodeStr(value());
      } else if (arg == "-h" || arg == "--help") {
        return Usage();
      } else if (!arg.empty() && arg[0] != '-' && seconds < 0) {
        seconds = std::stod(arg);
      } else {
        std::fprintf(stderr, "record-cli: unknown argument %s\n", arg.c_str());
        return Usage();
      }
    } catch (const std::exception&) {
      std::fprintf(stderr, "record-cli: not a number for %s\n", arg.c_str());
      return Usage();
    }
  }
  if (seconds <= 0) return Usage();

  const CFileTypeInfo type = GetFileTypeByExt(Utf8ToUnicodeStr(format));
  if (!type.canOutput || !GetEncoderNameByType(type.id)) {
    std::fprintf(stderr, "record-cli: cannot write the format \"%s\"\n", format.c_str());
    return 2;
  }
  s.formatId = type.id;
  if (!qualityGiven && !type.audioOutputs.empty()) {
    const CAudioFormatEntry& entry = type.audioOutputs.front();
    if (entry.defaultIndex >= 0 && entry.defaultIndex < static_cast<int>(entry.options.size()))
      s.quality = entry.options[entry.defaultIndex].value;
  }
  if (split > 0) {
    s.splitOn = true;
    s.splitMs = static_cast<int64_t>(split * 1000);
  }
  PrintingReceiver receiver;
  s.outputCall = &receiver;
  s.MakeFileName();

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!recorder.Start()) return 1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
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
