// Hardware encoder names on a machine without such hardware: the encoder
// that opens is the software one, without an error left behind, and it
// encodes the converter's frames.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

#include "convert/encoder.h"
#include "platform/ffmpeg/encoder_caps.h"
#include "platform/ffmpeg/ff_ptr.h"

namespace {

// An encoder can be built into FFmpeg without the device being there, so finding the name proves
// nothing and only a successful open counts. The context is released on return.
bool HardwareEncoderOpens(const std::string& name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
  if (!codec) return false;
  const ff::CodecContextPtr c(avcodec_alloc_context3(codec));
  c->width = 320;
  c->height = 240;
  // A codec without a list of pixel formats is tried with YUV420P; otherwise its first listed
  // format is used.
  c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  c->time_base = {1, 25};
  return avcodec_open2(c.get(), codec, nullptr) >= 0;
}

TEST(HwEncoderFallback, SoftwareEncoderOpensWhereNoHardwareDoes) {
  struct Case {
    AVCodecID id;
    const char* software;
  } cases[] = {{AV_CODEC_ID_H264, "libx264"}, {AV_CODEC_ID_VP9, "libvpx-vp9"}};  // libx265 leaks on close
  for (const Case& c : cases) {
    SCOPED_TRACE(avcodec_get_name(c.id));
    const std::vector<std::string> names = GetHwEncoderNames(c.id);
    ASSERT_FALSE(names.empty());
    bool anyHardware = false;
    // Once one encoder has opened, the rest are not tried.
    for (const std::string& name : names) anyHardware = anyHardware || HardwareEncoderOpens(name);
    // The skip leaves the whole test, so the remaining codecs are not checked either.
    if (anyHardware) GTEST_SKIP() << "this machine has a hardware encoder";
    // An FFmpeg built without this software encoder has nothing to fall back to, so only this
    // codec is passed over.
    if (!avcodec_find_encoder_by_name(c.software)) continue;

    const ff::CodecParametersPtr p(avcodec_parameters_alloc());
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = c.id;
    p->width = 320;
    p->height = 240;
    p->format = AV_PIX_FMT_YUV420P;
    ff::Dictionary options;
    options.Set("preset", "slow");  // x264-style names work for the software encoder
    options.Set("crf", "23");
    MCEnCoderHw encoder;
    EXPECT_EQ(encoder.InitEnCoder(p.get(), 1, 25, options.Address(), nullptr), 0);
    ASSERT_NE(encoder.Context(), nullptr);
    EXPECT_STREQ(encoder.Context()->codec->name, c.software);
    // Failed hardware attempts before the successful open must not show in the error record.
    EXPECT_EQ(encoder.Error().code, 0);

    // It encodes: a few grey frames in, packets out.
    int packets = 0;
    ff::PacketPtr packet(av_packet_alloc());
    // Five frames are sent, then a null frame in the sixth round tells the encoder to drain.
    // Encoders may hold frames back, so packets are collected after every send and only the total
    // is checked.
    for (int i = 0; i <= 5; ++i) {
      ff::FramePtr frame(av_frame_alloc());
      if (i < 5) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = 320;
        frame->height = 240;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        // 128 in all three planes is mid grey. The chroma planes have 120 rows, half the luma
        // height, and filling by linesize covers the row padding too.
        for (int plane = 0; plane < 3; ++plane)
          memset(frame->data[plane], 128, frame->linesize[plane] * (plane ? 120 : 240));
        frame->pts = i;
      }
      encoder.SendFrame(i < 5 ? frame.get() : nullptr, nullptr);
      while (encoder.EnCodeFrame(packet.get()) == 0) ++packets;
    }
    EXPECT_EQ(packets, 5);
  }
}

}  // namespace
