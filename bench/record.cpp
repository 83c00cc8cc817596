// Records both sources from the test audio server (scripts/test-audio-server
// start) while tones play into its virtual microphone and speakers, then
// prints one line per measurement: CPU time, peak resident memory, blocks
// lost to full queues (the device callbacks' rings and the command queue),
// the device callback's worst time against one buffer's length, and the
// output's decoded duration against wall time.
//   bench/record [SECONDS=60] [FORMAT=mp3]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/format_catalog.h"
#include "audio/output_recorder.h"
#include "foundation/text_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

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

// Seconds of audio in a file, counted from its decoded samples; -1 on failure.
double DecodedSeconds(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  double seconds = -1;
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
    seconds = static_cast<double>(samples) / context->sample_rate;
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return seconds;
}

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

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const std::string format = argc > 2 ? argv[2] : "mp3";
  if (!std::getenv("PULSE_SERVER")) {
    std::ifstream in(std::string(RECORDER_SOURCE_DIR) + "/build/test-audio/pulse-server");
    std::string address;
    if (std::getline(in, address) && !address.empty()) setenv("PULSE_SERVER", address.c_str(), 1);
  }
  if (!std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "record: no test audio server (scripts/test-audio-server start)\n");
    return 1;
  }

  const auto dir = std::filesystem::temp_directory_path() / ("bench-record-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::thread mic = Play(dir, "micsink", 1000, seconds + 2);
  std::thread speakers = Play(dir, "spk", 440, seconds + 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  Receiver receiver;
  double wall = 0;
  int64_t lost = 0, ringLost = 0, callbackWorstNs = 0, blockNs = 0;
  rusage before{}, after{};
  {
    COutputRecorder recorder;
    CArgOutput& s = recorder.settings;
    s.sourceMode = SOURCE_MODE_BOTH;
    s.formatId = GetFileTypeByExt(Utf8ToUnicodeStr(format)).id;
    s.quality = 128;
    s.outputDir = Utf8ToUnicodeStr(dir.string());
    s.outputCall = &receiver;
    s.MakeFileName();
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    if (!recorder.Start()) {
      std::fprintf(stderr, "record: the recording did not start: %s\n", receiver.text.c_str());
      mic.join();
      speakers.join();
      return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds));
    recorder.Stop();
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    getrusage(RUSAGE_SELF, &after);
    lost = recorder.DroppedBlocks();
    ringLost = recorder.CaptureDroppedBlocks();
    callbackWorstNs = recorder.CallbackWorstNs();
    blockNs = recorder.CaptureBlockNs();
  }
  mic.join();
  speakers.join();

  const double cpu = CpuSeconds(after) - CpuSeconds(before);
  const double decoded = receiver.files.empty() ? -1 : DecodedSeconds(receiver.files.front());
  std::printf("record result %d %s\n", receiver.result, receiver.text.c_str());
  std::printf("record cpu_seconds %.3f\n", cpu);
  std::printf("record cpu_percent_of_recorded %.2f\n", 100.0 * cpu / wall);
  std::printf("record peak_rss_mib %.1f\n", after.ru_maxrss / 1024.0);
  std::printf("record blocks_lost %lld\n", static_cast<long long>(lost));
  std::printf("record ring_blocks_lost %lld\n", static_cast<long long>(ringLost));
  std::printf("record callback_worst_ms %.3f\n", callbackWorstNs / 1e6);
  std::printf("record block_ms %.3f\n", blockNs / 1e6);
  std::printf("record wall_seconds %.3f\n", wall);
  std::printf("record decoded_seconds %.3f\n", decoded);
  std::printf("record duration_error_percent %.3f\n", 100.0 * (decoded - wall) / wall);
  std::filesystem::remove_all(dir);
  return receiver.result == 0 ? 0 : 1;
}
