// The waveform renderer driven step by step (no threads): the column ring,
// the reduction of block batches, and the picture it draws.
#include "ui/controls/wave_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/ui/controls/wave_test_util.h"

namespace {

void Push(CWaveRender& r, std::vector<int16_t> perChannel, int n = 1) {
  for (int i = 0; i < n; ++i) {
    CCaptureBlock b = MakeBlock(perChannel);
    r.PushBlock(&b);
  }
}

// Pixel (x, y) of a taken picture as it is shown (its columns are a ring).
std::uint32_t ShownPixel(const WavePicture& picture, int x, int y) {
  const int width = cairo_image_surface_get_width(picture.surface.get());
  return PixelOf(picture.surface.get(), (picture.origin + x) % width, y);
}

std::vector<WaveColumn> Cols(std::initializer_list<int> maxima) {
  std::vector<WaveColumn> out;
  for (int m : maxima) out.push_back({-m, m});
  return out;
}

TEST(WaveRing, AppendWrapsAndLinearizeGivesOldestFirst) {
  CWaveRing ring;
  ring.Append(Cols({1}).data(), 1);  // capacity 0: nothing
  EXPECT_TRUE(ring.Linearize().empty());
  ring.Reset(3);
  EXPECT_EQ(ring.Linearize(), Cols({0, 0, 0}));
  const auto five = Cols({1, 2, 3, 4, 5});
  ring.Append(five.data(), five.size());
  EXPECT_EQ(ring.Head(), 2);
  EXPECT_EQ(ring.Linearize(), Cols({3, 4, 5}));

  struct Case {
    int capacity;
    std::vector<WaveColumn> expect;
  } cases[] = {
      {5, Cols({0, 0, 3, 4, 5})},  // widening: zero columns before the old ones
      {2, Cols({4, 5})},           // narrowing: the newest stay
  };
  for (const Case& c : cases) {
    CWaveRing r = ring;
    r.ChangeCapacity(c.capacity);
    EXPECT_EQ(r.Linearize(), c.expect) << c.capacity;
  }
}

TEST(WaveRender, FiveQueuedBlocksWaitAndTheSixthReducesTheFiveOldest) {
  CWaveRender r;
  r.Resize(10, 20, 1, 441);
  CCaptureBlock first = MakeBlock({100});
  r.PushBlock(&first);
  EXPECT_TRUE(first.samples.empty());  // taken over, not copied
  Push(r, {-300}, 1);
  Push(r, {200}, 3);
  EXPECT_FALSE(r.ReduceBatch());
  EXPECT_EQ(r.QueuedBlocks(), 5);
  EXPECT_EQ(r.QueuedCommands(), 0u);
  int channels = 0;
  EXPECT_EQ(r.RingColumns(&channels).back(), WaveColumn{});

  Push(r, {30000});  // the 6th: not part of the batch
  EXPECT_TRUE(r.ReduceBatch());
  EXPECT_EQ(r.QueuedBlocks(), 1);
  EXPECT_EQ(r.QueuedCommands(), 1u);
  const auto cols = r.RingColumns(&channels);
  EXPECT_EQ(channels, 1);
  ASSERT_EQ(cols.size(), 10u);
  EXPECT_EQ(cols.back(), (WaveColumn{-300, 200}));
  EXPECT_FALSE(r.ReduceBatch());
}

TEST(WaveRender, ABlockArrivingAtAFullQueueLeavesOnlyItself) {
  CWaveRender r;
  r.Resize(10, 20, 1, 441);
  Push(r, {1000}, CWaveRender::kBlockCapacity);
  EXPECT_EQ(r.QueuedBlocks(), CWaveRender::kBlockCapacity);
  Push(r, {7});
  EXPECT_EQ(r.QueuedBlocks(), 1);
  Push(r, {5}, 5);
  ASSERT_TRUE(r.ReduceBatch());
  int channels = 0;
  EXPECT_EQ(r.RingColumns(&channels).back(), (WaveColumn{0, 7}));  // nothing of the dropped backlog
}

TEST(WaveRender, AStereoSourceKeepsBothChannelsButDrawsTheFirst) {
  CWaveRender r;
  r.Resize(8, 20, 2, 441);
  Push(r, {0, 32767}, 6);  // silent left, loud right
  ASSERT_TRUE(r.ReduceBatch());
  int channels = 0;
  const auto cols = r.RingColumns(&channels);
  EXPECT_EQ(channels, 2);
  ASSERT_EQ(cols.size(), 16u);
  EXPECT_EQ(cols[14], WaveColumn{});
  EXPECT_EQ(cols[15], (WaveColumn{0, 32767}));
  r.DrawPending();
  CairoSurfacePtr img = r.GetImage();
  for (int x = 1; x < 8; ++x) EXPECT_EQ(PaintedInColumn(img.get(), x), 1) << x;

  // A mono block now: the ring is rebuilt for one channel (half as many columns).
  Push(r, {20000}, 5);
  ASSERT_TRUE(r.ReduceBatch());
  EXPECT_EQ(r.RingColumns(&channels).size(), 8u);
  EXPECT_EQ(channels, 1);
}

TEST(WaveRender, ResizePublishesSilenceAsAOnePixelStripAboveTheCentre) {
  CWaveRender r;
  r.Resize(40, 20, 1, 441);
  CairoSurfacePtr img = r.GetImage();
  ASSERT_TRUE(img);
  EXPECT_EQ(cairo_image_surface_get_width(img.get()), 40);
  EXPECT_EQ(cairo_image_surface_get_height(img.get()), 20);
  for (int x = 1; x < 40; ++x) {
    EXPECT_EQ(PixelOf(img.get(), x, 9), CWaveRender::kWaveColor) << x;
    EXPECT_EQ(PaintedInColumn(img.get(), x), 1) << x;  // nothing on or below the line
  }

  // Without channels (or frames) nothing is drawn: an empty picture of the size.
  CWaveRender none;
  none.Resize(40, 20, 0, 441);
  ASSERT_TRUE(none.GetImage());
  EXPECT_EQ(PaintedInColumn(none.GetImage().get(), 20), 0);
}

TEST(WaveRender, FullScaleReachesBothEdgesAndTheOldestStepIsHidden) {
  CWaveRender r;
  r.Resize(10, 20, 1, 441);
  CCaptureBlock loud = MakeBlock({0});
  for (size_t i = 0; i < loud.samples.size(); ++i) loud.samples[i] = i % 2 ? 32767 : -32768;
  for (int batch = 0; batch < 10; ++batch) {  // fill every step of the ring
    for (int i = 0; i < 5; ++i) {
      CCaptureBlock b = MakeBlock({0});
      b.samples = loud.samples;
      r.PushBlock(&b);
    }
    if (batch == 0) continue;
    ASSERT_TRUE(r.ReduceBatch());
  }
  Push(r, {0});
  ASSERT_TRUE(r.ReduceBatch());
  EXPECT_LE(r.QueuedCommands(), CWaveRender::kCommandBound);  // bounded, however far drawing lags
  r.DrawPending();
  EXPECT_EQ(r.QueuedCommands(), 0u);
  CairoSurfacePtr img = r.GetImage();
  EXPECT_EQ(PaintedInColumn(img.get(), 5), 20);
  EXPECT_EQ(PixelOf(img.get(), 5, 0), CWaveRender::kWaveColor);
  EXPECT_EQ(PixelOf(img.get(), 5, 19), CWaveRender::kWaveColor);
  // x = 0 starts from the centre point, not from the oldest step.
  EXPECT_LT(PixelOf(img.get(), 0, 0) >> 24, 0x80u);
  EXPECT_LT(PixelOf(img.get(), 0, 19) >> 24, 0x80u);
}

TEST(WaveRender, WideningKeepsTheWaveAtTheRightEdgeAndNarrowingKeepsTheNewest) {
  CWaveRender r;
  r.Resize(10, 20, 1, 441);
  Push(r, {32767}, 6);
  ASSERT_TRUE(r.ReduceBatch());
  r.Resize(30, 20, 1, 441);  // publishes at once
  CairoSurfacePtr img = r.GetImage();
  EXPECT_EQ(cairo_image_surface_get_width(img.get()), 30);
  EXPECT_GE(PaintedInColumn(img.get(), 29), 10);
  for (int x = 1; x < 28; ++x) EXPECT_EQ(PaintedInColumn(img.get(), x), 1) << x;

  r.Resize(4, 20, 1, 441);
  int channels = 0;
  const auto cols = r.RingColumns(&channels);
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols.back().max, 32767);
}

