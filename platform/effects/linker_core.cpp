/*
 * Builds a graph of effect stages from the configured chains and runs samples through it. Chains,
 * formats and mixer links are collected first and are refused once Start(1) has succeeded, which
 * prepares the effects and connects them. Write then turns input into planar float and pushes it
 * into the chain's head stage; what reaches the output stage is converted and queued in a FIFO
 * that Read empties. Start(0) flushes the input converters and ends each chain, after which Write
 * fails but Read still works.
 */
#include "platform/effects/linker_core.h"

#include <algorithm>
#include <array>

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace QAE {

namespace {

bool ValidChainFormat(const ChainFormat& f) {
  return f.fmt >= 0 && f.fmt < AV_SAMPLE_FMT_NB && StreamFormat{f.channels, f.rate}.Valid();
}

}  // namespace

CLinkerCore::CLinkerCore() = default;
CLinkerCore::~CLinkerCore() = default;

int CLinkerCore::COutputStage::Open(const StreamFormat& in, const ChainFormat& out) {
  // Dropped first, so that a failed conversion setup leaves no FIFO; Push, End, Available and Read
  // take a missing FIFO as not open.
  fifo.reset();
  inChannels_ = in.channels;
  if (convert_.Open(AV_SAMPLE_FMT_FLTP, in.channels, in.rate, out.fmt, out.channels, out.rate,
                    kMaxBlock) < 0)
    return -1;
  // This is only the starting size, since writing to an FFmpeg audio FIFO enlarges it when needed.
  fifo.reset(av_audio_fifo_alloc(AVSampleFormat(out.fmt), out.channels, kFifoStartRoom));
  return fifo ? 0 : -1;
}

// A count of 0 is normal here: the resampler may hold back a whole short block until more input
// arrives.
void CLinkerCore::COutputStage::Queue(int got) {
  if (got > 0)
    av_audio_fifo_write(fifo.get(), const_cast<void**>(reinterpret_cast<void* const*>(convert_.Out())), got);
}

void CLinkerCore::COutputStage::Push(int, const float* const* data, int samples) {
  if (!fifo) return;
  // The converter was opened for at most kMaxBlock samples and cuts off longer input, so larger
  // pushes are split.
  for (int done = 0; done < samples;) {
    const int n = std::min(samples - done, kMaxBlock);
    PlaneOffset in(data, inChannels_, done);
    Queue(convert_.Convert(in.Get(), n));
    done += n;
  }
}

void CLinkerCore::COutputStage::End(int) {
  if (!fifo) return;
  while (int got = convert_.Flush()) Queue(got);
}

// Takes ownership once per object. An effect already held is returned as it is, because a second
// unique_ptr to it would delete it twice. Null, or an effect not built on CAEEffectBase, gives
// null.
CAEEffectBase* CLinkerCore::Own(IAEEffect* effect) {
  if (!effect) return nullptr;
  for (auto& e : owned_)
    if (e.get() == effect) return e.get();
  auto* base = dynamic_cast<CAEEffectBase*>(effect);
  if (!base) return nullptr;
  owned_.emplace_back(base);
  return base;
}

int CLinkerCore::AppendEffect(int chain, IAEEffect* effect) {
  // Ownership is taken before the checks, so an effect refused below is still freed with the
  // linker.
  CAEEffectBase* e = Own(effect);
  // The mixer joins chains only through LinkToMixer.
  if (!e || started_ || e->GetType() == AE_EFFECT_MIXER) return -1;
  auto& effects = chains_[chain].effects;
  // The same effect twice in one chain would have to be connected to itself.
  if (std::find(effects.begin(), effects.end(), e) != effects.end()) return -1;
  effects.push_back(e);
  return 0;
}

// Chain `input` feeds the mixer port of the same number, so just 0 and 1 are accepted. A null tail
// skips the tail check, which lets a chain without effects feed its converted input straight to
// the mixer.
int CLinkerCore::LinkToMixer(int input, IAEEffect* tail, IAEEffect* mixer) {
  if (started_ || input < 0 || input > 1) return -1;
  auto* m = dynamic_cast<CMixerEffect*>(mixer);
  // One linker holds one mixer: the second link must name the same object as the first.
  if (!m || (mixer_ && mixer_ != m)) return -1;
  Chain& chain = chains_[input];
  if (tail && (chain.effects.empty() || chain.effects.back() != tail)) return -1;
  if (!Own(m)) return -1;
  mixer_ = m;
  if (m->PortUsed(input)) return -1;
  m->UsePort(input);
  // Chain 0 carries on after the mixer; the other chain ends in it.
  if (input == 0)
    chain.effects.push_back(m);
  else
    chain.endsInMixer = true;
  return 0;
}

// Creates the chain if needed, so a chain may have a format and no effects. Both formats are
// checked before either is stored. A chain that ends in the mixer needs a valid output format too,
// though Start does not use it.
int CLinkerCore::SetChainFormat(int chain, int inFmt, int inChannels, int inRate, int outFmt,
                                int outChannels, int outRate) {
  if (started_) return -1;
  const ChainFormat in{inFmt, inChannels, inRate}, out{outFmt, outChannels, outRate};
  if (!ValidChainFormat(in) || !ValidChainFormat(out)) return -1;
  Chain& c = chains_[chain];
  c.in = in;
  c.out = out;
  c.hasFormat = true;
  return 0;
}

const ChainFormat* CLinkerCore::InFormat(int chain) const {
  auto it = chains_.find(chain);
  return it != chains_.end() && it->second.hasFormat ? &it->second.in : nullptr;
}

// Readies one effect and hooks it behind `last`. On entry `fmt` is what reaches the effect, on
// return what leaves it, so successive calls carry the format down the chain. With no `last` yet,
// the effect becomes the chain's head on port 0.
int CLinkerCore::Prepare(CAEEffectBase* e, StreamFormat& fmt, IAEStage*& head, int& headPort,
                         CAEEffectBase*& last) {
  e->SetInChannels(fmt.channels, 0);
  e->SetInSampleRate(fmt.rate, 0);
  // The input format must be set before this call, as the output format is read straight after it.
  if (e->Prepare() < 0 || !e->OutFormat().Valid()) return -1;
  if (last)
    last->Connect(e, 0);
  else {
    head = e;
    headPort = 0;
  }
  last = e;
  fmt = e->OutFormat();
  return 0;
}

int CLinkerCore::Start(int start) {
  if (!start) {
    if (!started_) return -1;
    if (ended_) return 0;
    // Set before flushing, so that a repeated Start(0) answers 0 without ending the stages again.
    ended_ = true;
    // Each chain's converter remainder goes in ahead of its end mark; the mixer holds back its own
    // end until both ports have ended.
    for (auto& [key, c] : chains_) {
      while (int got = c.input.Flush()) c.head->Push(c.headPort, c.input.OutFloat(), got);
      c.head->End(c.headPort);
    }
    return 0;
  }
  if (started_ || chains_.empty()) return -1;

  Chain* outChain = nullptr;
  // Exactly one chain may lead to the output. Without a mixer that means a single chain; with one,
  // it is chain 0.
  for (auto& [key, c] : chains_) {
    if (!c.hasFormat) return -1;
    if (!c.endsInMixer) {
      if (outChain) return -1;  // two results and nothing to join them
      outChain = &c;
    }
  }
  if (!outChain) return -1;
  const bool mixing = mixer_ != nullptr;
  // The count test comes before chains_[1], which would otherwise insert an empty chain.
  if (mixing && (!mixer_->PortUsed(0) || !mixer_->PortUsed(1) || !chains_.count(1) ||
                 !chains_[1].endsInMixer))
    return -1;

  // Up to the mixer (or the output when there is none).
  CAEEffectBase* mixedLast = nullptr;
  size_t resume = 0;
  for (auto& [key, c] : chains_) {
    // Only the sample format changes here; the effects see the channels and rate of the input.
    if (c.input.Open(c.in.fmt, c.in.channels, c.in.rate, AV_SAMPLE_FMT_FLTP, c.in.channels,
                     c.in.rate, kMaxBlock) < 0)
      return -1;
    StreamFormat fmt{c.in.channels, c.in.rate};
    CAEEffectBase* last = nullptr;
    size_t i = 0;
    for (; i < c.effects.size() && c.effects[i] != mixer_; ++i)
      if (Prepare(c.effects[i], fmt, c.head, c.headPort, last) < 0) return -1;
    const bool intoMixer = c.endsInMixer || i < c.effects.size();
    if (intoMixer) {
      const int port = c.endsInMixer ? 1 : 0;
      mixer_->SetInChannels(fmt.channels, port);
      mixer_->SetInSampleRate(fmt.rate, port);
      if (last)
        last->Connect(mixer_, port);
      else {
        c.head = mixer_;
        c.headPort = port;
      }
      // Remembers where chain 0 goes on. With effects {volume, mixer, speed} the loop stops at i =
      // 1, resume becomes 2, and speed is prepared later from the mixer's output format.
      if (port == 0) resume = i + 1;
    } else {
      if (output_.Open(fmt, c.out) < 0) return -1;
      if (last)
        last->Connect(&output_, 0);
      else
        c.head = &output_;
    }
  }

  // After the mixer, on chain 0.
  if (mixing) {
    // Waits until the loop above has set the input formats of both ports, which the mixer needs to
    // open its converters.
    if (mixer_->Prepare() < 0) return -1;
    Chain& c0 = chains_[0];
    StreamFormat fmt = mixer_->OutFormat();
    mixedLast = mixer_;
    IAEStage* unusedHead = nullptr;
    int unusedPort = 0;
    for (size_t i = resume; i < c0.effects.size(); ++i)
      if (Prepare(c0.effects[i], fmt, unusedHead, unusedPort, mixedLast) < 0) return -1;
    if (output_.Open(fmt, c0.out) < 0) return -1;
    mixedLast->Connect(&output_, 0);
  }
  outFormat_ = outChain->out;
  // Set last, so that after a failed step above Write still refuses samples.
  started_ = true;
  return 0;
}

int CLinkerCore::Write(int chain, const uint8_t* const* planes, int samples) {
  if (!started_ || ended_ || !planes || samples < 0) return -1;
  auto it = chains_.find(chain);
  if (it == chains_.end()) return -1;
  Chain& c = it->second;
  const auto fmt = AVSampleFormat(c.in.fmt);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int planeCount = planar ? c.in.channels : 1;
  // Bytes from one sample position to the next within a plane: packed stereo S16 has one plane and
  // a stride of 4, planar stereo S16 two planes and a stride of 2.
  const int stride = av_get_bytes_per_sample(fmt) * (planar ? 1 : c.in.channels);
  for (int p = 0; p < planeCount; ++p)
    if (!planes[p]) return -1;
  std::array<const uint8_t*, kMaxChannels> at{};
  for (int done = 0; done < samples;) {
    const int n = std::min(samples - done, kMaxBlock);
    for (int p = 0; p < planeCount; ++p) at[p] = planes[p] + size_t(done) * stride;
    const int got = c.input.Convert(at.data(), n);
    if (got > 0) c.head->Push(c.headPort, c.input.OutFloat(), got);
    done += n;
  }
  // Counts the input taken; the output can lag behind it while converters or effects hold samples.
  return samples;
}

int CLinkerCore::Available() const { return output_.fifo ? av_audio_fifo_size(output_.fifo.get()) : 0; }

// Gives what is there when fewer than `most` are queued, and 0 before the output is open or when
// the FIFO read fails. The planes must suit OutFormat and have room for `most` samples.
int CLinkerCore::Read(uint8_t* const* planes, int most) {
  if (!output_.fifo || !planes || most <= 0) return 0;
  const int n = av_audio_fifo_read(output_.fifo.get(), const_cast<void**>(reinterpret_cast<void* const*>(planes)), most);
  return std::max(n, 0);
}

}  // namespace QAE
