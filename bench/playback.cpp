// Plays a generated tone file on the test audio server's speakers
// (scripts/test-audio-server start) through the file player, then prints one
// line per measurement: CPU time, the device callback's worst time against
// one block's length, callbacks that found too little queued, and the play's
// wall time against the file's length. The stream is opened in another
// format than the file's when FORMAT is "convert", so the reader resamples.
//   bench/playback [SECONDS=30] [FORMAT=same|convert]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "audio/audio_player.h"
#include "audio/audio_device_service.h"

namespace {

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  SetPortAudioEnvironment();  // before any thread can read the environment
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  const bool convert = argc > 2 && std::string(argv[2]) == "convert";
  if (!std::getenv("PULSE_SERVER")) {
    std::ifstream in(std::string(RECORDER_SOURCE_DIR) + "/build/test-audio/pulse-server");
    std::string address;
    if (std::getline(in, address) && !address.empty()) setenv("PULSE_SERVER", address.c_str(), 1);
  }
  if (!std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "playback: no test audio server (scripts/test-audio-server start)\n");
    return 1;
  }

  // The server's speakers run at 44100 Hz stereo: a mono 22050 Hz file is converted.
  const int rate = convert ? 22050 : 44100;
  const int channels = convert ? 1 : 2;
  const auto path = std::filesystem::temp_directory_path() / ("bench-playback-" + std::to_string(getpid()) + ".pcm");
  const int64_t frames = static_cast<int64_t>(seconds * rate);
  {
    std::ofstream out(path, std::ios::binary);
    for (int64_t i = 0; i < frames; ++i) {
      const int16_t v = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 440 * i / rate));
      for (int c = 0; c < channels; ++c) out.write(reinterpret_cast<const char*>(&v), 2);
    }
  }

  CqAudioPlayer player;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  const std::string narrowPath = path.string();
  const std::wstring widePath(narrowPath.begin(), narrowPath.end());
  const int opened = player.Play(widePath, SMPL_FMT_S16, rate, channels, L"spk", L"Speakers");
  if (opened != 0) {
    std::fprintf(stderr, "playback: the speakers did not open (%d)\n", opened);
    std::filesystem::remove(path);
    return 1;
  }
  const auto limit = start + std::chrono::duration<double>(seconds * 2 + 5);
  while (player.Has(CqAudioPlayer::PLAYER_PLAYING) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool ended = !player.Has(CqAudioPlayer::PLAYER_PLAYING);
  const int64_t played = player.Position();
  player.Stop();
  getrusage(RUSAGE_SELF, &after);
  std::filesystem::remove(path);

  const double cpu = CpuSeconds(after) - CpuSeconds(before);
  std::printf("playback format %s\n", convert ? "convert" : "same");
  std::printf("playback ended %d\n", ended ? 1 : 0);
  std::printf("playback cpu_percent_of_played %.2f\n", 100.0 * cpu / wall);
  std::printf("playback callback_worst_ms %.3f\n", player.CallbackWorstNs() / 1e6);
  std::printf("playback block_ms %.3f\n", 100.0);
  std::printf("playback underruns %lld\n", static_cast<long long>(player.Underruns()));
  std::printf("playback frames_played %lld of %lld\n", static_cast<long long>(played),
              static_cast<long long>(frames));
  std::printf("playback wall_seconds %.3f\n", wall);
  std::printf("playback wall_error_percent %.3f\n", 100.0 * (wall - seconds) / seconds);
  return ended && played == frames ? 0 : 1;
}