// Each turn scrolls the kept picture and draws only the columns the new
// steps change; after many turns of one to three steps the picture is the
// one a whole redraw of the same ring makes.
TEST(WaveRender, ScrollingKeepsThePictureAWholeRedrawMakes) {
  CWaveRender scrolled, whole;
  for (CWaveRender* r : {&scrolled, &whole}) r->Resize(40, 24, 1, 441);
  int turn = 0;
  for (int batch = 0; batch < 70; ++batch) {
    const int16_t high = static_cast<int16_t>((batch * 7919) % 32767);
    const int16_t low = static_cast<int16_t>(-((batch * 104729) % 32768));
    for (CWaveRender* r : {&scrolled, &whole}) {
      for (int i = 0; i < CWaveRender::kBatchSize; ++i) {
        CCaptureBlock b = MakeBlock({0});
        for (size_t f = 0; f < b.samples.size(); ++f) b.samples[f] = f % 2 ? low : high;
        r->PushBlock(&b);
      }
      if (batch > 0) {
        ASSERT_TRUE(r->ReduceBatch());
      }
    }
    if (batch % 3 == turn % 3) {  // turns of 1, 2 and 3 new steps
      scrolled.DrawPending();
      ++turn;
    }
  }
  scrolled.DrawPending();
  whole.DrawPending();  // far more new steps than the width: drawn whole
  CairoSurfacePtr a = scrolled.GetImage(), b = whole.GetImage();
  // The rasteriser rounds the coverage of an edge pixel by its own path, so
  // antialiased edge pixels may differ by a few levels; nothing more.
  int worst = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>((PixelOf(a.get(), x, y) >> shift) & 0xFF) -
                                         static_cast<int>((PixelOf(b.get(), x, y) >> shift) & 0xFF)));
  EXPECT_LE(worst, 4);
  EXPECT_GT(PaintedInColumn(a.get(), 30), 4);  // a real wave, not two empty pictures

  // A turn without new steps publishes nothing.
  const std::uint64_t serial = scrolled.ImageSerial();
  scrolled.DrawPending();
  EXPECT_EQ(scrolled.ImageSerial(), serial);
}

