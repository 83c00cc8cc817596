// The decoder on real streams: audio pts as a running sample count, and the
// one-subtitle delay line.
#include <gtest/gtest.h>

#include <fstream>

#include "convert/decoder.h"
#include "convert/demuxer.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/convert/media_maker.h"
#include "tests/support/temp_dir.h"

namespace {

// Feeds demuxed packets of generated files through MCDeCoderBase and checks what comes out. The
// usual loop sends one packet, then calls ReceiveFrame until it returns nonzero; a null packet
// marks the end of input and releases what the decoder still holds. The same ReceiveFrame delivers
// audio in the frame and subtitles in the ff::Subtitle, so both are passed each time.
TEST(Decoder, AudioPtsRunAsASampleCountInOneOverRate) {
  testsupport::TempDir dir;
  const auto path = dir / "tone.mp3";
  ASSERT_TRUE(converttest::MakeTone(path, 1.0, {"-c:a", "libmp3lame"}, 48000, 1));
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(path.c_str(), nullptr), 0);
  const AVStream* st = demuxer.FormatContext()->streams[demuxer.BestAudio()];
  MCDeCoderBase decoder;
  ASSERT_EQ(decoder.InitDeCoder(st->codecpar, st->time_base, nullptr), 0);
  const ff::PacketPtr pkt(av_packet_alloc());
  const ff::FramePtr frame(av_frame_alloc());
  ff::Subtitle sub;
  // Negative means no frame seen yet: the first pts becomes the base instead of being held to
  // zero.
  int64_t expected = -1;
  int frames = 0;
  bool eof = false;
  while (!eof) {
    const bool more = demuxer.GetStreamPacket(pkt.get()) == 0;
    if (more && pkt->stream_index != st->index) {
      av_packet_unref(pkt.get());
      continue;
    }
    decoder.SendPacket(more ? pkt.get() : nullptr);
    EXPECT_EQ(pkt->buf, nullptr);  // moved into the decoder
    int ret;
    while ((ret = decoder.ReceiveFrame(frame.get(), &sub)) == 0) {
      if (expected >= 0) {
        EXPECT_EQ(frame->pts, expected);
      }
      expected = frame->pts + frame->nb_samples;
      ++frames;
      av_frame_unref(frame.get());
    }
    // After the null packet the inner loop has already drained the decoder, so the outer loop can
    // end.
    eof = !more || ret == AVERROR_EOF;
  }
  EXPECT_GT(frames, 30);
  // One second at 48000 Hz ends near pts 48000; two MP3 frames of 1152 samples are allowed for
  // encoder delay and padding.
  EXPECT_NEAR(expected, 48000, 2 * 1152);
}

TEST(Decoder, APacketTheCodecCannotTakeYetIsKeptNotSpunOn) {
  testsupport::TempDir dir;
  const auto path = dir / "tone.mp3";
  ASSERT_TRUE(converttest::MakeTone(path, 1.0, {"-c:a", "libmp3lame"}, 44100, 1));
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(path.c_str(), nullptr), 0);
  const AVStream* st = demuxer.FormatContext()->streams[demuxer.BestAudio()];
  MCDeCoderBase decoder;
  ASSERT_EQ(decoder.InitDeCoder(st->codecpar, st->time_base, nullptr), 0);
  const ff::PacketPtr pkt(av_packet_alloc());
  const ff::FramePtr frame(av_frame_alloc());
  ff::Subtitle sub;
  // Packets without reading output between them: the codec soon refuses
  // one, which must come back at once and be decoded later, not lost.
  int sent = 0, refused = 0;
  while (!refused && sent < 50 && demuxer.GetStreamPacket(pkt.get()) == 0) {
    if (pkt->stream_index != st->index) {
      av_packet_unref(pkt.get());
      continue;
    }
    refused += decoder.SendPacket(pkt.get()) == AVERROR(EAGAIN);
    ++sent;
  }
  int frames = 0;
  while (decoder.ReceiveFrame(frame.get(), &sub) == 0) {
    ++frames;
    av_frame_unref(frame.get());
  }
  // One refusal proves the loop ended on EAGAIN rather than on running out of packets; sent
  // includes the refused packet, so equal counts show it was decoded too.
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(frames, sent);
}

// A subtitle packet only releases the one before it, so the first call has nothing to hand out and
// the last cue needs a null packet.
TEST(Decoder, TheFirstSubtitleWaitsForTheNext) {
  testsupport::TempDir dir;
  const auto path = dir / "s.srt";
  std::ofstream(path) << "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n"
                         "2\n00:00:03,000 --> 00:00:04,000\nsecond\n\n";
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(path.c_str(), nullptr), 0);
  const AVStream* st = demuxer.FormatContext()->streams[demuxer.BestSubtitle()];
  MCDeCoderBase decoder;
  ASSERT_EQ(decoder.InitDeCoder(st->codecpar, st->time_base, nullptr), 0);
  const ff::PacketPtr pkt(av_packet_alloc());
  const ff::FramePtr frame(av_frame_alloc());
  ff::Subtitle sub;
  ASSERT_EQ(demuxer.GetStreamPacket(pkt.get()), 0);
  decoder.SendPacket(pkt.get());
  EXPECT_EQ(decoder.ReceiveFrame(frame.get(), &sub), AVERROR_EOF);  // held back
  ASSERT_EQ(demuxer.GetStreamPacket(pkt.get()), 0);
  decoder.SendPacket(pkt.get());
  ASSERT_EQ(decoder.ReceiveFrame(frame.get(), &sub), 0);
  // Subtitle pts is in microseconds, so the cue at 00:00:01,000 reads 1000000.
  EXPECT_EQ(sub->pts, 1000000);
  ASSERT_EQ(sub->num_rects, 1u);
  // The ass field carries other event fields around the text, hence a search instead of an
  // equality.
  EXPECT_NE(std::string(sub->rects[0]->ass).find("first"), std::string::npos);
  decoder.SendPacket(nullptr);  // end of input hands out the held one
  ASSERT_EQ(decoder.ReceiveFrame(frame.get(), &sub), 0);
  EXPECT_EQ(sub->pts, 3000000);
  EXPECT_EQ(decoder.ReceiveFrame(frame.get(), &sub), AVERROR_EOF);
}

}  // namespace
