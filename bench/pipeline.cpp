// Pushes N minutes of generated PCM for both sources through the effect
// chains, the mixer and the encoder, the way the output thread does, without
// devices; then encodes with the ffmpeg command line (same encoder, rate,
// channels and quality) the very PCM the mixer handed to our encoder, in the
// same run. One line per measurement: audio seconds per CPU second of each,
// and the cost ratio.
//   bench/pipeline [MINUTES=2] [--quality Q] [FORMAT...]
// Default formats: mp3 aac ogg flac wav; Q is kb/s (the level for ogg, the
// compression for flac), else each format's default.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/arg_output.h"
#include "audio/effect_chain.h"
#include "audio/ff_file_encode.h"
#include "audio/format_catalog.h"
#include "foundation/text_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

extern char** environ;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBlockFrames = kRate / 100;  // what a capture recorder hands on

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One source's block `index`: a stereo tone, continuous across blocks.
void MakeBlock(std::vector<int16_t>& samples, int64_t index, double frequency) {
  samples.resize(static_cast<size_t>(kBlockFrames) * kChannels);
  for (int i = 0; i < kBlockFrames; ++i) {
    const double t = static_cast<double>(index * kBlockFrames + i) / kRate;
    const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * t));
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
}

double QualityOf(const CFileTypeInfo& type) {
  if (type.audioOutputs.empty()) return 128;
  const CAudioFormatEntry& e = type.audioOutputs.front();
  if (e.defaultIndex < 0 || e.defaultIndex >= static_cast<int>(e.options.size())) return 128;
  return e.options[e.defaultIndex].value;
}

// Our pipeline: the CPU seconds it took, or a negative value on failure.
double RunPipeline(const CArgOutput& args, const std::string& path, int64_t blocks) {
  CEffectChain chain;
  if (chain.CreateLinker() != 0) return -1;
  CCaptureBlock format;
  format.channels = kChannels;
  format.sampleRate = kRate;
  if (chain.AddSourceChain(CHAIN_SYSTEM, &args.speakerEffects, format) != 0 ||
      chain.AddSourceChain(CHAIN_MIC, &args.micEffects, format) != 0)
    return -1;
  ChainFormat out{AE_SMPL_FMT_S16, args.channels, args.sampleRate};
  if (chain.SetupOutput(out, &args.outputEffects, format, format) != 0) return -1;

  CqFFFileEncode encoder;
  SetEncoderArgs(encoder, args);
  // The blocks are made before the clock runs, as a device would deliver them.
  std::vector<std::vector<int16_t>> system(100), mic(100);
  for (int i = 0; i < 100; ++i) {
    MakeBlock(system[i], i, 440);
    MakeBlock(mic[i], i, 1000);
  }
  int64_t next = 0;
  int64_t pts = 0;
  bool rebuilt = false;
  const double start = ProcessCpuSeconds();
  const int result = encoder.Encode(Utf8ToUnicodeStr(path), [&](AVStream*, AVCodecContext* ctx, AVFrame* frame) {
    if (!rebuilt) {
      out = ChainFormat{QAE::__FffmtToAefmt(ctx->sample_fmt), ctx->ch_layout.nb_channels, ctx->sample_rate};
      if (chain.Rebuild(ctx->frame_size, out, &args, format, format) != 0) return ENCODE_FILL_ABORT;
      rebuilt = true;
    }
    while (chain.Available() < ctx->frame_size) {
      if (next >= blocks) return ENCODE_FILL_FINISH;
      chain.Write(CHAIN_SYSTEM, system[next % 100].data(), kBlockFrames);
      chain.Write(CHAIN_MIC, mic[next % 100].data(), kBlockFrames);
      ++next;
    }
    const int got = chain.Pull(frame, ctx->frame_size);
    frame->nb_samples = got;
    frame->pts = pts;
    pts += got;
    return ENCODE_FILL_FRAME;
  });
  const double used = ProcessCpuSeconds() - start;
  return result == 0 ? used : -1;
}

