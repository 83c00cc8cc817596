// The sources' blocks on their way into a recording: each source brought to
// the steady clock's pace, cut to the recording's open time and written into
// its effect chain; and the end, where every source gives what it captured
// up to it.
#include <algorithm>
#include <cmath>

#include "audio/output_recorder.h"
#include "audio/recorder_log.h"
#include "audio/stream_clock.h"
#include "foundation/steady_clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

namespace {

// A turn of the wait for the sources at the end: their periods wake it before.
constexpr std::chrono::milliseconds kEndTurn{10};

}  // namespace

int COutputRecorder::StartDraining(Run& run, int frameSize, AVCodecContext* context) {
  run.draining = true;
  const int code = AwaitSourcesEnd(run, frameSize, context);
  if (code != 0) return code;
  // What the effects and converters hold comes out too.
  run.chain.EndInput();
  return 0;
}

int COutputRecorder::AwaitSourcesEnd(Run& run, int frameSize, AVCodecContext* context) {
  const int64_t endNs = m_gate.EndNs();
  const int64_t deadlineNs = endNs + LongestPeriodNs(run) + std::chrono::nanoseconds(kEndSlack).count();
  for (;;) {
    const int code = HandleQueued(run, frameSize, context);
    if (code != 0) return code;
    if (endNs == 0 || SourcesReached(run, endNs)) break;
    const int64_t nowNs = SteadyNowNs();
    if (nowNs >= deadlineNs) {
      LogShortSources(run, endNs);
      break;
    }
    m_cmdSignal.WaitFor(std::min<std::chrono::nanoseconds>(kEndTurn, std::chrono::nanoseconds(deadlineNs - nowNs)));
  }
  if (endNs == 0) return 0;
  // What a source lacks up to the end is silence, after what its resampler
  // still holds.
  for (const int key : {SOURCE_MIC, SOURCE_SYSTEM}) {
    SourceFeed& source = run.sources[static_cast<size_t>(key)];
    if (!source.recorded) continue;
    source.pacer.FillTo(endNs, [&](const int16_t* s, int n, int64_t ns) { TakePaced(run, key, s, n, ns); });
  }
  for (const int key : {SOURCE_MIC, SOURCE_SYSTEM}) {
    const SourceFeed& source = run.sources[static_cast<size_t>(key)];
    if (!source.recorded) continue;
    RecorderLog(std::wstring(key == SOURCE_MIC ? L"microphone: " : L"system sound: ") +
                std::to_wstring(source.keptFrames) + L" frames kept, " + std::to_wstring(source.pacer.FilledFrames()) +
                L" filled in gaps, " + std::to_wstring(source.pacer.SkippedFrames()) + L" left out of overlaps, " +
                std::to_wstring(std::llround(source.pacer.LagNs() / 1e6)) + L" ms after their moments");
  }
  return 0;
}

int64_t COutputRecorder::LongestPeriodNs(const Run& run) {
  // A source hands on its frames up to the end with the period they end in:
  // the one its device opened with, or the longer one it delivers in.
  int64_t periodNs = 0;
  std::lock_guard<std::mutex> lock(m_recorderMutex);
  for (const auto& [key, recorder] : m_recorders) {
    if (!run.sources[static_cast<size_t>(key == SOURCE_SYSTEM ? SOURCE_SYSTEM : SOURCE_MIC)].recorded) continue;
    periodNs = std::max({periodNs, m_loss[static_cast<size_t>(key)].periodNs, recorder.DeliveryNs()});
  }
  return periodNs;
}

void COutputRecorder::LogShortSources(const Run& run, int64_t endNs) {
  for (const int key : {SOURCE_MIC, SOURCE_SYSTEM}) {
    const SourceFeed& source = run.sources[static_cast<size_t>(key)];
    const int64_t shortNs = endNs - source.pacer.NextNs();
    if (!source.recorded || shortNs <= 0) continue;
    RecorderLog(std::wstring(key == SOURCE_MIC ? L"microphone" : L"system sound") +
                L" did not hand on its end within its period: " + std::to_wstring(shortNs / 1000000) + L" ms short");
  }
}

bool COutputRecorder::SourcesAtLimit(const Run& run) {
  return run.lengthLimit.count() > 0 && SourcesReached(run, m_gate.EndNs());
}

bool COutputRecorder::SourcesReached(const Run& run, int64_t endNs) {
  for (const SourceFeed& source : run.sources) {
    if (!source.recorded) continue;
    const bool capped = source.capFrames > 0 && source.keptFrames >= source.capFrames;
    if (!capped && (endNs == 0 || source.pacer.NextNs() < endNs)) return false;
  }
  return true;
}

