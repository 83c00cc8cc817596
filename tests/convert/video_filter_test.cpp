// Video filter chains and the frame converter, on a testsrc clip made with
// the ffmpeg tool: sizes, rotation, crop, speed, constant frame rate,
// subtitle burn-in, graph texts and path escaping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

#include "convert/filter_graph_text.h"
#include "convert/image_convert_base.h"
#include "convert/video_filter.h"
#include "platform/ffmpeg/ff_ptr.h"
#include "tests/convert/media_maker.h"
#include "tests/support/temp_dir.h"

namespace {

using converttest::RunFfmpeg;
using testsupport::TempDir;

using CodecPtr = ff::CodecContextPtr;

// Every picture of the file's video stream, and the decoder that made them.
struct Decoded {
  // Kept open after decoding, because the converter's Init takes the input's size, format and time
  // base from it.
  CodecPtr decoder;
  std::vector<ff::FramePtr> frames;
};

// Decodes the whole file into memory. On a failure it returns what it has so far, and `decoder`
// may still be null, so the caller checks the number of frames before using either.
Decoded DecodeVideo(const std::string& path) {
  Decoded out;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return out;
  ff::InputPtr input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return out;
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return out;
  const AVStream* stream = input->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  out.decoder.reset(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(out.decoder.get(), stream->codecpar);
  out.decoder->pkt_timebase = stream->time_base;
  out.decoder->framerate = stream->avg_frame_rate;
  if (avcodec_open2(out.decoder.get(), codec, nullptr) < 0) return out;
  ff::PacketPtr packet(av_packet_alloc());
  auto drain = [&] {
    for (;;) {
      // A new frame for each round, since the previous one has been moved into the list.
      ff::FramePtr frame(av_frame_alloc());
      if (avcodec_receive_frame(out.decoder.get(), frame.get()) < 0) break;
      // The best-effort stamp also covers frames whose own pts is unset.
      frame->pts = frame->best_effort_timestamp;
      out.frames.push_back(std::move(frame));
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) avcodec_send_packet(out.decoder.get(), packet.get());
    av_packet_unref(packet.get());
    drain();
  }
  // The end of input: brings out the pictures the decoder still holds.
  avcodec_send_packet(out.decoder.get(), nullptr);
  drain();
  return out;
}

// An encoder-side context as the stream set-up would open it.
CodecPtr OutputContext(int width, int height, AVRational rate = {25, 1}) {
  // No codec and never opened: it is just a holder for the fields the converter reads.
  CodecPtr out(avcodec_alloc_context3(nullptr));
  out->width = width;
  out->height = height;
  out->pix_fmt = AV_PIX_FMT_YUV420P;
  out->framerate = rate;
  // The inverse of the frame rate, so that one tick is one frame: at 25 fps pts 24 is the last
  // frame of a second.
  out->time_base = av_inv_q(rate);
  return out;
}

// Runs all frames through a converter; the frames it hands out.
std::vector<ff::FramePtr> Convert(const Decoded& in, const MCImageConvertArgs& args,
                                const AVCodecContext* out, int* error = nullptr) {
  MCImageConvertBase converter(args);
  std::vector<ff::FramePtr> result;
  int ret = converter.Init(in.decoder.get(), out, -1);
  // Empties the converter after each frame sent, because one input may give no output, one or
  // several, as when missing slots are filled with repeats.
  auto collect = [&] {
    for (;;) {
      ff::FramePtr frame(av_frame_alloc());
      const int got = converter.GetFrameConvert(frame.get());
      if (got < 0) {
        // "Needs more input" and "finished" are the normal ways out; any other code is kept in
        // `ret`, which stops the sending loop as well.
        if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) ret = got;
        return;
      }
      result.push_back(std::move(frame));
    }
  };
  // One round more than there are frames: 25 frames take 26 rounds, the last of which sends null
  // to mark the end. A failed Init skips the loop altogether.
  for (size_t i = 0; ret >= 0 && i <= in.frames.size(); ++i) {
    ff::FramePtr copy;
    if (i < in.frames.size()) {
      // A clone shares the pixels but has its own fields, so the decoded frames can be sent again
      // by the next case or test.
      copy.reset(av_frame_clone(in.frames[i].get()));
      ret = converter.SendFrameConvert(copy.get());
    } else {
      ret = converter.SendFrameConvert(nullptr);  // the end
    }
    if (ret >= 0) collect();
  }
  // The first failing call wins; without one, the error the converter has recorded for itself is
  // reported.
  if (error) *error = ret < 0 ? ret : converter.Error().code;
  return result;
}

// A DVD subtitle file with one white 64x32 box at (100, 100) shown from
// `startMs` for `lengthMs`, encoded from a bitmap by libavcodec.
bool MakeDvdSubtitles(const std::string& path, int startMs, int lengthMs) {
  // Each failing step below returns false, including a libavcodec built without this encoder, and
  // the test asserts on the result.
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
  if (!codec) return false;
  CodecPtr enc(avcodec_alloc_context3(codec));
  // The canvas has the size of the test clip, so the box lands on the same pixels in the video.
  enc->width = 320;
  enc->height = 240;
  enc->time_base = {1, 1000};
  if (avcodec_open2(enc.get(), codec, nullptr) < 0) return false;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str()) < 0) return false;
  // Owns the context from here on, so the early returns release it; `oc` remains as a plain alias.
  const ff::OutputPtr output(oc);
  AVStream* st = avformat_new_stream(oc, nullptr);
  // Done after the encoder is opened, so that the header data it made on opening is copied into
  // the stream.
  if (!st || avcodec_parameters_from_context(st->codecpar, enc.get()) < 0) return false;
  st->time_base = {1, 1000};
  if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0)
    return false;

  // Every pixel has colour index 1, which the palette below makes opaque white; its entries hold
  // alpha in the top byte.
  std::vector<uint8_t> indexes(64 * 32, 1);
  uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  AVSubtitleRect rect{};
  rect.type = SUBTITLE_BITMAP;
  rect.x = 100, rect.y = 100, rect.w = 64, rect.h = 32, rect.nb_colors = 4;
  // The rectangle points into local arrays, so the subtitle is left to go out of scope and must
  // not be given to avsubtitle_free.
  rect.data[0] = indexes.data();
  rect.linesize[0] = 64;
  rect.data[1] = reinterpret_cast<uint8_t*>(palette);
  rect.linesize[1] = 4 * 4;
  AVSubtitleRect* rects[] = {&rect};
  AVSubtitle sub{};
  // The subtitle's pts counts microseconds, while its display time below counts milliseconds from
  // that pts.
  sub.pts = int64_t(startMs) * 1000;
  sub.end_display_time = lengthMs;
  sub.num_rects = 1;
  sub.rects = rects;
  std::vector<uint8_t> buffer(1 << 16);
  const int size = avcodec_encode_subtitle(enc.get(), buffer.data(), int(buffer.size()), &sub);
  if (size <= 0) return false;
  ff::PacketPtr packet(av_packet_alloc());
  if (av_new_packet(packet.get(), size) < 0) return false;
  std::memcpy(packet->data, buffer.data(), size);
  packet->pts = packet->dts = startMs;
  packet->duration = lengthMs;
  packet->stream_index = st->index;
  // avformat_write_header may have replaced the time base asked for above, so the millisecond
  // stamps are converted to the one now in force.
  av_packet_rescale_ts(packet.get(), {1, 1000}, st->time_base);
  return av_interleaved_write_frame(oc, packet.get()) >= 0 && av_write_trailer(oc) >= 0;
}

