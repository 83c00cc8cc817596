// Records both sources from the test audio server (scripts/test-audio-server
// start) while tones play into its virtual microphone and speakers, then
// prints one line per measurement: CPU time, peak memory (proportional set
// size, sampled while it records, and the resident set's peak), blocks
// lost to full queues (the device callbacks' rings and the command queue),
// the device callback's worst time against one buffer's length, the output's
// decoded duration against wall time, how far the file on disk lagged behind
// the captured audio while recording, and how long the stop took until the
// file was finished.
//   bench/record [SECONDS=60] [FORMAT=mp3 | all]
// "all" runs every writable format, each in a process of its own.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device_service.h"
#include "audio/device_backend.h"
#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "bench/proc_memory.h"
#include "foundation/text_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

extern char** environ;

namespace {

class Receiver : public IOutputCall {
 public:
  int OnOutputCall(COutputCallInfo* info) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (info->event == OUTPUT_EVENT_FILE_DONE) files.push_back(UnicodeToUtf8Str(info->path));
    if (info->event == OUTPUT_EVENT_FINISHED) {
      result = info->result;
      text = UnicodeToUtf8Str(info->text);
    }
    return 0;
  }
  std::mutex mutex;
  std::vector<std::string> files;
  int result = -1;
  std::string text;
};

// Seconds of audio in a file, counted from its decoded samples; 0 for a file
// that cannot be read (yet), -1 when it does not exist.
double DecodedSeconds(const std::string& path) {
  if (!std::filesystem::exists(path)) return -1;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  double seconds = 0;
  const AVCodec* codec = nullptr;
  const int stream = avformat_find_stream_info(format, nullptr) < 0
                         ? -1
                         : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  AVCodecContext* context = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (context && avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(context, codec, nullptr) >= 0) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t samples = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(context, frame) >= 0) samples += frame->nb_samples;
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0) drain();
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    if (context->sample_rate > 0) seconds = static_cast<double>(samples) / context->sample_rate;
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return seconds;
}

