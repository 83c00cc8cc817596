// Whole conversions with re-encoded video through the run context: a testsrc
// clip into another size, rotation and speed, decoded back and measured; and
// tag rewrites of audio files whose cover picture must survive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "convert/convert_context.h"
#include "convert/image_convert_base.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/convert/media_maker.h"
#include "tests/support/media_decode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using CodecPtr = ff::CodecContextPtr;

// What the video stream of a written file holds, decoded.
struct VideoOut {
  std::string error;  // empty when the stream was found and decoded
  std::string codec;
  bool attachedPicture = false;
  int frames = 0;
  int width = 0, height = 0;  // of the first picture
  int mismatched = 0;         // pictures of another size than the first
  double end = 0;             // seconds: last pts plus one frame
  bool hasAudio = false;
};

// Starts from a new VideoOut, so whatever ReadVideo had gathered before the failure is dropped and
// the caller sees just the reason.
VideoOut Failed(const char* why) {
  VideoOut out;
  out.error = why;
  return out;
}

// Opens the file, decodes its best video stream to the end and measures the pictures as they come
// out. A file whose stream opens but yields no picture is an error too, so callers check `error`
// before they trust the other fields.
VideoOut ReadVideo(const fs::path& path) {
  VideoOut out;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return Failed("cannot open");
  // Wrapped after the open has succeeded: avformat_open_input frees the context itself when it
  // fails.
  ff::InputPtr input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return Failed("no stream info");
  out.hasAudio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return Failed("no video stream");
  const AVStream* stream = input->streams[index];
  out.attachedPicture = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return Failed("no decoder");
  out.codec = codec->name;
  CodecPtr decoder(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(decoder.get(), stream->codecpar);
  // Tells the decoder the unit of the packet timestamps; it has to be set before the decoder
  // opens.
  decoder->pkt_timebase = stream->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return Failed("decoder does not open");
  const AVRational rate = av_guess_frame_rate(input.get(), const_cast<AVStream*>(stream), nullptr);
  ff::PacketPtr packet(av_packet_alloc());
  ff::FramePtr frame(av_frame_alloc());
  // Takes every picture that is ready. The loop ends on any nonzero result, be it "needs more
  // input", the end of the stream or an error, so a decoding error shows up as missing pictures
  // rather than as a message.
  auto drain = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      // The first picture sets the size that the later ones are compared with.
      if (out.frames++ == 0) {
        out.width = frame->width;
        out.height = frame->height;
      } else if (frame->width != out.width || frame->height != out.height) {
        ++out.mismatched;
      }
      // The end of a picture is its start plus one frame: at 25 fps the last of 50 starts at 1.96
      // s and ends at 2.0 s. With an unknown rate nothing is added.
      const double t = frame->best_effort_timestamp * av_q2d(stream->time_base) +
                       (rate.num > 0 ? av_q2d(av_inv_q(rate)) : 0);
      // Keeps the largest end seen, so the order in which pictures arrive does not matter.
      if (t > out.end) out.end = t;
      av_frame_unref(frame.get());
    }
  };
  // A cover lies ready as one packet in the stream itself and is sent straight from there, without
  // reading the file.
  if (out.attachedPicture) {
    if (avcodec_send_packet(decoder.get(), &stream->attached_pic) < 0)
      return Failed("cover does not decode");
  } else {
    while (av_read_frame(input.get(), packet.get()) >= 0) {
      if (packet->stream_index == index) avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
      // Draining after each packet keeps the decoder's output queue from filling up, at which
      // point it would refuse the next packet.
      drain();
    }
  }
  // The null packet marks the end and makes the decoder give up the pictures it still holds for
  // reordering; without it the frame counts would come out short.
  avcodec_send_packet(decoder.get(), nullptr);
  drain();
  if (out.frames == 0) out.error = "no pictures";
  return out;
}

class ConversionVideo : public ::testing::Test {
 protected:
  // The clips are made once for the whole suite. The second is made only if the first succeeded,
  // and the tests assert `made_` before they use either.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    // Two seconds of 25 fps testsrc at 176x144 with a tone, in MPEG-4 Part 2
    // so that nothing about the H.264 output can be a copy.
    made_ = converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v",
                                    "mpeg4", "-q:v", "5", "-c:a", "aac", "-shortest",
                                    (*dir_ / "clip.mkv").string()}) &&
            // Interlaced MPEG-2: the deinterlacer holds a picture back until the end.
            converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v",
                                    "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "5",
                                    "-c:a", "aac", "-shortest", (*dir_ / "interlaced.mkv").string()});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Valid between set-up and tear-down only, since it dereferences `dir_`.
  static fs::path P(const std::string& name) { return *dir_ / name; }

  static testsupport::TempDir* dir_;
  static bool made_;
};
testsupport::TempDir* ConversionVideo::dir_ = nullptr;
bool ConversionVideo::made_ = false;