class VideoFilterTest : public ::testing::Test {
 protected:
  // Makes and decodes the clip once. FFV1 is lossless, so the decoded pictures are exact and the
  // tests can compare bytes.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    clip_ = (dir_->path() / "clip.mkv").string();
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v",
                           "ffv1", "-pix_fmt", "yuv420p", clip_}));
    decoded_ = new Decoded(DecodeVideo(clip_));
    ASSERT_EQ(decoded_->frames.size(), 25u);
  }
  static void TearDownTestSuite() {
    delete decoded_;
    delete dir_;
  }
  static TempDir* dir_;
  static std::string clip_;
  // Shared by the tests of the suite: they send clones and must leave these frames as they are.
  static Decoded* decoded_;
};
TempDir* VideoFilterTest::dir_ = nullptr;
std::string VideoFilterTest::clip_;
Decoded* VideoFilterTest::decoded_ = nullptr;

// Y of a pixel.
int Luma(const AVFrame* f, int x, int y) { return f->data[0][y * f->linesize[0] + x]; }

// Compares brightness alone, in the first plane. It goes row by row over the visible width,
// because the two frames may have different strides and their padding bytes mean nothing.
bool SamePicture(const AVFrame* a, const AVFrame* b) {
  if (a->width != b->width || a->height != b->height) return false;
  for (int y = 0; y < a->height; ++y)
    if (std::memcmp(a->data[0] + y * a->linesize[0], b->data[0] + y * b->linesize[0], a->width) != 0)
      return false;
  return true;
}

