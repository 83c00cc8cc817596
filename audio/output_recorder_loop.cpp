// The output thread of a recording: its effect chains, its files one after
// the other, and what each file and the recording are reported with.
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "audio/ff_file_encode.h"
#include "audio/output_recorder.h"
#include "audio/recorder_log.h"
#include "foundation/app_paths.h"
#include "foundation/file_util.h"
#include "foundation/steady_clock.h"
#include "foundation/text_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace {

// How long the output thread waits for blocks before it lets the encoder
// hand its output to the file (a pause, a silent source).
constexpr std::chrono::milliseconds kIdleWait = CqFFFileEncode::kFlushInterval;

// Write errors that mean the volume can take no more.
bool IsDiskFullError(int code) {
  if (code >= 0) return false;
  const int error = AVUNERROR(code);
  return error == ENOSPC || error == EDQUOT || error == EIO;
}

}  // namespace

void COutputRecorder::OutputThread(CArgOutput args) {
  pthread_setname_np(pthread_self(), "recorder");  // as profilers and top show it
  Run run;
  run.args = std::move(args);
  run.diskFolder = GetDirOfPath(run.args.outputDir);
  run.lengthLimit = m_lengthLimit;
  run.sources[SOURCE_MIC].recorded = m_micStarted;
  run.sources[SOURCE_SYSTEM].recorded = m_systemStarted;
  for (SourceFeed& source : run.sources) source.lastBlockNs = SteadyNowNs();
  int code = 0;
  std::wstring exceptionText;
  bool thrown = false;
  COutputWhy why;
  try {
    CqFFFileEncode encoder;
    SetEncoderArgs(encoder, run.args);
    run.encoder = &encoder;
    code = SetupChains(run);
    if (code != 0) RecorderLog(L"effect chains not set up: " + std::to_wstring(code));
    try {
      if (code == 0) code = RunFiles(run, why);
    } catch (const std::exception& e) {
      thrown = true;
      exceptionText = ExceptionTextW(e);
    }
    run.chain.Reset();
  } catch (const std::exception& e) {
    thrown = true;
    exceptionText = ExceptionTextW(e);
  } catch (...) {
    thrown = true;
  }
  if (thrown) RecorderLog(L"recording ended by an exception: " + exceptionText);
  StopRecorders();
  // A recording that lost sound says so, also when it ended well otherwise.
  if (ExplainLoss(run, why) && !thrown && code == 0) code = ERR_REC_SOUND_LOST;
  const bool failed = thrown || code != 0;
  ReportOutputStatus(run.args, IOutputCall::OUTPUT_EVENT_FINISHED,
                     failed ? IOutputCall::OUTPUT_RESULT_FAIL : IOutputCall::OUTPUT_RESULT_OK,
                     thrown ? exceptionText : RecordErrorText(code), code, why);
}

int COutputRecorder::SetupChains(Run& run) {
  // The chains are made for the formats the devices opened with.
  int setup = run.chain.CreateLinker() == 0 ? 0 : ERR_REC_CHAIN_INIT;
  {
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    struct Source {
      int key, chain;
      CCaptureBlock* format;
      const CEffectArgList* effects;
    };
    for (const Source& s : {Source{SOURCE_SYSTEM, CHAIN_SYSTEM, &run.systemFormat, &run.args.speakerEffects},
                            Source{SOURCE_MIC, CHAIN_MIC, &run.micFormat, &run.args.micEffects}}) {
      const auto it = m_recorders.find(s.key);
      if (setup != 0 || it == m_recorders.end()) continue;
      s.format->channels = it->second.GetChannels();
      s.format->sampleRate = it->second.GetSampleRate();
      if (run.chain.AddSourceChain(s.chain, s.effects, *s.format) == -1) setup = ERR_REC_CHAIN_INIT;
      // Made now, so that the source's first block costs no set-up.
      const int frames = std::max(it->second.GetDevice().GetOpenedInfo().framesPerBuffer, kPacerBlockFrames);
      if (setup == 0 && s.format->channels > 0 && s.format->sampleRate > 0 &&
          run.sources[static_cast<size_t>(s.key)].pacer.Setup(s.format->channels, s.format->sampleRate, frames) != 0)
        setup = ERR_REC_CHAIN_INIT;
    }
  }
  // Up to the recording's start a source's frames only lead in to it.
  const int64_t startNs = m_gate.StartNs();
  for (SourceFeed& source : run.sources) source.pacer.FollowAtOnceUntil(startNs);
  run.out = ChainFormat{AE_SMPL_FMT_S16, run.args.channels, run.args.sampleRate};
  if (setup == 0 && run.chain.SetupOutput(run.out, &run.args.outputEffects, run.systemFormat, run.micFormat) != 0)
    setup = ERR_REC_CHAIN_START;
  return setup;
}