// Each case runs a whole conversion into its own file, then checks three things: that the video
// was really re-encoded, that its size, frame count and length are as asked, and that the sound
// has kept pace with it.
TEST_F(ConversionVideo, ReencodesToTheAskedSizeRotationAndSpeed) {
  ASSERT_TRUE(made_);
  struct Case {
    const char* name;
    const char* input;
    int width, height;  // asked; -1 takes the (rotated) input size
    int rotation;
    double speed;
    // For the rotated case the size is taken from the input after turning: 176x144 becomes
    // 144x176.
    int wantWidth, wantHeight;
    double wantSeconds;
  } cases[] = {
      {"h264 320x240", "clip.mkv", 320, 240, 0, 1.0, 320, 240, 2.0},
      {"rotated 90", "clip.mkv", -1, -1, 90, 1.0, 144, 176, 2.0},
      {"twice as fast", "clip.mkv", 160, 120, 0, 2.0, 160, 120, 1.0},
      {"deinterlaced", "interlaced.mkv", 320, 240, 0, 1.0, 320, 240, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = P(std::string(c.name) + ".mp4");
    MCConvertParams job;
    job.width = c.width;
    job.height = c.height;
    job.avSettings.rotation = c.rotation;
    job.avSettings.speed = c.speed;
    MCConvertContext context;
    ASSERT_EQ(context.Run(P(c.input).string(), out.string(), job), 0)
        << context.LastError().text << " " << context.LastError().location;
    const MCStateMachine* m = context.Machine();
    // Guards the checks below: a copied stream would never have passed through the image
    // converter.
    EXPECT_FALSE(m->streamCopy[AVMEDIA_TYPE_VIDEO]);
    EXPECT_NE(m->imageConverter, nullptr);

    const VideoOut v = ReadVideo(out);
    ASSERT_TRUE(v.error.empty()) << v.error;
    EXPECT_EQ(v.codec, "h264");
    EXPECT_EQ(v.width, c.wantWidth);
    EXPECT_EQ(v.height, c.wantHeight);
    EXPECT_EQ(v.mismatched, 0);
    // Every picture reaches the file, also those the deinterlacer and the
    // encoder hold at the end; a changed speed may round one slot either way.
    EXPECT_NEAR(v.frames, c.wantSeconds * 25, c.speed == 1.0 ? 0 : 1);
    // 0.05 s is a little more than one frame, 0.04 s at 25 fps.
    EXPECT_NEAR(v.end, c.wantSeconds, 0.05);
    EXPECT_TRUE(v.hasAudio);
    const testsupport::DecodedAudio a = testsupport::DecodeAudioFile(out);
    ASSERT_TRUE(a.ok()) << a.error;
    // The sound follows the speed: two seconds played twice as fast last one. The margin is wider
    // than for the picture because AAC codes whole blocks of samples.
    EXPECT_NEAR(a.duration(), c.wantSeconds, 0.1);
  }
}

// The input is already H.264 and the job asks for no other size, rotation or speed, so the snippet
// is what forces the re-encoding. The chain's text then shows that the filter was taken in.
TEST_F(ConversionVideo, FilterSnippetRulesOutCopyAndRunsInTheChain) {
  ASSERT_TRUE(made_);
  const fs::path in = P("h264.mkv"), out = P("snippet.mkv");
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1",
                                      "-c:v", "libx264", in.string()}));
  MCConvertParams job;
  job.avSettings.filterSnippet.AddFilter({"a"}, "hflip", {}, {"b"});
  std::string text;
  // Finish names the snippet's open ends, a as input and b as output. A snippet that skips this
  // step makes the converter's configuration fail.
  ASSERT_EQ(job.avSettings.filterSnippet.Finish({"a"}, {"b"}, &text), 0);
  MCConvertContext context;
  ASSERT_EQ(context.Run(in.string(), out.string(), job), 0) << context.LastError().text;
  const MCStateMachine* m = context.Machine();
  ASSERT_FALSE(m->streamCopy[AVMEDIA_TYPE_VIDEO]);
  const auto* converter = static_cast<const MCImageConvertBase*>(m->imageConverter.get());
  // Checked before the next line reaches through the pointer.
  ASSERT_NE(converter, nullptr);
  EXPECT_NE(converter->Chain()->GraphText().Text().find("hflip"), std::string::npos);
  const VideoOut v = ReadVideo(out);
  ASSERT_TRUE(v.error.empty()) << v.error;
  EXPECT_EQ(v.width, 176);
  EXPECT_EQ(v.frames, 25);
}