// Runs the whole clip through one setting at a time. In the crop case 101x75 is cut to the even
// 100x74; a job rotation of 90 and a stream rotation of 270 add up to a full turn, so the size
// stays 320x240.
TEST_F(VideoFilterTest, SettingsGiveTheAskedSizeAndFrameCount) {
  struct Case {
    const char* name;
    void (*set)(MCImageConvertArgs&);
    int outWidth, outHeight;
    size_t frames;       // handed out at 25 fps
    // The last input frame has pts 24. At speed 2 it lands on 24 / 2 = 12; at speed 0.5 on 48, and
    // filling slots 0 to 48 takes 49 frames.
    int64_t lastPts;     // in the output time base (1/25)
  } cases[] = {
      {"nothing", [](MCImageConvertArgs&) {}, 320, 240, 25, 24},
      {"scale", [](MCImageConvertArgs& a) { a.keepAspect = false; }, 160, 90, 25, 24},
      {"keep aspect pads", [](MCImageConvertArgs&) {}, 320, 180, 25, 24},
      {"crop to even", [](MCImageConvertArgs& a) { a.cropX = 10, a.cropY = 20, a.cropWidth = 101, a.cropHeight = 75; },
       100, 74, 25, 24},
      {"rotate 90", [](MCImageConvertArgs& a) { a.rotation = 90; }, 240, 320, 25, 24},
      {"job 90 + stream 270", [](MCImageConvertArgs& a) { a.rotation = 90, a.streamRotation = 270; }, 320, 240, 25, 24},
      {"rotate 180", [](MCImageConvertArgs& a) { a.rotation = 180; }, 320, 240, 25, 24},
      // Twice as fast: two frames fall on each slot and all are handed out.
      {"speed 2", [](MCImageConvertArgs& a) { a.speed = 2; }, 320, 240, 25, 12},
      // Half as fast: every other slot is a repeat of the previous picture.
      {"speed 0.5", [](MCImageConvertArgs& a) { a.speed = 0.5; }, 320, 240, 49, 48},
      {"colour", [](MCImageConvertArgs& a) { a.colorBalance[0] = 0.3, a.contrast = 1.2, a.saturation = 0.5; },
       320, 240, 25, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MCImageConvertArgs args;
    c.set(args);
    CodecPtr out = OutputContext(c.outWidth, c.outHeight);
    int error = 0;
    const std::vector<ff::FramePtr> frames = Convert(*decoded_, args, out.get(), &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(frames.size(), c.frames);
    for (const ff::FramePtr& f : frames) {
      EXPECT_EQ(f->width, c.outWidth);
      EXPECT_EQ(f->height, c.outHeight);
      EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);
    }
    EXPECT_EQ(frames.front()->pts, 0);
    EXPECT_EQ(frames.back()->pts, c.lastPts);
    // Equal stamps are allowed: at speed 2 the 25 frames share the 13 slots 0 to 12.
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i]->pts, frames[i - 1]->pts);
  }
}