// Runs this program with `args` and answers what it printed on stdout.
std::string RunSelf(const std::vector<std::string>& args, bool captureOutput) {
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (captureOutput) {
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  std::string out;
  if (captureOutput) {
    close(fds[1]);
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(fds[0]);
  }
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return out;
}

// While the recording runs, decodes the file as it is on disk (in a child
// process, so that its cost is not the recording's) and keeps the largest gap
// between the audio captured so far and the audio a reader could decode.
class LagProbe {
 public:
  LagProbe(std::string path, std::chrono::steady_clock::time_point start)
      : m_path(std::move(path)), start_(start), thread_([this] { Run(); }) {}
  ~LagProbe() { Stop(); }
  void Stop() {
    m_running = false;
    if (thread_.joinable()) thread_.join();
  }
  double MaxLag() const { return maxLag_; }
  // CPU the probe cost this process (subtracted from the recording's).
  double CpuSeconds() const { return cpu_; }

 private:
  void Run() {
    while (m_running) {
      const double decoded = std::atof(RunSelf({"--decoded-seconds", m_path}, true).c_str());
      // Taken once the reader is done, so the gap is never understated by
      // the time the reader took.
      const double captured =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      // The first second is the encoder's start, not a lag of the file.
      if (captured > 1.0) maxLag_ = std::max(maxLag_, captured - std::max(decoded, 0.0));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    cpu_ = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }

  std::string m_path;
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> m_running{true};
  double maxLag_ = 0;
  double cpu_ = 0;
  std::thread thread_;
};

// A tone played into a sink of the server for the whole run.
std::thread Play(const std::filesystem::path& dir, const char* sink, double frequency, double seconds) {
  const auto path = dir / (std::string(sink) + ".raw");
  {
    std::ofstream out(path, std::ios::binary);
    const int rate = 44100;
    const int64_t n = static_cast<int64_t>(seconds * rate);
    for (int64_t i = 0; i < n; ++i) {
      const int16_t v = static_cast<int16_t>(10000 * std::sin(2 * M_PI * frequency * i / rate));
      out.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
  const std::string command = std::string("pacat --playback -d ") + sink +
                              " --latency-msec=30 --format=s16le --rate=44100 --channels=1 '" +
                              path.string() + "'";
  return std::thread([command] { (void)std::system(command.c_str()); });
}

// Times the device callbacks from outside the engine: every stream's
// callback reaches the engine's through a timer of this bench's.
class TimingBackend : public IAudioBackend {
 public:
  explicit TimingBackend(std::shared_ptr<IAudioBackend> real) : m_real(std::move(real)) {}
  PaError Initialize() override { return m_real->Initialize(); }
  PaError Terminate() override { return m_real->Terminate(); }
  DeviceTable GetTable() override { return m_real->GetTable(); }
  PaError OpenStream(const DeviceRow& row, const StreamParams& params, PaStreamCallback* callback, void* userData,
                     PaStream** stream) override {
    auto timed = std::make_unique<Timed>(Timed{callback, userData, &m_worstNs});
    const PaError result = m_real->OpenStream(row, params, &Timed::Call, timed.get(), stream);
    if (result == paNoError && *stream) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_timed[*stream] = std::move(timed);
    }
    return result;
  }
  PaError StartStream(PaStream* stream) override { return m_real->StartStream(stream); }
  PaError AbortStream(PaStream* stream) override { return m_real->AbortStream(stream); }
  PaError CloseStream(PaStream* stream) override {
    const PaError result = m_real->CloseStream(stream);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timed.erase(stream);
    return result;
  }
  StreamFailure DescribeFailure(const DeviceRow& row, PaError error) override {
    return m_real->DescribeFailure(row, error);
  }
  // The longest callback so far, in ns.
  int64_t WorstNs() const { return m_worstNs.load(); }

 private:
  struct Timed {
    PaStreamCallback* callback;
    void* userData;
    std::atomic<int64_t>* worstNs;
    static int Call(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                    PaStreamCallbackFlags flags, void* user) {
      auto* timed = static_cast<Timed*>(user);
      const auto start = std::chrono::steady_clock::now();
      const int result = timed->callback(in, out, frames, time, flags, timed->userData);
      const int64_t ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
      for (int64_t seen = timed->worstNs->load(); ns > seen && !timed->worstNs->compare_exchange_weak(seen, ns);) {
      }
      return result;
    }
  };
  std::shared_ptr<IAudioBackend> m_real;
  std::atomic<int64_t> m_worstNs{0};
  std::mutex m_mutex;
  std::map<PaStream*, std::unique_ptr<Timed>> m_timed;
};

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunAll(const char* seconds) {
  for (const CFileTypeInfo& row : g_fileTypeTable) {
    if (row.id <= 0 || row.id >= 1000 || !row.canOutput || !IsEncoderAvailable(row.id)) continue;
    const std::string ext = UnicodeToUtf8Str(row.ext);
    std::printf("== %s\n", ext.c_str());
    std::fflush(stdout);
    RunSelf({seconds, ext}, false);
  }
}

// The test audio server named by the environment, else the one the build's
// test set-up started. False when there is none.
bool FindTestServer() {
  if (!std::getenv("PULSE_SERVER")) {
    std::ifstream in(std::string(RECORDER_SOURCE_DIR) + "/build/test-audio/pulse-server");
    std::string address;
    if (std::getline(in, address) && !address.empty()) setenv("PULSE_SERVER", address.c_str(), 1);
  }
  if (std::getenv("PULSE_SERVER")) return true;
  std::fprintf(stderr, "record: no test audio server (scripts/test-audio-server start)\n");
  return false;
}

// Both sources into `dir` in `format` at the format's default quality, as a
// new user records.
void Configure(CArgOutput& s, const std::string& format, const std::filesystem::path& dir, IOutputCall* receiver) {
  s.sourceMode = SOURCE_MODE_BOTH;
  s.formatId = GetFileTypeByExt(Utf8ToUnicodeStr(format)).id;
  const CFileTypeInfo type = GetFileTypeById(s.formatId);
  s.quality = 128;
  if (!type.audioOutputs.empty()) {
    const CAudioFormatEntry& entry = type.audioOutputs.front();
    if (entry.defaultIndex >= 0 && entry.defaultIndex < static_cast<int>(entry.options.size()))
      s.quality = entry.options[entry.defaultIndex].value;
  }
  s.outputDir = Utf8ToUnicodeStr(dir.string());
  s.outputCall = receiver;
  s.MakeFileName();
}

struct Measurement {
  double wall = 0;
  double stopSeconds = 0;
  double maxLag = 0;
  double probeCpu = 0;
  MemoryKb peak;
  double memoryCpu = 0;
  int64_t lost = 0;
  int64_t ringLost = 0;
  int64_t callbackWorstNs = 0;
  int64_t blockNs = 0;
  rusage before{};
  rusage after{};
};

// One recording of `seconds`, measured; 0, or 1 when it did not start.
int Record(double seconds, const std::string& format, const std::filesystem::path& dir, Receiver& receiver,
           Measurement& m) {
  COutputRecorder recorder;
  Configure(recorder.settings, format, dir, &receiver);
  getrusage(RUSAGE_SELF, &m.before);
  PeakMemory memory({getpid()}, std::chrono::milliseconds(250));
  const auto start = std::chrono::steady_clock::now();
  if (!recorder.Start()) {
    std::fprintf(stderr, "record: the recording did not start: %s\n", receiver.text.c_str());
    return 1;
  }
  const auto started = std::chrono::steady_clock::now();
  LagProbe probe(UnicodeToUtf8Str(recorder.settings.outputDir + recorder.settings.fileName), started);
  std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
  probe.Stop();
  const auto stopping = std::chrono::steady_clock::now();
  recorder.Stop();
  const auto stopped = std::chrono::steady_clock::now();
  memory.Stop();
  m.peak = memory.Peak();
  m.memoryCpu = memory.CpuSeconds();
  m.wall = std::chrono::duration<double>(stopping - started).count();
  m.stopSeconds = std::chrono::duration<double>(stopped - stopping).count();
  getrusage(RUSAGE_SELF, &m.after);
  m.lost = recorder.DroppedBlocks();
  m.ringLost = recorder.CaptureDroppedBlocks();
  m.blockNs = recorder.Seam().CaptureBlockNs();
  m.maxLag = probe.MaxLag();
  m.probeCpu = probe.CpuSeconds();
  return 0;
}

void PrintReport(const std::string& format, const Receiver& receiver, const Measurement& m) {
  const double cpu = CpuSeconds(m.after) - CpuSeconds(m.before) - m.probeCpu - m.memoryCpu;
  const double decoded = receiver.files.empty() ? -1 : DecodedSeconds(receiver.files.front());
  std::printf("record format %s\n", format.c_str());
  std::printf("record result %d %s\n", receiver.result, receiver.text.c_str());
  std::printf("record cpu_seconds %.3f\n", cpu);
  std::printf("record cpu_percent_of_recorded %.2f\n", 100.0 * cpu / m.wall);
  std::printf("record peak_pss_mib %.1f\n", MiB(m.peak.pss));
  std::printf("record peak_rss_mib %.1f\n", m.after.ru_maxrss / 1024.0);
  std::printf("record blocks_lost %lld\n", static_cast<long long>(m.lost));
  std::printf("record ring_blocks_lost %lld\n", static_cast<long long>(m.ringLost));
  std::printf("record callback_worst_ms %.3f\n", m.callbackWorstNs / 1e6);
  std::printf("record block_ms %.3f\n", m.blockNs / 1e6);
  std::printf("record wall_seconds %.3f\n", m.wall);
  std::printf("record decoded_seconds %.3f\n", decoded);
  std::printf("record duration_error_percent %.3f\n", 100.0 * (decoded - m.wall) / m.wall);
  std::printf("record file_lag_max_seconds %.3f\n", m.maxLag);
  std::printf("record stop_to_finalised_seconds %.4f\n", m.stopSeconds);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  SetPortAudioEnvironment();  // before any thread can read the environment
  const CAudioDevicesShutdownGuard devicesShutdown;  // the last thing main does
  if (argc > 2 && std::string(argv[1]) == "--decoded-seconds") {
    av_log_set_level(AV_LOG_QUIET);  // a file cut off mid-write is expected here
    std::printf("%.4f\n", DecodedSeconds(argv[2]));
    return 0;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const std::string format = argc > 2 ? argv[2] : "mp3";
  if (!FindTestServer()) return 1;
  if (format == "all") {
    RunAll(argc > 1 ? argv[1] : "60");
    return 0;
  }

  const auto dir = std::filesystem::temp_directory_path() / ("bench-record-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::thread mic = Play(dir, "micsink", 1000, seconds + 2);
  std::thread speakers = Play(dir, "spk", 440, seconds + 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  auto timing = std::make_shared<TimingBackend>(GetAudioBackend());
  SetAudioBackend(timing);
  Receiver receiver;
  Measurement measured;
  const int recorded = Record(seconds, format, dir, receiver, measured);
  measured.callbackWorstNs = timing->WorstNs();
  mic.join();
  speakers.join();
  if (recorded != 0) return recorded;
  PrintReport(format, receiver, measured);
  std::filesystem::remove_all(dir);
  return receiver.result == 0 ? 0 : 1;
}