// What a picture taken tells of its change rebuilds it from the one taken
// before: that one moved left, but for the first column and those from
// `rightFrom` on; over turns of one to three steps, takes of one or several
// pictures, and turns that publish nothing (a steady level). Each taken
// picture, brought up to date column by column, shows what a drawing of
// the whole ring shows, and the one the painter holds stays as it was.
TEST(WaveRender, ATakenPictureIsTheLastTakenMovedLeftButForTheColumnsItNames) {
  CWaveRender r, whole;
  r.Resize(40, 24, 1, 441);
  whole.Resize(40, 24, 1, 441);
  const auto pixels = [](const WavePicture& picture) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x) out.push_back(ShownPixel(picture, x, y));
    return out;
  };
  WavePictureChange change;
  std::uint64_t serial = 0;
  WavePicture before = r.TakeImage(&change, &serial);
  std::vector<std::uint32_t> held = pixels(before);
  EXPECT_TRUE(change.whole);  // nothing was taken before
  EXPECT_EQ(serial, r.ImageSerial());
  r.TakeImage(&change, nullptr);
  EXPECT_TRUE(change.None());
  Push(r, {0});  // the block the queue keeps behind
  Push(whole, {0});
  int compared = 0;
  for (int batch = 0; batch < 90; ++batch) {
    const int16_t level = batch >= 30 && batch < 48 ? 20000 : static_cast<int16_t>((batch * 7919) % 32767);
    Push(r, {level}, CWaveRender::kBatchSize);
    Push(whole, {level}, CWaveRender::kBatchSize);
    ASSERT_TRUE(r.ReduceBatch());
    ASSERT_TRUE(whole.ReduceBatch());
    if (batch % 3 != 1) r.DrawPending();
    if (batch % 4 != 3) continue;
    EXPECT_EQ(pixels(before), held) << batch;
    WavePicture after = r.TakeImage(&change, &serial);
    if (batch % 3 != 1) {
      whole.Resize(40, 24, 1, 441);  // keeps the ring, draws all of it
      EXPECT_EQ(pixels(after), pixels(whole.TakeImage(nullptr, nullptr))) << batch;
    }
    if (change.None()) {
      EXPECT_EQ(after, before);
      continue;
    }
    ASSERT_FALSE(change.whole) << batch;
    ASSERT_GT(change.shift, 0);
    ASSERT_LE(change.rightFrom, 40 - change.shift - 1);
    int differing = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 1; x < change.rightFrom; ++x)
        differing += ShownPixel(after, x, y) != ShownPixel(before, x + change.shift, y);
    EXPECT_EQ(differing, 0) << batch;
    ++compared;
    before = after;
    held = pixels(before);
  }
  EXPECT_GT(compared, 12);
  r.Resize(30, 24, 1, 441);
  r.TakeImage(&change, nullptr);
  EXPECT_TRUE(change.whole);
}

