// The decoder on real streams: audio pts as a running sample count, and the
// one-subtitle delay line.
#include <gtest/gtest.h>

#include <fstream>

#include "convert/decoder.h"
#include "convert/demuxer.h"
#include "tests/convert/media_maker.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Decoder, AudioPtsRunAsASampleCountInOneOverRate) {
  testsupport::TempDir dir;
  const auto path = dir / "tone.mp3";
  ASSERT_TRUE(converttest::MakeTone(path, 1.0, {"-c:a", "libmp3lame"}, 48000, 1));
  MCDeMuxerBase demuxer;
  ASSERT_EQ(demuxer.InitDeMuxer(path.c_str(), nullptr), 0);
  const AVStream* st = demuxer.FormatContext()->streams[demuxer.BestAudio()];
  MCDeCoderBase decoder;
  ASSERT_EQ(decoder.InitDeCoder(st->codecpar, st->time_base, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVSubtitle sub{};
  int64_t expected = -1;
  int frames = 0;
  bool eof = false;
  while (!eof) {
    const bool more = demuxer.GetStreamPacket(pkt) == 0;
    if (more && pkt->stream_index != st->index) {
      av_packet_unref(pkt);
      continue;
    }
    decoder.SendPacket(more ? pkt : nullptr);
    EXPECT_EQ(pkt->buf, nullptr);  // moved into the decoder
    int ret;
    while ((ret = decoder.ReceiveFrame(frame, &sub)) == 0) {
      if (expected >= 0) {
        EXPECT_EQ(frame->pts, expected);
      }
      expected = frame->pts + frame->nb_samples;
      ++frames;
      av_frame_unref(frame);
    }
    eof = !more || ret == AVERROR_EOF;
  }
  EXPECT_GT(frames, 30);
  EXPECT_NEAR(expected, 48000, 2 * 1152);
  av_frame_free(&frame);
  av_packet_free(&pkt);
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
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVSubtitle sub{};
  // Packets without reading output between them: the codec soon refuses
  // one, which must come back at once and be decoded later, not lost.
  int sent = 0, refused = 0;
  while (!refused && sent < 50 && demuxer.GetStreamPacket(pkt) == 0) {
    if (pkt->stream_index != st->index) {
      av_packet_unref(pkt);
      continue;
    }
    refused += decoder.SendPacket(pkt) == AVERROR(EAGAIN);
    ++sent;
  }
  int frames = 0;
  while (decoder.ReceiveFrame(frame, &sub) == 0) {
    ++frames;
    av_frame_unref(frame);
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(frames, sent);
  av_frame_free(&frame);
  av_packet_free(&pkt);
}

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
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVSubtitle sub{};
  ASSERT_EQ(demuxer.GetStreamPacket(pkt), 0);
  decoder.SendPacket(pkt);
  EXPECT_EQ(decoder.ReceiveFrame(frame, &sub), AVERROR_EOF);  // held back
  ASSERT_EQ(demuxer.GetStreamPacket(pkt), 0);
  decoder.SendPacket(pkt);
  ASSERT_EQ(decoder.ReceiveFrame(frame, &sub), 0);
  EXPECT_EQ(sub.pts, 1000000);
  ASSERT_EQ(sub.num_rects, 1u);
  EXPECT_NE(std::string(sub.rects[0]->ass).find("first"), std::string::npos);
  avsubtitle_free(&sub);
  decoder.SendPacket(nullptr);  // end of input hands out the held one
  ASSERT_EQ(decoder.ReceiveFrame(frame, &sub), 0);
  EXPECT_EQ(sub.pts, 3000000);
  avsubtitle_free(&sub);
  EXPECT_EQ(decoder.ReceiveFrame(frame, &sub), AVERROR_EOF);
  av_frame_free(&frame);
  av_packet_free(&pkt);
}

}  // namespace
