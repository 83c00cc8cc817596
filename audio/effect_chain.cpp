/*
 * Builds and drives the effect graph of a recording. CreateLinker comes first, then AddSourceChain
 * for each source, then SetupOutput, which adds the mixer if both sources are registered and
 * starts the linker. From then on blocks go in through Write and frames come out through Pull;
 * EndInput followed by PullRest empties the graph at the end. Rebuild swaps the linker in
 * mid-recording: the set of registered keys outlives the old linker and tells which chains to make
 * again, and the FIFO carries over the samples that were ready.
 */
#include "audio/effect_chain.h"

#include <algorithm>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

void SetInput(IAEEffect* effect, int port, int channels, int rate) {
  effect->SetInFormat(AE_SMPL_FMT_S16, port);
  effect->SetInChannels(channels, port);
  effect->SetInSampleRate(rate, port);
}

void CopyArgs(IAEEffect* effect, const IAEArg* args) {
  IAEArg* own = effect->GetArg();
  if (own && args) own->CopyFrom(args);
}

int FrameChannels(const AVFrame* frame) { return frame->ch_layout.nb_channels; }

}  // namespace

CEffectChain::~CEffectChain() {
  ReleaseLinker();
  FreeFifo();
  QAE::__releaseSmplBuf(m_pullBuf);
}

int CEffectChain::CreateLinker() {
  ReleaseLinker();
  m_linker = QAE::__gnrLinker();
  return m_linker ? 0 : -1;
}

// The tails, volumes and effect lists point into the linker, so they are cleared together with it.
// The keys and the FIFO stay, because Rebuild needs both after the old linker is gone; Reset drops
// them.
void CEffectChain::ReleaseLinker() {
  if (m_linker) QAE::__releaseLinker(&m_linker);
  m_linker = nullptr;
  m_tails[0] = m_tails[1] = nullptr;
  m_volumes[0] = m_volumes[1] = nullptr;
  m_effects[0].clear();
  m_effects[1].clear();
  m_hasStarted = false;
}

void CEffectChain::FreeFifo() {
  m_fifo.reset();
}

void CEffectChain::Reset() {
  ReleaseLinker();
  FreeFifo();
  m_keys.clear();
}

int CEffectChain::AddSourceChain(int key, const CEffectArgList* list,
                                 const CCaptureBlock& format) {
  // Registered even if the call then fails for want of a linker.
  m_keys.insert(key);
  if (!m_linker) return -1;
  // The per-chain arrays have two slots, so only these two keys may index them; another key still
  // gets its effects appended to the linker.
  const bool known = key == CHAIN_SYSTEM || key == CHAIN_MIC;
  IAEEffect* tail = nullptr;
  bool firstVolume = true;
  if (list) {
    for (const CEffectArg& entry : *list) {
      // A volume change goes to the first volume entry, enabled or not.
      const bool volumeEntry = entry.effectType == AE_EFFECT_VOLUME && firstVolume;
      if (entry.effectType == AE_EFFECT_VOLUME) firstVolume = false;
      if (!entry.enabled) continue;
      IAEEffect* effect = QAE::__gnrEffect(entry.effectType);
      if (!effect) continue;  // a type the library does not know
      SetInput(effect, 0, format.channels, format.sampleRate);
      CopyArgs(effect, entry.args);
      tail = effect;
      m_linker->AppendEffect(key, effect);
      if (known) {
        // With a list of a disabled volume followed by an enabled one, the first entry uses up
        // firstVolume and is skipped, and the second is appended but not recorded here. SetVolume
        // then answers -1 for this chain.
        m_effects[key].push_back(effect);
        if (volumeEntry) m_volumes[key] = effect;
      }
    }
  }
  if (!tail) {
    // A source with every effect off still records: a volume of 1.0 gives
    // the chain a tail that the mixer can be linked to.
    if (IAEEffect* effect = QAE::__gnrEffect(AE_EFFECT_VOLUME)) {
      SetInput(effect, 0, format.channels, format.sampleRate);
      if (IAEArg* own = effect->GetArg()) own->SetFloat(QAE::kArgVolumeRatio, 1.0f);
      tail = effect;
      m_linker->AppendEffect(key, effect);
      // Not entered in m_volumes: this effect stands for no list entry, so SetVolume leaves it at
      // 1.0.
      if (known) m_effects[key].push_back(effect);
    }
  }
  if (known) m_tails[key] = tail;
  return 0;
}

int CEffectChain::SetVolume(int chainKey, float ratio) {
  if (chainKey != CHAIN_SYSTEM && chainKey != CHAIN_MIC) return -1;
  IAEEffect* volume = m_volumes[chainKey];
  IAEArg* args = volume ? volume->GetArg() : nullptr;
  if (!args) return -1;
  args->SetFloat(QAE::kArgVolumeRatio, ratio);
  return volume->ApplyLiveArgs();
}

