// The reversing frame stack: sample order inside frames, pts mirroring and
// ownership.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/frame_stack.h"
#include "platform/ffmpeg/ff_ptr.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

// An S16 (packed or planar) frame whose samples are 1, 2, 3... per channel,
// channel c offset by 100 * c.
ff::FramePtr MakeAudioFrame(AVSampleFormat format, int channels, int samples, int64_t pts,
                          int start = 1) {
  // Format, sample count and channel layout must be set before av_frame_get_buffer, which sizes
  // the buffers from them. With start 1, the third sample of channel 1 is 1 + 2 + 100 = 103, so a
  // sample in the wrong place or channel shows up by its value.
  ff::FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->nb_samples = samples;
  frame->pts = pts;
  av_channel_layout_default(&frame->ch_layout, channels);
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  for (int s = 0; s < samples; ++s)
    for (int c = 0; c < channels; ++c) {
      const int16_t value = static_cast<int16_t>(start + s + 100 * c);
      if (av_sample_fmt_is_planar(format))
        reinterpret_cast<int16_t*>(frame->extended_data[c])[s] = value;
      else
        reinterpret_cast<int16_t*>(frame->data[0])[s * channels + c] = value;
    }
  return frame;
}

// Planar audio has one buffer per channel, while packed audio interleaves the channels in the
// first buffer. Both are read here by the same sample and channel numbers, so one set of checks
// serves both layouts.
int16_t Sample(const AVFrame* frame, int s, int c) {
  if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)))
    return reinterpret_cast<const int16_t*>(frame->extended_data[c])[s];
  return reinterpret_cast<const int16_t*>(frame->data[0])[s * frame->ch_layout.nb_channels + c];
}

TEST(MCFrameStack, PopsNewestFirstWithMirroredPtsAndReversedSamples) {
  for (AVSampleFormat format : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P}) {
    MCFrameStack stack;
    for (int64_t pts : {0, 1024, 2048}) {
      // The samples start at the frame's own pts, so a popped frame can be recognised by its
      // content even though its pts has changed.
      ff::FramePtr frame = MakeAudioFrame(format, 2, 3, pts, static_cast<int>(pts));
      ASSERT_TRUE(frame);
      ASSERT_EQ(stack.Push(frame.get()), 0);
      EXPECT_EQ(frame->buf[0], nullptr);  // moved out: the caller's frame is blank
    }
    EXPECT_EQ(stack.LargestPts(), 2048);
    ff::FramePtr out(av_frame_alloc());
    // The new pts is the largest pushed pts minus the frame's own. The frame pushed at 2048 comes
    // out first with pts 0 and channel 0 reading 2050, 2049, 2048; the one pushed at 0 comes out
    // last with pts 2048.
    for (int64_t expectPts : {0, 1024, 2048}) {
      ASSERT_EQ(stack.Pop(out.get()), 0);
      EXPECT_EQ(out->pts, expectPts);
      const int start = static_cast<int>(2048 - expectPts);  // content of the frame pushed at 2048 - pts
      // (L1 R1)(L2 R2)(L3 R3) -> (L3 R3)(L2 R2)(L1 R1), channels kept apart.
      for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(Sample(out.get(), s, 0), start + 2 - s) << av_get_sample_fmt_name(format);
        EXPECT_EQ(Sample(out.get(), s, 1), start + 2 - s + 100) << av_get_sample_fmt_name(format);
      }
    }
    EXPECT_EQ(stack.Pop(out.get()), AVERROR_EOF);
  }
}

TEST(MCFrameStack, VideoFramesAreOnlyStackedAndClearKeepsLargestPts) {
  MCFrameStack stack;
  ff::FramePtr video(av_frame_alloc());
  video->format = AV_PIX_FMT_GRAY8;
  video->width = 4;
  video->height = 2;
  video->pts = 7;
  ASSERT_GE(av_frame_get_buffer(video.get(), 0), 0);
  // Rows are addressed through linesize, which may be larger than the width because of padding.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) video->data[0][y * video->linesize[0] + x] = static_cast<uint8_t>(y * 4 + x);
  ASSERT_EQ(stack.Push(video.get()), 0);
  ff::FramePtr out(av_frame_alloc());
  ASSERT_EQ(stack.Pop(out.get()), 0);
  // The only frame is also the largest, so its pts becomes 7 - 7 = 0.
  EXPECT_EQ(out->pts, 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out->data[0][x], x);

  ff::FramePtr audio = MakeAudioFrame(AV_SAMPLE_FMT_S16, 1, 4, 99);
  ASSERT_EQ(stack.Push(audio.get()), 0);
  // Clear drops the frames but not the maximum, so a caller can still ask for it afterwards.
  stack.Clear();
  EXPECT_EQ(stack.Size(), 0u);
  EXPECT_EQ(stack.LargestPts(), 99);
}

TEST(MCFrameStack, SharedBuffersAreNotChangedBehindTheOtherOwner) {
  ff::FramePtr original = MakeAudioFrame(AV_SAMPLE_FMT_S16, 1, 4, 0);
  // The clone is a second reference to the same sample buffer. Samples turned round in place would
  // make the original read 4, 3, 2, 1, so the stack must work on a buffer of its own when it is
  // shared.
  ff::FramePtr shared(av_frame_clone(original.get()));
  MCFrameStack stack;
  ASSERT_EQ(stack.Push(shared.get()), 0);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(Sample(original.get(), s, 0), 1 + s);
}

}  // namespace
