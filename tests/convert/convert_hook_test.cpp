// The normal hook on a machine driven by hand: the video frame-rate grid,
// the progress cadence and stopping a cancelled run.
#include <gtest/gtest.h>

#include "convert/convert_context.h"
#include "convert/convert_hook.h"
#include "tests/convert/media_maker.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives ConvertHook by writing the state machine's previous and current state by hand and calling
// StatePrepare once per step, so no real run is needed. The hook answers through the same machine:
// it moves currentState on to drop a frame and clears running to stop. Reads are reported through
// the context's progress sink, which this class counts.
class CountingSink : public IConvertProgress {
 public:
  bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return ++reads, true; }
  bool OnWriteProgress(const std::wstring&, int64_t, int64_t) override { return ++writes, true; }
  int reads = 0, writes = 0;
};

TEST(ConvertHook, KeepsVideoFramesOnTheFrameRateGrid) {
  testsupport::TempDir dir;
  const auto video = dir / "v.avi";
  ASSERT_TRUE(converttest::RunFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mjpeg", video.string()}));
  for (double factor : {1.0, 0.5}) {
    MCConvertParams job;
    job.frameRateFactor = factor;
    MCStateMachine m(job, video.string(), "out.avi");
    m.demuxer = std::make_unique<MCDeMuxerBase>();
    ASSERT_EQ(m.demuxer->InitDeMuxer(video.c_str(), nullptr), 0);
    m.inStreams[AVMEDIA_TYPE_VIDEO] = m.demuxer->FormatContext()->streams[m.demuxer->BestVideo()];
    m.frame.reset(av_frame_alloc());
    ConvertHook hook(nullptr);
    m.previousState = kStateInit;
    m.currentState = kStateDeMux;
    // The step from Init to DeMux is presented once, before any frame, with the demuxer, video
    // stream and frame already in place.
    hook.StatePrepare(&m);
    const AVRational tb = m.inStreams[AVMEDIA_TYPE_VIDEO]->time_base;
    int kept = 0;
    for (int i = 0; i < 10; ++i) {
      // Both states are set again for each frame, because dropping one rewrites them.
      m.previousState = kStateDeCode;
      m.currentState = kStateConvert;
      m.currentKind = AVMEDIA_TYPE_VIDEO;
      // At factor 0.5 frame i falls at slot i/2: 0, 0.5, 1 and 1.5 round to 0, 1, 1 and 2, so
      // frame 2 repeats slot 1 and is dropped.
      m.frame->pts = av_rescale_q(i, AVRational{1, 25}, tb);
      hook.StatePrepare(&m);
      if (m.currentState == kStateConvert) ++kept;
      else EXPECT_EQ(m.previousState, kStateConvert);
    }
    // Half the rate keeps every other frame: slots round to nearest, so
    // frames 0, 1, 3, 5, 7 and 9 each open a new slot.
    EXPECT_EQ(kept, factor == 1.0 ? 10 : 6) << factor;
  }
}

TEST(ConvertHook, ReportsEverySecondPacketAndStopsACancelledRun) {
  MCConvertContext context;
  CountingSink sink;
  context.progress = &sink;
  MCConvertParams job;  // progressInterval 1
  MCStateMachine m(job, "in.mp3", "out.mp3");
  m.fileSize = 1000;
  m.decoders[AVMEDIA_TYPE_AUDIO] = std::make_unique<MCDeCoderBase>();
  ConvertHook hook(&context);
  for (int i = 1; i <= 6; ++i) {
    m.bytesRead = i * 100;
    m.previousState = kStateDeMux;
    m.currentState = kStateDeCode;
    hook.StatePrepare(&m);
  }
  EXPECT_EQ(sink.reads, 3);  // packets 1, 3 and 5
  EXPECT_TRUE(m.running.load());
  context.running = false;
  // By the cadence this seventh call would report again, so an unchanged count shows that
  // cancelling suppresses progress.
  hook.StatePrepare(&m);
  EXPECT_FALSE(m.running.load());
  EXPECT_TRUE(m.decoders[AVMEDIA_TYPE_AUDIO]->IsAborted());
  EXPECT_EQ(sink.reads, 3);  // no progress once cancelled
}

}  // namespace
