/*
 * Brings two input ports to one rate and channel count, queues each in its own FIFO and emits
 * their sum. The ports in use and their input formats must be set before Prepare, which opens a
 * converter and FIFO for each used port. Push converts, queues and mixes as far as both ports
 * reach; once the last used port has ended, End mixes the remainder and passes the end on.
 */
#include "platform/effects/mixer_effect.h"

#include <algorithm>

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace QAE {

CMixerEffect::~CMixerEffect() = default;

void CMixerEffect::FreeFifos() {
  for (ff::AudioFifoPtr& f : fifo_) f.reset();
}

int CMixerEffect::Prepare() {
  FreeFifos();
  ended_ = {false, false};
  // An output rate or channel count that is not set, or not positive, is taken from port 0, or
  // from port 1 if port 0 is unused.
  int first = used_[0] ? 0 : 1;
  const StreamFormat base = InFormat(first);
  out_.rate = arg_.GetInt(kArgMixerOutRate, 0);
  out_.channels = arg_.GetInt(kArgMixerOutChannels, 0);
  if (out_.rate <= 0) out_.rate = base.rate;
  if (out_.channels <= 0) out_.channels = base.channels;
  if (!out_.Valid()) return -1;
  // Four seconds of output, for example 192000 samples at 48000 Hz, unless kFifoStartRoom is
  // larger.
  fifoCapacity_ = std::max(out_.rate * 4, kFifoStartRoom);
  for (int p = 0; p < 2; ++p) {
    if (!used_[p]) continue;
    const StreamFormat in = InFormat(p);
    if (convert_[p].Open(AV_SAMPLE_FMT_FLTP, in.channels, in.rate, AV_SAMPLE_FMT_FLTP,
                         out_.channels, out_.rate, kMaxBlock) < 0)
      return -1;
    fifo_[p].reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, out_.channels, kFifoStartRoom));
    if (!fifo_[p]) return -1;
  }
  a_.Resize(out_.channels, kMaxBlock);
  b_.Resize(out_.channels, kMaxBlock);
  return 0;
}

void CMixerEffect::Queue(int port, const float* const* data, int samples) {
  AVAudioFifo* fifo = fifo_[port].get();
  const int room = fifoCapacity_ - av_audio_fifo_size(fifo);
  // Makes room by dropping the oldest samples: with capacity 192000, 191500 queued and 1024
  // arriving, room is 500 and 524 are drained.
  if (samples > room) av_audio_fifo_drain(fifo, std::min(samples - room, av_audio_fifo_size(fifo)));
  samples = std::min(samples, fifoCapacity_);
  av_audio_fifo_write(fifo, reinterpret_cast<void**>(const_cast<float**>(data)), samples);
}

void CMixerEffect::Push(int port, const float* const* data, int samples) {
  port &= 1;
  if (!fifo_[port] || ended_[port]) return;
  for (int done = 0; done < samples;) {
    const int n = std::min(samples - done, kMaxBlock);
    PlaneOffset in(data, InFormat(port).channels, done);
    const int got = convert_[port].Convert(in.Get(), n);
    if (got > 0) Queue(port, convert_[port].OutFloat(), got);
    done += n;
    MixReady(false);
  }
}

void CMixerEffect::MixReady(bool draining) {
  for (;;) {
    int ready = -1;
    for (int p = 0; p < 2; ++p) {
      if (!fifo_[p]) continue;
      const int size = av_audio_fifo_size(fifo_[p].get());
      // With 1000 and 600 samples queued, normal mixing takes 600 and leaves 400 waiting; draining
      // takes all 1000.
      ready = ready < 0 ? size : (draining ? std::max(ready, size) : std::min(ready, size));
    }
    if (ready <= 0) return;
    const int n = std::min(ready, kMaxBlock);
    // While draining, a port may give fewer than n samples; the silence stands in for the rest
    // instead of leftovers from the previous block.
    a_.Silence(0, n);
    bool first = true;
    for (int p = 0; p < 2; ++p) {
      if (!fifo_[p]) continue;
      CPlanes& target = first ? a_ : b_;
      if (!first) target.Silence(0, n);
      av_audio_fifo_read(fifo_[p].get(), const_cast<void**>(reinterpret_cast<void* const*>(target.Data())), n);
      if (!first) {
        for (int c = 0; c < out_.channels; ++c) {
          float* x = a_[c];
          const float* y = b_[c];
          for (int i = 0; i < n; ++i) x[i] = std::clamp(x[i] + y[i], -1.0f, 1.0f);
        }
      }
      first = false;
    }
    Emit(a_.CData(), n);
  }
}

// A repeated end on a port is ignored, so the end is passed on once. The converter's remainder is
// queued before the other port is checked, so it takes part in the final mix.
void CMixerEffect::End(int port) {
  port &= 1;
  if (!fifo_[port] || ended_[port]) return;
  ended_[port] = true;
  while (int got = convert_[port].Flush()) Queue(port, convert_[port].OutFloat(), got);
  for (int p = 0; p < 2; ++p)
    if (fifo_[p] && !ended_[p]) return;
  MixReady(true);
  EmitEnd();
}

}  // namespace QAE