// Builds an audio file with a cover, changes just the title and looks at what became of the cover.
// The sound must be copied; the cover ends as an attached picture in mp3 and flac, and as a
// one-frame H.264 stream in m4a.
TEST_F(ConversionVideo, TagRewriteKeepsTheCoverPicture) {
  ASSERT_TRUE(made_);
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1",
                                      P("cover.png").string()}));
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=80x60", "-frames:v", "1",
                                      P("cover.jpg").string()}));
  // A damaged cover's sample aspect ratio, 1073741825:1 (found by fuzzing):
  // no picture can be shown that wide.
  ASSERT_TRUE(converttest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1",
                                      "-vf", "setsar=3/1", P("cover-too-wide.png").string()}));
  // A display width worked out from this ratio, 64 x 1073741825 = 68719476800, does not fit in 32
  // bits.
  ASSERT_TRUE(converttest::SetPngPixelAspect(P("cover-too-wide.png"), 1073741825, 1));
  struct Case {
    const char* ext;
    const char* cover;
    std::vector<std::string> audio;
    int width, height;
    bool attached;  // the output keeps it as a cover; else a one-picture video stream
  } cases[] = {
      {"mp3", "cover.png", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}, 64, 48, true},
      {"mp3", "cover.jpg", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}, 80, 60, true},
      {"flac", "cover.png", {"-c:a", "flac"}, 64, 48, true},
      // The picture goes through the H.264 encoder, which gives it up only when drained.
      {"m4a", "cover.png", {"-c:a", "aac"}, 64, 48, false},
      // Written at its stored size, copied or encoded: it cannot be shown wider.
      {"mp3", "cover-too-wide.png", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3"}, 64, 48, true},
      {"m4a", "cover-too-wide.png", {"-c:a", "aac"}, 64, 48, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " " + c.cover);
    const fs::path in = P(std::string("in.") + c.ext), out = P(std::string("out.") + c.ext);
    // Input 0 is the tone and input 1 the cover; the explicit maps take one stream from each.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-i",
                                     P(c.cover).string(), "-map", "0:a", "-map", "1:v"};
    args.insert(args.end(), c.audio.begin(), c.audio.end());
    // The cover is copied, so the input holds the picture exactly as it was stored, odd pixel
    // aspect included.
    for (const char* a : {"-c:v", "copy", "-disposition:v", "attached_pic", "-metadata", "title=Old"})
      args.push_back(a);
    args.push_back(in.string());
    ASSERT_TRUE(converttest::RunFfmpeg(args));

    MCConvertParams job;
    job.tags.SetFormatNames(c.ext);
    job.tags.tags[L"TITLE"] = L"New";
    MCConvertContext context;
    ASSERT_EQ(context.Run(in.string(), out.string(), job), 0)
        << context.LastError().text << " " << context.LastError().location;
    // Copied sound is also why the durations below may differ by no more than a millisecond.
    EXPECT_TRUE(context.Machine()->streamCopy[AVMEDIA_TYPE_AUDIO]);
    // The size the picture is written at.
    EXPECT_EQ(context.Machine()->job.width, c.width);
    EXPECT_EQ(context.Machine()->job.height, c.height);

    const VideoOut v = ReadVideo(out);
    ASSERT_TRUE(v.error.empty()) << v.error;
    EXPECT_EQ(v.attachedPicture, c.attached);
    // One picture exactly: neither lost in the encoder nor repeated over the two seconds of sound.
    EXPECT_EQ(v.frames, 1);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    const testsupport::DecodedAudio before = testsupport::DecodeAudioFile(in);
    const testsupport::DecodedAudio after = testsupport::DecodeAudioFile(out);
    ASSERT_TRUE(after.ok()) << after.error;
    EXPECT_EQ(after.Tag("title"), "New");
    EXPECT_NEAR(after.duration(), before.duration(), 0.001);
  }
}

}  // namespace