bool COutputRecorder::ExplainLoss(Run& run, COutputWhy& why) {
  bool lost = false;
  for (const int key : {SOURCE_MIC, SOURCE_SYSTEM}) {
    const SourceLoss& loss = m_loss[static_cast<size_t>(key)];
    if (!run.sources[static_cast<size_t>(key)].recorded || loss.blocks <= 0) continue;
    const int64_t ms = loss.blocks * loss.blockNs / 1000000;
    RecorderLog(std::wstring(key == SOURCE_MIC ? L"microphone" : L"system sound") + L": " +
                std::to_wstring(loss.blocks) + L" block(s) lost to a full queue, " + std::to_wstring(ms) + L" ms");
    why.details.push_back({key == SOURCE_MIC ? kLineMicLost : kLineSystemLost, {ResultSecondsText(ms)}});
    lost = true;
  }
  // What there is of it: the recording went on over the loss.
  if (lost && why.keptPath.empty() && !run.lastKept.empty())
    why.details.push_back({kLineKept, {run.lastKept, ResultDurationText(run.lastKeptMs)}});
  return lost;
}

int COutputRecorder::RunFiles(Run& run, COutputWhy& why) {
  int errorCode = 0;
  const EncodeFillFn fill = [this, &run](AVStream* stream, AVCodecContext* context, AVFrame* frame) {
    return EncodeFill(run, stream, context, frame);
  };
  run.encoder->SetWriteFn(m_seam.WriteFn());
  for (;;) {
    samplesInFile.store(0);
    run.fillCode = 0;
    run.split = false;
    run.end = false;
    run.draining = false;
    run.nothing = false;
    run.cause.clear();
    if (m_fileStart) m_fileStart(run.args.outputDir + run.args.fileName);
    const int r = run.encoder->Encode(run.args.outputDir + run.args.fileName, fill);
    const int fileCode = EndFile(run, r, why);
    if (fileCode != 0) errorCode = fileCode;
    if (!run.split) break;
  }
  return errorCode;
}

int COutputRecorder::EndFile(Run& run, int r, COutputWhy& why) {
  int fileCode = run.fillCode < 0 ? run.fillCode : r;
  if (r < 0 && run.fillCode >= 0) {
    run.cause = run.encoder->GetCause();
    fileCode = RecordCodeOfFileError(r);
  }
  if (run.nothing) {
    // Stopped before a sample reached the file: there is no file to keep.
    fileCode = 0;
    run.end = false;
  } else if (IsDiskFullError(r)) {
    // The volume took no more: the file keeps what reached it.
    run.split = false;
    run.end = run.encoder->FileKept();
  } else if (r == AVERROR(ENOENT) && m_folderError != 0) {
    fileCode = RecordCodeOfFileError(AVERROR(m_folderError));
    run.cause = m_folderCause;
  }
  const int64_t fileMs = run.encoder->KeptMs();
  COutputWhy fileWhy;
  if (!run.end && fileCode != 0) fileWhy = ExplainEnd(run, fileCode, r);
  ReportOutputStatus(run.args, run.end ? IOutputCall::OUTPUT_EVENT_FILE_DONE : IOutputCall::OUTPUT_EVENT_NONE,
                     IOutputCall::OUTPUT_RESULT_OK, L"", run.end ? 0 : fileCode, fileWhy);
  if (run.end) {
    run.lastKept = run.args.outputDir + run.args.fileName;
    run.lastKeptMs = fileMs;
    run.samplesBefore += samplesInFile.load();
    samplesInFile.store(0);
    run.args.fileIndex += 1;
    if (run.split) NameNextFile(run);
  }
  if (fileCode != 0) {
    RecorderLog(L"file ended with " + std::to_wstring(fileCode) + L": " + run.args.fileName +
                (run.cause.empty() ? L"" : L": " + run.cause));
    why = ExplainEnd(run, fileCode, r);
  }
  return fileCode;
}