// A turn whose picture comes out as the last one published (silence, or a
// steady level once it fills the width) publishes nothing and tells nobody;
// a step of another height publishes again.
TEST(WaveRender, APictureLikeTheLastPublishedIsNotPublishedAgain) {
  CWaveRender r;
  r.Resize(8, 20, 1, 441);
  int told = 0;
  r.SetPublishedHandler([&told] { ++told; });
  auto turn = [&](int16_t level) {
    const std::uint64_t serial = r.ImageSerial();
    Push(r, {level}, CWaveRender::kBatchSize);
    EXPECT_TRUE(r.ReduceBatch());
    r.DrawPending();
    return r.ImageSerial() != serial;
  };
  Push(r, {0});  // the block the queue keeps behind
  EXPECT_FALSE(turn(0));  // silence scrolls into the flat line
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(turn(12000)) << i;  // the level moves in from the right
  EXPECT_FALSE(turn(12000));  // ... and now fills the shown steps
  EXPECT_FALSE(turn(12000));
  EXPECT_TRUE(turn(30000));
  EXPECT_EQ(told, 8);
  EXPECT_GT(PaintedInColumn(r.GetImage().get(), 7), PaintedInColumn(r.GetImage().get(), 3) + 5);
}

}  // namespace

// However many batches are reduced before the draw thread gets its turn, one
// redraw waits; the turn draws the ring as it is then.
TEST(WaveRender, RedrawRequestsCoalesceUntilTheDrawTurn) {
  CWaveRender r;
  r.Resize(10, 20, 1, 441);
  for (int batch = 0; batch < 4; ++batch) {
    Push(r, {static_cast<int16_t>(8000 * (batch + 1))}, 5);
    if (batch > 0) {
      ASSERT_TRUE(r.ReduceBatch());
    }
    EXPECT_EQ(r.QueuedCommands(), batch > 0 ? 1u : 0u);
  }
  Push(r, {0});
  ASSERT_TRUE(r.ReduceBatch());
  EXPECT_EQ(r.QueuedCommands(), 1u);
  r.DrawPending();
  EXPECT_EQ(r.QueuedCommands(), 0u);
  int channels = 0;
  EXPECT_EQ(r.RingColumns(&channels).back(), (WaveColumn{0, 32000}));
  // The picture holds the newest step, far taller than the silence before the first.
  CairoSurfacePtr img = r.GetImage();
  EXPECT_GT(PaintedInColumn(img.get(), 9), PaintedInColumn(img.get(), 2) + 5);

  // Drawn: the next batch asks again.
  Push(r, {30000}, 5);
  ASSERT_TRUE(r.ReduceBatch());
  EXPECT_EQ(r.QueuedCommands(), 1u);
}