TEST_F(VideoFilterTest, KeepAspectLetterboxesInBlack) {
  MCImageConvertArgs args;
  CodecPtr out = OutputContext(320, 180);  // 4:3 into 16:9: 240x180 at x 40
  const std::vector<ff::FramePtr> frames = Convert(*decoded_, args, out.get());
  ASSERT_FALSE(frames.empty());
  const AVFrame* f = frames.front().get();
  // Video black is 16, so 17 leaves room for one step of rounding. The bars cover columns 0 to 39
  // and 280 to 319.
  EXPECT_LE(Luma(f, 5, 90), 17);    // the bar
  EXPECT_LE(Luma(f, 314, 90), 17);  // the other bar
  int bright = 0;
  // Counts clearly lit pixels along the middle row of the picture, which proves that the area
  // between the bars is not black too.
  for (int x = 40; x < 280; ++x) bright += Luma(f, x, 90) > 40;
  EXPECT_GT(bright, 100);  // the picture
}

TEST_F(VideoFilterTest, RotationTurnsThePicture) {
  MCImageConvertArgs plain, turned;
  turned.rotation = 180;
  CodecPtr out = OutputContext(320, 240);
  const std::vector<ff::FramePtr> a = Convert(*decoded_, plain, out.get());
  const std::vector<ff::FramePtr> b = Convert(*decoded_, turned, out.get());
  ASSERT_EQ(a.size(), b.size());
  const AVFrame* x = a[3].get();
  const AVFrame* y = b[3].get();
  int same = 0;
  // A half turn sends (i, j) to (319 - i, 239 - j). Every seventh pixel each way gives 46 columns
  // by 35 rows, 1610 samples, of which more than 1449, nine tenths, must agree.
  for (int j = 0; j < 240; j += 7)
    for (int i = 0; i < 320; i += 7) same += Luma(x, i, j) == Luma(y, 319 - i, 239 - j);
  EXPECT_GT(same, 46 * 35 * 9 / 10);
}

// Feeds the converter frames with gaps and checks that the output has a constant rate, each gap
// being filled with a copy of a picture it already has.
TEST_F(VideoFilterTest, MissingInputFramesAreRepeated) {
  struct Case {
    std::vector<int> inputSlots;
    std::vector<int> repeats;  // output indexes that repeat the previous picture
  } cases[] = {
      {{0, 1, 2, 4}, {3}},  // 0, 1, 2, 3 (a repeat of 2), 4
      {{3, 4}, {1, 2}},     // a late first picture fills slots 1 and 2, never slot 0
  };
  for (const Case& c : cases) {
    Decoded gappy;
    // A bare context describes the input here. It borrows the real decoder's time base because the
    // cloned frames keep their pts in that unit.
    gappy.decoder.reset(avcodec_alloc_context3(nullptr));
    gappy.decoder->width = 320;
    gappy.decoder->height = 240;
    gappy.decoder->pix_fmt = AV_PIX_FMT_YUV420P;
    gappy.decoder->pkt_timebase = decoded_->decoder->pkt_timebase;
    for (int i : c.inputSlots) gappy.frames.emplace_back(av_frame_clone(decoded_->frames[i].get()));
    CodecPtr out = OutputContext(320, 240);
    const std::vector<ff::FramePtr> frames = Convert(gappy, MCImageConvertArgs(), out.get());
    // The slot of the first output frame: 0 if the input starts there, otherwise 1.
    const int first = c.inputSlots.front() == 0 ? 0 : 1;
    // Slots 0 to 4 make five frames; a first picture at slot 3 makes four, on slots 1 to 4.
    ASSERT_EQ(frames.size(), size_t(c.inputSlots.back() - first + 1));
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i]->pts, int64_t(i) + first);
      if (i == 0) continue;
      // `repeats` holds positions in the output, not slots. For input {3, 4} positions 0, 1 and 2
      // all show picture 3, so 1 and 2 equal their predecessor and position 3 is new.
      const bool repeat = std::find(c.repeats.begin(), c.repeats.end(), int(i)) != c.repeats.end();
      EXPECT_EQ(SamePicture(frames[i].get(), frames[i - 1].get()), repeat) << "frame " << i;
    }
  }
}