COutputWhy COutputRecorder::ExplainEnd(Run& run, int code, int encoderResult) {
  COutputWhy why;
  const std::wstring file = run.args.outputDir + run.args.fileName;
  switch (code) {
    case ERR_REC_NO_FOLDER:
    case ERR_REC_NO_PERMISSION:
    case ERR_REC_READ_ONLY:
      // The code's text is the cause; the folder when it could not be made,
      // else the file.
      if (m_folderError != 0)
        why.details.push_back({kLineFolder, {run.args.outputDir}});
      else
        why.details.push_back({kLineFile, {file}});
      break;
    case ERR_REC_DISK_FULL: {
      // ENOSPC says no more than the text; a quota or an I/O error does.
      if (encoderResult < 0 && AVUNERROR(encoderResult) != ENOSPC) why.cause = run.cause;
      if (!run.lastKept.empty()) {
        why.keptPath = run.lastKept;
        why.details.push_back({kLineKept, {run.lastKept, ResultDurationText(run.lastKeptMs)}});
        break;
      }
      // Nothing could be recorded: what there is against what it takes. A
      // file whose writes failed before a packet fitted is told as lost.
      if (IsDiskFullError(encoderResult)) why.details.push_back({kLineNothingKept, {}});
      const std::optional<uint64_t> room = run.freeBytes ? run.freeBytes : m_seam.FreeSpace(run.diskFolder);
      why.details.push_back({kLineFolder, {run.args.outputDir}});
      if (room) why.details.push_back({kLineRoom, {ResultSizeText(*room), ResultSizeText(kMinFreeBytes)}});
      break;
    }
    default:
      why.cause = run.cause;
      break;
  }
  return why;
}

void COutputRecorder::NameNextFile(Run& run) {
  // Files can follow each other within the clock's step: a name is never
  // taken twice, nor that of a file that is there.
  run.args.MakeFileName();
  run.args.AvoidTakenFileName();
}

bool COutputRecorder::DiskFull(Run& run) {
  const std::optional<uint64_t> freeBytes = m_seam.FreeSpace(run.diskFolder);
  run.freeBytes = freeBytes;
  // Only a known amount stops the recording; an unknown one is no full disk.
  return freeBytes && *freeBytes <= kMinFreeBytes;
}

int COutputRecorder::CheckRound(Run& run, AVCodecContext* context) {
  if (DiskFull(run)) {
    // What the sources captured up to now still goes in; the reserve takes it.
    const int64_t nowNs = SteadyNowNs();
    m_gate.Close(nowNs);
    m_queueUntilNs.store(nowNs + kPastTheEndNs, std::memory_order_relaxed);
    run.split = false;
    run.end = true;
    return ERR_REC_DISK_FULL;
  }
  const bool atLimit = run.limitSamples > 0 && run.samplesBefore + samplesInFile.load() >= run.limitSamples;
  if ((state.load() & REC_STATE_STOP) || atLimit || SourcesAtLimit(run)) {
    run.split = false;
    run.end = true;
    return 1;
  }
  // A file holds the frames it needs to play, however short the split
  // length (a file of fewer is not recognised for what it is).
  if (run.args.splitOn && context->sample_rate > 0) {
    const int64_t splitSamples = av_rescale_rnd(run.args.splitMs, context->sample_rate, 1000, AV_ROUND_UP);
    if (samplesInFile.load() >= std::max(LeastSamples(run, context), splitSamples)) {
      run.split = true;
      run.end = true;
      return 1;
    }
  }
  return 0;
}