const std::vector<IAEEffect*>& CEffectChain::Effects(int chainKey) const {
  // Static, so the reference returned for an unknown key stays valid.
  static const std::vector<IAEEffect*> kNone;
  return chainKey == CHAIN_SYSTEM || chainKey == CHAIN_MIC ? m_effects[chainKey] : kNone;
}

int CEffectChain::SetupMixer(const CEffectArgList* outputList, const ChainFormat& out,
                             const CCaptureBlock& system, const CCaptureBlock& mic) {
  if (!m_linker) return -1;
  if (!Has(CHAIN_SYSTEM) || !Has(CHAIN_MIC)) return 0;
  // Tails first: a mixer that is made cannot be given back.
  if (!m_tails[CHAIN_SYSTEM] || !m_tails[CHAIN_MIC]) return -1;
  IAEEffect* mixer = QAE::__gnrEffect(AE_EFFECT_MIXER);
  if (!mixer) return -1;
  // The mixer's input ports follow the chain keys: 0 takes the system sound, 1 the microphone,
  // each with its own channels and rate.
  SetInput(mixer, 0, system.channels, system.sampleRate);
  SetInput(mixer, 1, mic.channels, mic.sampleRate);
  if (IAEArg* args = mixer->GetArg()) {
    args->SetInt(QAE::kArgMixerOutRate, out.sampleRate);
    args->SetInt(QAE::kArgMixerOutChannels, out.channels);
    args->SetInt(QAE::kArgMixerOutFormat, out.fmt);
  }
  if (m_linker->LinkToMixer(CHAIN_SYSTEM, m_tails[CHAIN_SYSTEM], mixer) < 0) return -1;
  if (m_linker->LinkToMixer(CHAIN_MIC, m_tails[CHAIN_MIC], mixer) < 0) return -1;
  if (outputList) {
    for (const CEffectArg& entry : *outputList) {
      IAEEffect* effect = QAE::__gnrEffect(entry.effectType);
      if (!effect) continue;
      CopyArgs(effect, entry.args);
      m_linker->AppendEffect(CHAIN_SYSTEM, effect);
    }
  }
  return 0;
}

int CEffectChain::SetupOutput(const ChainFormat& out, const CEffectArgList* outputList,
                              const CCaptureBlock& system, const CCaptureBlock& mic) {
  if (!m_linker) return -1;
  if (Has(CHAIN_SYSTEM) && Has(CHAIN_MIC)) {
    if (SetupMixer(outputList, out, system, mic) == -1) return -1;
    m_linker->SetChainFormat(CHAIN_MIC, AE_SMPL_FMT_S16, mic.channels, mic.sampleRate, out.fmt,
                             out.channels, out.sampleRate);
    m_linker->SetChainFormat(CHAIN_SYSTEM, AE_SMPL_FMT_S16, system.channels, system.sampleRate,
                             out.fmt, out.channels, out.sampleRate);
  } else if (Has(CHAIN_SYSTEM)) {
    m_linker->SetChainFormat(CHAIN_SYSTEM, AE_SMPL_FMT_S16, system.channels, system.sampleRate,
                             out.fmt, out.channels, out.sampleRate);
  } else if (Has(CHAIN_MIC)) {
    m_linker->SetChainFormat(CHAIN_MIC, AE_SMPL_FMT_S16, mic.channels, mic.sampleRate, out.fmt,
                             out.channels, out.sampleRate);
  }
  const int result = m_linker->Start(1);
  if (result == 0) {
    // Kept for Drain, which runs when the caller may already want another format.
    m_started = out;
    m_hasStarted = true;
  }
  return result;
}

// Needs a linker; Rebuild checks that first. Samples are moved in slices of at most `wanted`: with
// 2500 ready and `wanted` 1024, full reads take 1024, 1024 and 452.
int CEffectChain::Drain(int wanted) {
  const int n = m_linker->Available();
  if (n < 1 || !m_hasStarted || wanted < 1) return 0;
  // What the old linker puts out is in the format it was started with.
  const ChainFormat format = m_started;
  uint8_t** buffer = QAE::__newSmplBuf(format.channels, wanted, format.fmt);
  if (!buffer) return -1;
  // A FIFO of the same format keeps its unread samples and the new ones go behind them, so two
  // rebuilds in a row still hand out the oldest first.
  if (m_fifo && !(m_fifoFormat == format)) FreeFifo();
  if (!m_fifo) {
    m_fifo.reset(av_audio_fifo_alloc(QAE::__aefmtToFFfmt(format.fmt), format.channels, n));
    m_fifoFormat = format;
  }
  int result = m_fifo ? 0 : -1;
  for (int taken = 0; m_fifo && taken < n;) {
    const int got = m_linker->Read(buffer, std::min(wanted, n - taken));
    if (got <= 0) break;
    // The FIFO grows as needed.
    if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(buffer), got) < got) {
      result = -1;
      break;
    }
    taken += got;
  }
  QAE::__releaseSmplBuf(buffer);
  return result;
}

