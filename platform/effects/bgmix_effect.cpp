/*
 * Decodes a whole audio file into memory at the stream's own channel count and rate, then adds it
 * sample by sample to the blocks passing through. Prepare has to run first: it fixes the format,
 * reads the arguments and calls Decode, which fills background_ and length_. Push reads those two
 * and advances position_, a count of stream samples, so the size of the blocks does not change
 * where the mix lands.
 */
#include "platform/effects/bgmix_effect.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "platform/ffmpeg/ff_ptr.h"
#include "platform/os/debug_output.h"

namespace QAE {

namespace {

// Saturates instead of overflowing, so the "no limit" default of mix_nmb stays a huge span. 1500
// ms at 48000 Hz gives 72000 samples; zero or negative times give 0. The rate must be positive,
// which Prepare checks first.
int64_t MsToSamples(int64_t ms, int rate) {
  if (ms <= 0) return 0;
  if (ms > std::numeric_limits<int64_t>::max() / rate) return std::numeric_limits<int64_t>::max();
  return ms * rate / 1000;
}

}  // namespace

int CBgMixEffect::Decode(const char* path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path, nullptr, nullptr) < 0) return -1;
  const ff::InputPtr input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return -1;
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return -1;
  const ff::CodecContextPtr dec(avcodec_alloc_context3(codec));
  if (!dec || avcodec_parameters_to_context(dec.get(), input->streams[stream]->codecpar) < 0 ||
      avcodec_open2(dec.get(), codec, nullptr) < 0)
    return -1;

  ff::SwrPtr swr;
  const ff::FramePtr frame(av_frame_alloc());
  const ff::PacketPtr packet(av_packet_alloc());
  if (!frame || !packet) return -1;
  const int64_t limit = int64_t(kMaxBackgroundSeconds) * out_.rate;
  std::vector<uint8_t*> outPlanes(out_.channels);

  auto take = [&](const AVFrame* f) -> int {
    // The resampler is made from the first decoded frame, so a null frame (the final flush) may
    // come only once it exists.
    if (!swr) {
      AVChannelLayout inLayout{}, outLayout{};  // av_channel_layout_copy frees what the target held
      if (f && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&inLayout, &f->ch_layout);
      else
        av_channel_layout_default(&inLayout, f ? f->ch_layout.nb_channels : 1);
      av_channel_layout_default(&outLayout, out_.channels);
      SwrContext* s = nullptr;
      const int err = swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_FLTP, out_.rate,
                                          &inLayout, AVSampleFormat(f->format), f->sample_rate,
                                          0, nullptr);
      av_channel_layout_uninit(&inLayout);
      swr.reset(s);
      if (err < 0 || swr_init(s) < 0) return -1;
    }
    const int room = f ? swr_get_out_samples(swr.get(), f->nb_samples) : swr_get_out_samples(swr.get(), 0);
    if (room <= 0) return 0;
    // Room is an upper bound, so the planes grow by it and are cut back to what really came out.
    // The pointers are taken after the resize because it can move the samples.
    for (auto& plane : background_) plane.resize(size_t(length_) + room);
    for (int c = 0; c < out_.channels; ++c)
      outPlanes[c] = reinterpret_cast<uint8_t*>(background_[c].data() + length_);
    const int got = swr_convert(swr.get(), outPlanes.data(), room,
                                f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                                f ? f->nb_samples : 0);
    if (got < 0) return -1;
    length_ += got;
    for (auto& plane : background_) plane.resize(size_t(length_));
    return 0;
  };

  bool draining = false;
  while (length_ < limit) {
    if (!draining) {
      const int r = av_read_frame(input.get(), packet.get());
      if (r < 0) {
        // At the end of the file a null packet makes the decoder hand out the frames it still
        // holds.
        draining = true;
        avcodec_send_packet(dec.get(), nullptr);
      } else {
        if (packet->stream_index == stream) avcodec_send_packet(dec.get(), packet.get());
        av_packet_unref(packet.get());
      }
    }
    int r;
    while ((r = avcodec_receive_frame(dec.get(), frame.get())) == 0) {
      const int t = take(frame.get());
      av_frame_unref(frame.get());
      if (t < 0) return -1;
    }
    if (r == AVERROR_EOF || (draining && r != AVERROR(EAGAIN))) break;
  }
  // The resampler keeps a short tail back; this appends it before the cut to the limit.
  if (swr) take(nullptr);
  if (length_ > limit) {
    length_ = limit;
    for (auto& plane : background_) plane.resize(size_t(length_));
  }
  // An empty result counts as failure: Push takes length_ 0 to mean that no file was given.
  return length_ > 0 ? 0 : -1;
}

int CBgMixEffect::Prepare() {
  out_ = InFormat(0);
  if (!out_.Valid()) return -1;
  buffer_.Resize(out_.channels, kMaxBlock);
  background_.assign(out_.channels, {});
  length_ = position_ = 0;
  repeat_ = arg_.GetBool(kArgMixRepeat, false);
  start_ = MsToSamples(arg_.GetInt64(kArgMixStart, 0), out_.rate);
  // A zero or negative mix_nmb gives an empty span, so nothing is mixed.
  span_ = MsToSamples(arg_.GetInt64(kArgMixNmb, std::numeric_limits<int64_t>::max()), out_.rate);
  // Negative percentages become 0, while values above 100 amplify; Push clamps the sum.
  fileLevel_ = std::max(0, arg_.GetInt(kArgMixVolumeDst, 100)) / 100.0f;
  streamLevel_ = std::max(0, arg_.GetInt(kArgMixVolumeSrc, 100)) / 100.0f;
  const char* path = arg_.GetString(kArgMixFileName, "");
  if (!*path) return 0;  // nothing to mix in
  if (Decode(path) < 0) {
    const std::string text = std::string("effects: cannot decode the background file ") + path + "\n";
    OutputDebugStringA(text.c_str());
    return -1;
  }
  return 0;
}

void CBgMixEffect::Push(int, const float* const* data, int samples) {
  if (length_ == 0) {
    Emit(data, samples);
    position_ += samples;
    return;
  }
  for (int done = 0; done < samples;) {
    const int n = std::min(samples - done, kMaxBlock);
    for (int i = 0; i < n; ++i) {
      const int64_t t = position_ + i - start_;
      // t counts from the mix start. With start_ 48000 and length_ 96000, stream sample 148000 has
      // t = 100000, which reads background sample 4000 when repeating and is outside the span
      // otherwise. Samples outside pass without scaling or clamping.
      const bool inSpan = t >= 0 && t < span_ && (repeat_ || t < length_);
      const int64_t at = inSpan ? t % length_ : 0;
      for (int c = 0; c < out_.channels; ++c) {
        const float x = data[c][done + i];
        buffer_[c][i] =
            inSpan ? std::clamp(x * streamLevel_ + background_[c][at] * fileLevel_, -1.0f, 1.0f)
                   : x;
      }
    }
    position_ += n;
    Emit(buffer_.CData(), n);
    done += n;
  }
}

}  // namespace QAE