int COutputRecorder::EncodeFill(Run& run, AVStream*, AVCodecContext* context, AVFrame* frame) {
  const int frameSize = context->frame_size;
  if (run.draining) return PullRest(run, context, frame);
  for (;;) {
    run.fillCode = CheckRound(run, context);
    if (run.fillCode == ERR_REC_DISK_FULL && samplesInFile.load() == 0) {
      // No room for even the start of a file: none is made.
      run.end = false;
      return ENCODE_FILL_ABORT;
    }
    if (run.fillCode != 0) {
      // A split carries what is not encoded yet over into the next file; the
      // end of the recording puts it into this one.
      if (!run.end || run.split) return ENCODE_FILL_FINISH;
      const int code = StartDraining(run, frameSize, context);
      if (code != 0) {
        run.fillCode = code;
        return ENCODE_FILL_FINISH;
      }
      return PullRest(run, context, frame);
    }

    const int wanted = NextFrameSamples(run, context);
    bool recheck = false;
    while (!recheck && run.chain.Available() < std::max(wanted, 1)) {
      if (!m_cmdSignal.WaitFor(kIdleWait)) return ENCODE_FILL_IDLE;
      // Blocks captured before a stop still belong to the recording.
      const int code = HandleQueued(run, frameSize, context);
      if (code != 0) {
        run.fillCode = code;
        return ENCODE_FILL_FINISH;
      }
      recheck = (state.load() & REC_STATE_STOP) || SourcesAtLimit(run) || run.chain.Available() >= wanted;
    }
    if (!recheck) return PullFrame(run, context, frame, wanted);
  }
}

int COutputRecorder::PullFrame(Run& run, AVCodecContext* context, AVFrame* frame, int wanted) {
  const int got = run.chain.Pull(frame, wanted);
  if (got < 1) {
    run.fillCode = ERR_REC_CHAIN_RESET;
    return ENCODE_FILL_FINISH;
  }
  CountFrame(run, context, frame, got);
  return ENCODE_FILL_FRAME;
}

void COutputRecorder::CountFrame(Run& run, AVCodecContext* context, AVFrame* frame, int samples) {
  frame->nb_samples = samples;
  frame->pts = samplesInFile.load();
  const int64_t inFile = samplesInFile.fetch_add(samples) + samples;
  if (context->sample_rate > 0) elapsedMs.store((run.samplesBefore + inFile) * 1000 / context->sample_rate);
}

int64_t COutputRecorder::LeastSamples(Run& run, AVCodecContext* context) {
  return std::max<int64_t>(int64_t{run.encoder->LeastFrames()} * std::max(context->frame_size, 1), 1);
}

int COutputRecorder::PullRest(Run& run, AVCodecContext* context, AVFrame* frame) {
  // Whole frames while there are any, then the last short one; never past
  // the length limit.
  const int most = NextFrameSamples(run, context);
  int got = most > 0 ? run.chain.PullRest(frame, most) : 0;
  if (got < 1) {
    // Not a sample for this file: a file of no audio would not play.
    if (samplesInFile.load() == 0) {
      run.nothing = true;
      return ENCODE_FILL_ABORT;
    }
    if (samplesInFile.load() >= LeastSamples(run, context)) return ENCODE_FILL_FINISH;
    got = 0;
  }
  if (got < context->frame_size && samplesInFile.load() + got < LeastSamples(run, context)) {
    // Too short to be recognised when opened: silence makes up the frames
    // (whole ones: only the last frame may be short).
    av_samples_set_silence(frame->extended_data, got, context->frame_size - got, context->ch_layout.nb_channels,
                           context->sample_fmt);
    got = context->frame_size;
  }
  CountFrame(run, context, frame, got);
  return ENCODE_FILL_FRAME;
}

int COutputRecorder::NextFrameSamples(Run& run, AVCodecContext* context) {
  const int frameSize = std::max(context->frame_size, 1);
  if (context->sample_rate <= 0) return frameSize;
  int64_t most = frameSize;
  if (run.lengthLimit.count() > 0) {
    if (run.limitSamples == 0)
      run.limitSamples = std::max<int64_t>(av_rescale(run.lengthLimit.count(), context->sample_rate, 1000), 1);
    most = std::min(most, run.limitSamples - run.samplesBefore - samplesInFile.load());
  }
  // A split at its sample, where the file is long enough to be one.
  if (run.args.splitOn) {
    const int64_t splitSamples = av_rescale_rnd(run.args.splitMs, context->sample_rate, 1000, AV_ROUND_UP);
    if (splitSamples >= LeastSamples(run, context) && samplesInFile.load() < splitSamples)
      most = std::min(most, splitSamples - samplesInFile.load());
  }
  return static_cast<int>(std::max<int64_t>(most, 0));
}