// What the mixer makes of the two sources, as 16-bit interleaved PCM: the
// samples our encoder gets (before their conversion to its own sample
// format, which ffmpeg does for its encoder as well). False on failure.
bool WriteMixedPcm(const CArgOutput& args, const std::string& path, int64_t blocks) {
  CEffectChain chain;
  if (chain.CreateLinker() != 0) return false;
  CCaptureBlock format;
  format.channels = kChannels;
  format.sampleRate = kRate;
  const ChainFormat out{AE_SMPL_FMT_S16, args.channels, args.sampleRate};
  if (chain.AddSourceChain(CHAIN_SYSTEM, &args.speakerEffects, format) != 0 ||
      chain.AddSourceChain(CHAIN_MIC, &args.micEffects, format) != 0 ||
      chain.SetupOutput(out, &args.outputEffects, format, format) != 0)
    return false;
  AVFrame* frame = av_frame_alloc();
  if (!frame) return false;
  constexpr int kFrameSamples = 1024;
  frame->format = AV_SAMPLE_FMT_S16;
  frame->nb_samples = kFrameSamples;
  frame->sample_rate = args.sampleRate;
  av_channel_layout_default(&frame->ch_layout, args.channels);
  bool ok = av_frame_get_buffer(frame, 0) >= 0;
  std::ofstream file(path, std::ios::binary);
  std::vector<int16_t> system, mic;
  auto drain = [&](auto pull) {
    for (int got; ok && (got = pull()) > 0;)
      file.write(reinterpret_cast<const char*>(frame->data[0]),
                 static_cast<std::streamsize>(got) * args.channels * 2);
  };
  for (int64_t next = 0; ok && next < blocks; ++next) {
    MakeBlock(system, next % 100, 440);
    MakeBlock(mic, next % 100, 1000);
    chain.Write(CHAIN_SYSTEM, system.data(), kBlockFrames);
    chain.Write(CHAIN_MIC, mic.data(), kBlockFrames);
    drain([&] { return chain.Available() >= kFrameSamples ? chain.Pull(frame, kFrameSamples) : 0; });
  }
  chain.EndInput();
  drain([&] { return chain.PullRest(frame, kFrameSamples); });
  av_frame_free(&frame);
  return ok && file.good();
}

// The ffmpeg command line on the same PCM: its CPU seconds, or negative.
double RunFfmpeg(const std::string& input, const std::string& output, const char* encoder,
                 const CFileTypeInfo& type, double quality) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                   "-f", "s16le", "-ar", std::to_string(kRate), "-ac",
                                   std::to_string(kChannels), "-i", input, "-c:a", encoder,
                                   "-ar", std::to_string(kRate), "-ac", std::to_string(kChannels)};
  if (type.id == FILE_TYPE_OGG) {
    args.insert(args.end(), {"-q:a", std::to_string(static_cast<int>(quality))});
  } else if (type.id == FILE_TYPE_FLAC) {
    args.insert(args.end(), {"-compression_level", std::to_string(static_cast<int>(quality))});
  } else if (quality > 0) {
    args.insert(args.end(), {"-b:a", std::to_string(static_cast<int>(quality * 1000))});
  }
  args.push_back(output);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double before = ChildrenCpuSeconds();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ChildrenCpuSeconds() - before;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 2.0;
  std::vector<std::string> formats;
  double quality = 0;  // the format's default
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--quality" && i + 1 < argc) {
      quality = std::atof(argv[++i]);
      continue;
    }
    formats.push_back(argv[i]);
  }
  if (formats.empty()) formats = {"mp3", "aac", "ogg", "flac", "wav"};
  const int64_t blocks = static_cast<int64_t>(minutes * 60 * 100);
  const double audioSeconds = static_cast<double>(blocks) * kBlockFrames / kRate;

  const auto dir = std::filesystem::temp_directory_path() / ("bench-pipeline-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  int failures = 0;
  for (const std::string& name : formats) {
    const CFileTypeInfo type = GetFileTypeByExt(Utf8ToUnicodeStr(name));
    const char* encoder = GetEncoderNameByType(type.id);
    if (!type.canOutput || !encoder) {
      std::printf("pipeline %s unknown_format\n", name.c_str());
      ++failures;
      continue;
    }
    CArgOutput args;
    args.formatId = type.id;
    args.sampleRate = kRate;
    args.channels = kChannels;
    args.quality = quality > 0 ? quality : QualityOf(type);
    const std::string raw = (dir / "mixed.raw").string();
    if (!WriteMixedPcm(args, raw, blocks)) {
      std::printf("pipeline %s mixing_failed\n", name.c_str());
      ++failures;
      continue;
    }
    const double ours = RunPipeline(args, (dir / ("ours." + name)).string(), blocks);
    const double theirs =
        RunFfmpeg(raw, (dir / ("ffmpeg." + name)).string(), encoder, type, args.quality);
    // What the command line costs before it encodes anything (loading its
    // libraries, opening the encoder), measured on an empty input.
    const std::string empty = (dir / "empty.raw").string();
    std::ofstream(empty, std::ios::binary).flush();
    const double start = RunFfmpeg(empty, (dir / ("empty." + name)).string(), encoder, type, args.quality);
    if (ours <= 0 || theirs <= 0) {
      std::printf("pipeline %s failed ours %.3f ffmpeg %.3f\n", name.c_str(), ours, theirs);
      ++failures;
      continue;
    }
    std::printf("pipeline %s audio_seconds_per_cpu_second %.1f\n", name.c_str(), audioSeconds / ours);
    std::printf("ffmpeg %s audio_seconds_per_cpu_second %.1f\n", name.c_str(), audioSeconds / theirs);
    std::printf("ratio %s quality %g pipeline_cost_over_ffmpeg %.2f\n", name.c_str(), args.quality, ours / theirs);
    if (start > 0 && theirs > start)
      std::printf("ratio %s quality %g pipeline_cost_over_ffmpeg_without_its_start %.2f\n", name.c_str(),
                  args.quality, ours / (theirs - start));
    std::fflush(stdout);
  }
  std::filesystem::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