// The reduce thread is woken once a picture's batches and the block kept
// behind are queued; it reduces them all and asks for one redraw, so the
// columns of a picture come out in one picture. Blocks short of a picture
// are reduced when the capture side says no more come (a pause).
TEST(WaveRender, APicturesColumnsAreReducedInOneWakeAndPublishedAsOne) {
  CWaveRender r;
  r.Resize(40, 20, 1, 441);
  int told = 0;
  r.SetPublishedHandler([&told] { ++told; });
  r.StartThreads();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Push(r, {10000}, CWaveRender::kBatchSize * CWaveRender::kFrameBatches);
  EXPECT_EQ(r.QueuedBlocks(), CWaveRender::kBatchSize * CWaveRender::kFrameBatches);  // not a picture yet
  Push(r, {20000});
  while (r.AnnouncedCount() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(r.QueuedBlocks(), 1);
  r.StopThreads();  // joins: the turn that published has told its handler
  EXPECT_EQ(told, 1);
  int channels = 0;
  const auto cols = r.RingColumns(&channels);
  EXPECT_EQ(cols[cols.size() - 1], (WaveColumn{0, 10000}));
  EXPECT_EQ(cols[cols.size() - 2], (WaveColumn{0, 10000}));
  EXPECT_EQ(cols[cols.size() - 3], WaveColumn{});

  r.StartThreads();
  Push(r, {25000}, CWaveRender::kBatchSize);
  r.WorkOffQueued();
  while (r.AnnouncedCount() < 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  r.StopThreads();
  EXPECT_EQ(told, 2);
  EXPECT_EQ(r.QueuedBlocks(), 1);
  EXPECT_EQ(r.RingColumns(&channels).back(), (WaveColumn{0, 25000}));
}

// While its owner cannot show the picture, a draw turn draws nothing and
// publishes nothing; once it can, the picture owed is asked for and drawn
// with every column that came meanwhile.
TEST(WaveRender, NothingIsDrawnWhileThePictureCannotBeSeen) {
  CWaveRender r;
  r.Resize(20, 20, 1, 441);
  Push(r, {0});  // the block the queue keeps behind
  r.SetShowing(false);
  const std::uint64_t serial = r.ImageSerial();
  for (int16_t level : {8000, 16000, 24000}) {
    Push(r, {level}, CWaveRender::kBatchSize);
    ASSERT_TRUE(r.ReduceBatch());
    r.DrawPending();
    EXPECT_EQ(r.QueuedCommands(), 0u);
  }
  EXPECT_EQ(r.ImageSerial(), serial);
  EXPECT_EQ(PaintedInColumn(r.GetImage().get(), 19), 1);  // still the flat line

  r.SetShowing(true);
  EXPECT_EQ(r.QueuedCommands(), 1u);  // the picture owed
  r.DrawPending();
  EXPECT_EQ(r.ImageSerial(), serial + 1);
  CairoSurfacePtr img = r.GetImage();
  EXPECT_EQ(PaintedInColumn(img.get(), 19), 7);  // the newest step: 24000 of 32767 of 10 pixels
  EXPECT_EQ(PaintedInColumn(img.get(), 10), 1);  // the silence before the first
  r.SetShowing(true);  // nothing owed now
  EXPECT_EQ(r.QueuedCommands(), 0u);
}

// Blocks pushed faster than the reduce thread wakes are all reduced but the
// last batch, though no further block comes to wake it again.
TEST(WaveRender, TheReduceThreadWorksOffEveryBatchAWakeFinds) {
  CWaveRender r;
  r.Resize(40, 20, 1, 441);
  Push(r, {1000}, 4 * CWaveRender::kBatchSize + 1);  // one wake for them all
  r.StartThreads();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (r.QueuedBlocks() > CWaveRender::kBatchSize && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(r.QueuedBlocks(), 1);
  r.StopThreads();
}

// The canvas lock covers the drawing and the copy, not only the replacement:
// resizing while the threads draw never touches a freed canvas.
TEST(WaveRender, ResizingWhileTheThreadsDrawKeepsTheCanvasAlive) {
  CWaveRender r;
  r.Resize(40, 20, 1, 441);
  r.StartThreads();
  std::atomic<bool> done{false};
  std::thread capture([&] {
    for (int16_t v = 0; !done; v = static_cast<int16_t>((v + 997) % 30000)) {
      CCaptureBlock b = MakeBlock({v});
      r.PushBlock(&b);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 200; ++i) r.Resize(20 + i % 30, 10 + i % 15, 1, 441);
  done = true;
  capture.join();
  r.StopThreads();
  r.Resize(33, 17, 1, 441);
  CairoSurfacePtr img = r.GetImage();
  ASSERT_TRUE(img);
  EXPECT_EQ(cairo_image_surface_get_width(img.get()), 33);
  EXPECT_EQ(cairo_image_surface_get_height(img.get()), 17);
}