TEST(VideoFilterChain, WideInputIsLetterboxedIntoTheOutput) {
  CodecPtr in(avcodec_alloc_context3(nullptr));
  in->width = 1920;
  in->height = 1080;
  in->pix_fmt = AV_PIX_FMT_YUV420P;
  // No frame is sent in this test: Init alone builds the chain, from the sizes, the format and
  // this time base.
  in->pkt_timebase = {1, 1000};
  CodecPtr out = OutputContext(640, 480);
  MCImageConvertBase converter{MCImageConvertArgs()};
  ASSERT_EQ(converter.Init(in.get(), out.get(), -1), 0);
  const std::string& text = converter.Chain()->GraphText().Text();
  // 1920 wide goes to 640, so the height is 1080 x 640 / 1920 = 360. The remaining 120 rows are
  // split evenly, which puts the picture at y = 60.
  EXPECT_NE(text.find("scale=w=640:h=360"), std::string::npos) << text;
  EXPECT_NE(text.find("pad=w=640:h=480:x=0:y=60"), std::string::npos) << text;
}

TEST_F(VideoFilterTest, InterlacedFrameRebuildsWithDeinterlacing) {
  MCImageConvertBase converter{MCImageConvertArgs()};
  CodecPtr out = OutputContext(320, 240);
  ASSERT_EQ(converter.Init(decoded_->decoder.get(), out.get(), -1), 0);
  EXPECT_EQ(converter.Chain()->GraphText().Text().find("yadif"), std::string::npos);
  ff::FramePtr frame(av_frame_clone(decoded_->frames[0].get()));
  // Set on the clone, so the shared frame stays progressive for the other tests.
  frame->interlaced_frame = 1;
  // The frame that sets off the rebuild must itself be accepted, not lost.
  EXPECT_EQ(converter.SendFrameConvert(frame.get()), 0);
  // The chain is asked for again, since the graph has been rebuilt since the first check.
  EXPECT_NE(converter.Chain()->GraphText().Text().find("[in]yadif[yadif0]"), std::string::npos);
}

TEST_F(VideoFilterTest, BadSettingsFailTheConfiguration) {
  MCImageConvertArgs snippetless;  // a snippet whose labels do not fit
  // Finish is not called, so the snippet's input and output ends have never been declared.
  snippetless.filterSnippet.AddFilter({"a"}, "hflip", {}, {"b"});
  MCImageConvertArgs missingSubtitles;
  missingSubtitles.subtitleFile = (dir_->path() / "none.srt").string();
  CodecPtr out = OutputContext(320, 240);
  {
    MCImageConvertBase converter(snippetless);
    EXPECT_EQ(converter.Init(decoded_->decoder.get(), out.get(), -1), AVERROR_UNKNOWN);
    EXPECT_EQ(converter.Error().location, "MCImageConvertBase::ConfigureFilter");
    // A converter whose Init failed must still answer a frame with an error code, not touch the
    // graph it does not have.
    ff::FramePtr frame(av_frame_clone(decoded_->frames[0].get()));
    frame->pts = 0;
    EXPECT_EQ(converter.SendFrameConvert(frame.get()), AVERROR(EINVAL));  // no graph to take it
  }
  {
    MCImageConvertBase converter(missingSubtitles);
    // The code comes from the filter that cannot open the file, so any negative value will do.
    EXPECT_LT(converter.Init(decoded_->decoder.get(), out.get(), -1), 0);
    EXPECT_NE(converter.Error().code, 0);
  }
}