int CEffectChain::Rebuild(int wanted, const ChainFormat& out, const CArgOutput* settings,
                          const CCaptureBlock& system, const CCaptureBlock& mic) {
  if (!m_linker || !settings) return -1;
  // Must come before ReleaseLinker, which discards the linker's samples and clears m_hasStarted,
  // without which Drain takes nothing.
  if (Drain(wanted) < 0) return -1;
  ReleaseLinker();
  m_linker = QAE::__gnrLinker();
  if (!m_linker) return -1;
  if (Has(CHAIN_SYSTEM) &&
      AddSourceChain(CHAIN_SYSTEM, &settings->speakerEffects, system) == -1)
    return -1;
  if (Has(CHAIN_MIC) && AddSourceChain(CHAIN_MIC, &settings->micEffects, mic) == -1) return -1;
  if (m_keys.empty()) return 0;
  return SetupOutput(out, &settings->outputEffects, system, mic);
}

uint8_t** CEffectChain::PullBuffer(int channels, int samples, int fmt) {
  // The rate is 0 here and in m_pullFormat, so the comparison rests on sample format and channels
  // alone. A buffer that is large enough is reused for smaller requests; after a failed allocation
  // the next call tries again.
  const ChainFormat format{fmt, channels, 0};
  if (m_pullBuf && m_pullFormat == format && m_pullSamples >= samples) return m_pullBuf;
  QAE::__releaseSmplBuf(m_pullBuf);
  m_pullBuf = QAE::__newSmplBuf(channels, samples, fmt);
  m_pullFormat = format;
  m_pullSamples = m_pullBuf ? samples : 0;
  return m_pullBuf;
}

int CEffectChain::Pull(AVFrame* frame, int wanted) {
  // Only the linker's samples count here, not the spilled ones, so a frame may wait although the
  // FIFO could fill part of it.
  if (!frame || wanted < 1 || Available() < wanted) return 0;
  return Fill(frame, wanted);
}

int CEffectChain::EndInput() {
  if (!m_linker || !m_hasStarted) return -1;
  return m_linker->Start(0);
}

int CEffectChain::PullRest(AVFrame* frame, int most) {
  if (!frame || most < 1) return 0;
  const int channels = FrameChannels(frame);
  const int fmt = QAE::__FffmtToAefmt(static_cast<AVSampleFormat>(frame->format));
  // The same format test as in Fill, so that only samples Fill will really read are counted. With
  // `most` 1024, 300 spilled and 500 ready, the frame gets 800.
  const int spilled = m_fifo && m_fifoFormat.fmt == fmt && m_fifoFormat.channels == channels
                          ? av_audio_fifo_size(m_fifo.get())
                          : 0;
  const int wanted = std::min(most, spilled + Available());
  return wanted < 1 ? 0 : Fill(frame, wanted);
}

// The frame must have its format, channel layout and room for `wanted` samples set up already. The
// FIFO is read first because its samples are older than the linker's.
int CEffectChain::Fill(AVFrame* frame, int wanted) {
  const int ready = Available();
  const int channels = FrameChannels(frame);
  const int fmt = QAE::__FffmtToAefmt(static_cast<AVSampleFormat>(frame->format));
  uint8_t** buffer = PullBuffer(channels, wanted, fmt);
  if (!buffer) return 0;
  uint8_t* const* target = frame->extended_data;

  int spilled = 0;
  if (m_fifo && av_audio_fifo_size(m_fifo.get()) > 0 && m_fifoFormat.fmt == fmt &&
      m_fifoFormat.channels == channels) {
    spilled = av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(buffer),
                                 std::min(av_audio_fifo_size(m_fifo.get()), wanted));
    if (spilled > 0)
      QAE::__CopySmplBuf(channels, fmt, 0, spilled, buffer, 0, target);
    else
      spilled = 0;
  }
  // For a `wanted` of 1024 with 300 spilled, 724 are asked of the linker and copied in behind the
  // first 300.
  const int rest = wanted - spilled;
  int got = rest > 0 && m_linker ? m_linker->Read(buffer, std::min(ready, rest)) : 0;
  if (got > 0)
    QAE::__CopySmplBuf(channels, fmt, 0, got, buffer, spilled, target);
  else
    got = 0;
  // A short read is padded, so the answer is `wanted` whatever the linker gave: 300 spilled and
  // 700 read of 1024 leave 24 samples of silence from offset 1000.
  if (spilled + got < wanted)
    av_samples_set_silence(frame->extended_data, spilled + got, wanted - spilled - got, channels,
                           static_cast<AVSampleFormat>(frame->format));
  return wanted;
}

int CEffectChain::Write(int chainKey, const int16_t* samples, int frames) {
  if (!m_linker || !samples || frames <= 0) return 0;
  // Interleaved samples have all channels in one plane, so one pointer is enough; `frames` counts
  // samples per channel.
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(samples)};
  return m_linker->Write(chainKey, planes, frames);
}