int COutputRecorder::HandleQueued(Run& run, int frameSize, AVCodecContext* context) {
  // After a failure the rest is taken and dropped: the recording ends.
  int code = 0;
  const int64_t nowNs = SteadyNowNs();
  m_commands.PopAll([&](std::shared_ptr<ICmd>& command) {
    if (code == 0 && command && command->GetType() == CMD_PROCESS_SET_VOLUME)
      code = SetSourceVolume(run, static_cast<CCmdProcessSetVolume&>(*command));
    command.reset();  // other kinds are ignored
  });
  // A block is taken once the moments its frames are given at have passed
  // (a source that lags its moments or is being brought back to them gives
  // them a little off): only then is it known whether a pause or the end
  // came before them.
  for (const int key : {SOURCE_MIC, SOURCE_SYSTEM}) {
    const CSourcePacer& pacer = run.sources[static_cast<size_t>(key)].pacer;
    auto due = [&](const CCaptureBlock& block) {
      return block.sampleRate < 1 || pacer.GivenUntil(block.frames, block.sampleRate, block.endNs) <= nowNs;
    };
    m_blocks[static_cast<size_t>(key)].PopWhile(due, [&](CCaptureBlock& block) {
      if (code == 0) code = FeedBlock(run, block, context, frameSize, nowNs);
    });
  }
  return code;
}

int COutputRecorder::SetSourceVolume(Run& run, const CCmdProcessSetVolume& command) {
  const bool system = command.sourceKey == SOURCE_SYSTEM;
  CEffectArgList& list = system ? run.args.speakerEffects : run.args.micEffects;
  for (CEffectArg& entry : list) {
    if (entry.effectType != AE_EFFECT_VOLUME) continue;
    if (entry.args) entry.args->SetFloat(QAE::kArgVolumeRatio, command.ratio);
    break;
  }
  // The running chain takes the volume in place: a slider drag sends one
  // command per step, and a rebuild for each would reset noise suppression
  // and pitch and lose what they hold. The settings keep it for later rebuilds.
  run.chain.SetVolume(system ? CHAIN_SYSTEM : CHAIN_MIC, command.ratio);
  return 0;
}

int COutputRecorder::FollowFormats(Run& run, const CCaptureBlock& block, AVCodecContext* context, int frameSize) {
  CCaptureBlock& format = block.sourceKey == SOURCE_SYSTEM ? run.systemFormat : run.micFormat;
  const ChainFormat encoderFormat{QAE::__FffmtToAefmt(context->sample_fmt), context->ch_layout.nb_channels,
                                  context->sample_rate};
  const bool formatChanged = (block.sampleRate != 0 && block.sampleRate != format.sampleRate) ||
                             (block.channels != 0 && block.channels != format.channels);
  if (!formatChanged && run.out == encoderFormat) return 0;
  if (block.channels != 0) format.channels = block.channels;
  if (block.sampleRate != 0) format.sampleRate = block.sampleRate;
  run.out = encoderFormat;
  return run.chain.Rebuild(frameSize, run.out, &run.args, run.systemFormat, run.micFormat) != 0 ? ERR_REC_CHAIN_RESET
                                                                                                : 0;
}

int COutputRecorder::FeedBlock(Run& run, const CCaptureBlock& block, AVCodecContext* context, int frameSize,
                               int64_t nowNs) {
  const int code = FollowFormats(run, block, context, frameSize);
  if (code != 0) return code;
  if (block.channels < 1 || block.sampleRate < 1) return 0;
  const int frames = static_cast<int>(
      std::min<int64_t>(block.frames, static_cast<int64_t>(block.samples.size()) / block.channels));
  const int key = block.sourceKey == SOURCE_SYSTEM ? SOURCE_SYSTEM : SOURCE_MIC;
  SourceFeed& source = run.sources[static_cast<size_t>(key)];
  source.lastBlockNs = nowNs;
  // Made for the format the device opened with; a device opened anew may
  // give another, and the source goes on from where it was.
  if (!source.pacer.IsSetUp(block.channels, block.sampleRate) || frames > source.pacer.MaxFrames()) {
    if (source.pacer.Setup(block.channels, block.sampleRate, std::max(frames, kPacerBlockFrames)) != 0)
      return ERR_REC_CHAIN_RESET;
  }
  auto take = [&](const int16_t* samples, int n, int64_t ns) { TakePaced(run, key, samples, n, ns); };
  return source.pacer.Feed(block.samples.data(), frames, block.captureNs, block.endNs, take) == 0
             ? 0
             : ERR_REC_CHAIN_RESET;
}

void COutputRecorder::TakePaced(Run& run, int key, const int16_t* samples, int frames, int64_t startNs) {
  SourceFeed& source = run.sources[static_cast<size_t>(key)];
  const int rate = source.pacer.Rate();
  const size_t channels = static_cast<size_t>(source.pacer.Channels());
  if (run.lengthLimit.count() > 0 && source.capFrames == 0)
    source.capFrames = std::max<int64_t>(av_rescale(run.lengthLimit.count(), rate, 1000), 1);
  const int chainKey = key == SOURCE_SYSTEM ? CHAIN_SYSTEM : CHAIN_MIC;
  m_gate.ForEachOpenRun(startNs, frames, rate, [&](int first, int count) {
    if (source.capFrames > 0) count = static_cast<int>(std::min<int64_t>(count, source.capFrames - source.keptFrames));
    if (count <= 0) return;
    run.chain.Write(chainKey, samples + static_cast<size_t>(first) * channels, count);
    source.keptFrames += count;
    m_seam.AddCaptured(count);
  });
}