TEST_F(VideoFilterTest, SnippetRunsBetweenTheChainAndTheScaler) {
  MCImageConvertArgs args;
  // The snippet crops to the output size itself, and speed 2 gives the chain a filter of its own
  // to run along with it.
  args.filterSnippet.AddFilter({"x"}, "crop", {{"w", "100"}, {"h", "100"}}, {"y"});
  std::string text;
  ASSERT_EQ(args.filterSnippet.Finish({"x"}, {"y"}, &text), 0);
  args.speed = 2;
  CodecPtr out = OutputContext(100, 100);
  int error = 0;
  const std::vector<ff::FramePtr> frames = Convert(*decoded_, args, out.get(), &error);
  EXPECT_EQ(error, 0);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0]->width, 100);
}

TEST_F(VideoFilterTest, TextSubtitlesChangeTheFramesWhileShown) {
  const std::string srt = (dir_->path() / "it's: here.srt").string();  // quote and colon in the name
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the converter opens it.
  std::ofstream(srt) << "1\n00:00:00,400 --> 00:00:00,800\nHELLO WORLD\n\n";
  MCImageConvertArgs plain, burned;
  burned.subtitleFile = srt;
  CodecPtr out = OutputContext(320, 240);
  int error = 0;
  // The same clip without subtitles is the reference: both runs differ in that one setting, so any
  // difference in a frame comes from the text.
  const std::vector<ff::FramePtr> a = Convert(*decoded_, plain, out.get());
  const std::vector<ff::FramePtr> b = Convert(*decoded_, burned, out.get(), &error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // 0.4 x 25 = 10 is the first frame with text and 0.8 x 25 = 20 the first without it again.
    const bool shown = i >= 10 && i < 20;  // 0.4 s to 0.8 s at 25 fps
    EXPECT_EQ(!SamePicture(a[i].get(), b[i].get()), shown) << "frame " << i;
  }
}

TEST_F(VideoFilterTest, BitmapSubtitlesAreOverlaidWhileShownOnly) {
  const std::string sub = (dir_->path() / "box.mkv").string();
  ASSERT_TRUE(MakeDvdSubtitles(sub, 400, 400));
  MCImageConvertArgs plain, burned;
  burned.subtitleFile = sub;
  CodecPtr out = OutputContext(320, 240);
  int error = 0;
  const std::vector<ff::FramePtr> a = Convert(*decoded_, plain, out.get());
  const std::vector<ff::FramePtr> b = Convert(*decoded_, burned, out.get(), &error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const bool shown = i >= 10 && i < 20;  // 0.4 s to 0.8 s, cleared afterwards
    EXPECT_EQ(!SamePicture(a[i].get(), b[i].get()), shown) << "frame " << i;
    if (shown) {
      // (130, 115) lies inside the box, which covers columns 100 to 163 and rows 100 to 131. Video
      // white is 235, so 200 tells it from a faint or half-transparent overlay.
      EXPECT_GT(Luma(b[i].get(), 130, 115), 200) << "frame " << i;
    }
  }
}

TEST_F(VideoFilterTest, GifPaletteFromTheFramesOrAFile) {
  const std::string png = (dir_->path() / "it's: palette.png").string();
  // One frame at the default 25 fps lasts 0.04 s, which is enough for palettegen to write its
  // single picture.
  ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=16x16:duration=0.04", "-vf", "palettegen", png}));
  // The first round names no file and has the palette made from the frames; the second reads the
  // picture just written, whose name also tests the escaping.
  for (const std::string& file : {std::string(), png}) {
    SCOPED_TRACE(file);
    MCImageConvertArgs args;
    args.gifPalette = true;
    args.paletteFile = file;
    CodecPtr out = OutputContext(160, 120);
    // Paletted output: the pixels are indexes, so the test looks at format and size, not at
    // brightness.
    out->pix_fmt = AV_PIX_FMT_PAL8;
    int error = 0;
    const std::vector<ff::FramePtr> frames = Convert(*decoded_, args, out.get(), &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(frames.size(), 25u);
    EXPECT_EQ(frames.back()->format, AV_PIX_FMT_PAL8);
    EXPECT_EQ(frames.back()->width, 160);
  }
}

// ---- graph texts ----

TEST(VideoFilterText, BuildersWriteTheirFilters) {
  struct Case {
    const char* name;
    int (*add)(MCVideoFilterPlus&);
    // The text as it stands while building: each filter ends in a semicolon, and its output label
    // is the filter's name with a number that runs on through the graph, as in hflip0 and vflip1.
    const char* text;
    // The size the next filter would see. At 45 degrees both sides grow to (1920 + 1080) x 0.7071
    // = 2121; a quarter turn swaps them.
    int width, height;
  } cases[] = {
      {"speed", [](MCVideoFilterPlus& f) { return f.AddSpeed(0.5); }, "[in]setpts=2.000000*PTS[setpts0];", 1920, 1080},
      {"crop", [](MCVideoFilterPlus& f) { return f.AddCrop(101, 75, 3, 4); }, "[in]crop=w=100:h=74:x=3:y=4[crop0];", 100, 74},
      {"rotate 45", [](MCVideoFilterPlus& f) { return f.AddRotate(45); },
       "[in]rotate=angle=45.000000*PI/180:out_w=2121:out_h=2121[rotate0];", 2121, 2121},
      {"rotate 180", [](MCVideoFilterPlus& f) { return f.AddRotate(180); }, "[in]hflip[hflip0];[hflip0]vflip[vflip1];", 1920, 1080},
      {"rotate 90", [](MCVideoFilterPlus& f) { return f.AddRotate(90.5); }, "[in]transpose=dir=clock[transpose0];", 1080, 1920},
      {"rotate 270", [](MCVideoFilterPlus& f) { return f.AddRotate(270); }, "[in]transpose=dir=cclock[transpose0];", 1080, 1920},
      {"rotate 0.5", [](MCVideoFilterPlus& f) { return f.AddRotate(0.5); }, "", 1920, 1080},
      {"colour", [](MCVideoFilterPlus& f) { return f.AddColorBalance(0.1, 0, -0.25); },
       "[in]colorbalance=rs=0.1:rm=0.1:rh=0.1:gs=0:gm=0:gh=0:bs=-0.25:bm=-0.25:bh=-0.25[colorbalance0];", 1920, 1080},
      {"pad", [](MCVideoFilterPlus& f) { return f.AddPad(640, 480, 0, 60); },
       "[in]pad=w=640:h=480:x=0:y=60:color=#000000[pad0];", 640, 480},
      {"gif", [](MCVideoFilterPlus& f) { return f.AddGifPalette(false, ""); },
       "[in]split[split0][split1];[split0]palettegen=stats_mode=single:reserve_transparent=0[palettegen2];"
       "[split1][palettegen2]paletteuse=new=1[paletteuse3];", 1920, 1080},
      {"gif file", [](MCVideoFilterPlus& f) { return f.AddGifPalette(true, "/p/a.png"); },
       "movie=filename='/p/a.png'[movie0];[in][movie0]paletteuse=diff_mode=rectangle[paletteuse1];", 1920, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MCVideoFilterPlus f(nullptr);
    // Set before the builder runs, because rotation works out its output size from it.
    f.SetSize(1920, 1080);
    // Having nothing to do is a success as well: 0.5 degrees counts as no rotation and adds no
    // text, just as 90.5 counts as 90.
    EXPECT_EQ(c.add(f), 0);
    EXPECT_EQ(f.GraphText().Text(), c.text);
    EXPECT_EQ(f.Width(), c.width);
    EXPECT_EQ(f.Height(), c.height);
  }
}

TEST(VideoFilterText, FinishChecksEveryLabel) {
  MCFilterGraphText t;
  // Starts as "x" so that the empty result below is seen to have been written.
  std::string text = "x";
  EXPECT_EQ(t.Finish({"in"}, {"out"}, &text), 0);  // nothing added
  EXPECT_EQ(text, "");
  t.AddFilter({"in"}, "hflip", {}, {"a"});
  t.AddFilter({"a"}, "vflip", {}, {"b"});
  // Label a is already taken up by vflip and b would be left open, so the ends do not match.
  EXPECT_EQ(t.Finish({"in"}, {"a"}, &text), AVERROR(EINVAL));
  // The failed attempt has left the filters as they were, and the right labels still work. The
  // finished text has no semicolon at its end.
  EXPECT_EQ(t.Finish({"in"}, {"b"}, &text), 0);
  EXPECT_EQ(text, "[in]hflip[a];[a]vflip[b]");

  // A snippet's labels are renamed; one that does not fit changes nothing.
  MCFilterGraphText chain;
  chain.AddFilter({"in"}, "null", {}, {"n0"});
  // The snippet's own ends, in and b, take the names n0 and end, while its inner label a joins the
  // two filters as before.
  EXPECT_TRUE(chain.InsertSnippet({"n0"}, t, {"end"}));
  EXPECT_EQ(chain.Text(), "[in]null[n0];[n0]hflip[a];[a]vflip[end];");
  EXPECT_EQ(chain.Finish({"in"}, {"end"}, &text), 0);
  // Two labels are offered to a snippet with one input; the next line offers one to a snippet with
  // no filters. Both are refused.
  EXPECT_FALSE(chain.InsertSnippet({"x", "y"}, t, {"end"}));
  EXPECT_FALSE(chain.InsertSnippet({"x"}, MCFilterGraphText(), {"end"}));
}

TEST(VideoFilterText, PathsAreEscaped) {
  // The path passes two parsers: the quotes shield it from the graph's, and the backslashes before
  // colon and backslash serve the option parser. C:\a\p.png becomes 'C\:\\a\\p.png'.
  EXPECT_EQ(EscapeFilterPath("C:\\a\\p.png"), "'C\\:\\\\a\\\\p.png'");
  EXPECT_EQ(EscapeSubtitlesPath("C:\\a\\s.srt"), "C\\:\\\\a\\\\s.srt");
  // Without surrounding quotes, a quote in the name needs a backslash of its own.
  EXPECT_EQ(EscapeSubtitlesPath("it's.srt"), "it\\'s.srt");
}

TEST(VideoFilterText, EscapedPaletteFileOpensThroughTheParser) {
  // A path with a quote, a colon and a backslash reaches the movie source intact.
  TempDir dir;
  const std::string png = (dir.path() / "it's: a\\b.png").string();
  ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "color=red:size=16x16", "-frames:v", "1", png}));
  // The deleter is given by hand because the graph is allocated here directly, not by the
  // converter.
  const ff::FilterGraphPtr graph(avfilter_graph_alloc(), {&avfilter_graph_free});
  // nullsink takes the movie's output, so the graph has no open ends and can be configured without
  // a buffer source or sink.
  const std::string text = "movie=filename=" + EscapeFilterPath(png) + ",nullsink";
  // The movie source opens its file when the parser creates it, so a path that was escaped wrongly
  // fails here already.
  EXPECT_GE(avfilter_graph_parse_ptr(graph.get(), text.c_str(), nullptr, nullptr, nullptr), 0) << text;
  EXPECT_GE(avfilter_graph_config(graph.get(), nullptr), 0);
}

}  // namespace
