// The live waveform control in a window: started on a device (the fake
// back-end's square wave, or the test audio server's microphone), paused,
// stopped and resized.
#include "ui/controls/ctrl_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "audio/capture_tap.h"
#include "audio/device_backend.h"
#include "platform/os/window_timers.h"
#include "platform/kit/object_factory.h"
#include "tests/support/audio_server.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/signal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_player.h"
#include "tests/ui/controls/ui_fixture.h"
#include "tests/ui/controls/wave_test_util.h"

namespace {

using namespace std::chrono_literals;
using SOUI::SCtrlAudio;

constexpr std::uint32_t kBackground = 0xFF102030;
constexpr int kLeft = 10, kTop = 10;  // the control's place in the window

// Waits until `done` holds, bounded far beyond what a busy machine needs.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The tallest painted column among the newest `n` of the published picture.
int NewestHeight(SCtrlAudio* wave, int n = 10) {
  CairoSurfacePtr img = wave->GetRender().GetImage();
  if (!img) return 0;
  const int w = cairo_image_surface_get_width(img.get());
  int tallest = 0;
  for (int x = std::max(0, w - n); x < w; ++x) tallest = std::max(tallest, PaintedInColumn(img.get(), x));
  return tallest;
}

// A test window that counts the timer ticks it is sent.
class CountingHost : public SOUI::SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override {
    if (msg == WM_TIMER) ++ticks;
    return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
  }
  int ticks = 0;
};

class WaveWindow : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterFactory(SOUI::TplSObjectFactory<SCtrlAudio>());
  }
  void OpenWindow() {
    ASSERT_TRUE(host_.Create(nullptr));
    host_.ShowWindow(SW_SHOW);
    host_.UpdateLayoutNow();
    wave_ = host_.GetRoot()->FindChildByName2<SCtrlAudio>(L"wave_mic");
    ASSERT_NE(wave_, nullptr);
    wave_->GetRecorder().GetDevice().ModifyInfo([](CqDevInfo& info) { info.type = DEV_TYPE_MIC; });
    wave_->GetRecorder().SetDeviceName(kDeviceInCaptureDefault);
    wave_->GetRecorder().SetDeviceId(L"");
  }
  void TearDown() override {
    if (wave_) wave_->Stop();
    host_.DestroyWindow();
    SetAudioBackend(nullptr);
    UiControlsTest::TearDown();
  }
  std::uint32_t ScreenPixel(int x, int y) {
    SOUI::SBitmap* shot = host_.Snapshot();
    if (!shot) return 0;
    const std::uint32_t p = shot->PixelAt(x, y);
    shot->Release();
    return p;
  }
  void SetWidth(int width) {
    const std::wstring pos = std::to_wstring(kLeft) + L"," + std::to_wstring(kTop) + L",@" + std::to_wstring(width) + L",@40";
    wave_->SetAttribute(L"pos", pos.c_str());
    host_.UpdateLayoutNow();
  }

  CountingHost host_{L"LAYOUT:wave/wnd_wave"};
  SCtrlAudio* wave_ = nullptr;
};

class WaveControlTest : public WaveWindow {
 protected:
  void SetUp() override {
    WaveWindow::SetUp();
    // One microphone whose blocks come every 10 ms, a square wave at the
    // amplitude a test sets (0: silence).
    m_backend = std::make_shared<FakeAudioBackend>();
    m_backend->table.rows = {MicRow("Tone microphone", "tone-mic", kChannels)};
    m_backend->table.defaultIn = 0;
    m_backend->realTime = true;
    SetAudioBackend(m_backend);
    OpenWindow();
  }
  // Both waveforms of the window fed from taps of their own and started, on
  // the virtual timer clock; the window's second waveform, or null.
  SCtrlAudio* StartBothFromTaps() {
    SCtrlAudio* other = host_.GetRoot()->FindChildByName2<SCtrlAudio>(L"wave_speaker");
    if (!other) return nullptr;
    m_tapA->SetFormat({1, 441, 44100});
    m_tapB->SetFormat({1, 441, 44100});
    wave_->FeedFrom(m_tapA);
    other->FeedFrom(m_tapB);
    UseVirtualTimerClock(true);
    wave_->Start();
    other->Start();
    return other;
  }
  // Blocks enough for one new picture (its columns and the block the queue
  // keeps behind), of a different height each time.
  void FeedColumn(CCaptureTap& tap) {
    m_level += 3000;
    const int queued = (&tap == m_tapB.get() ? Other() : wave_)->GetRender().QueuedBlocks();
    for (int i = queued; i <= CWaveRender::kBatchSize * CWaveRender::kFrameBatches; ++i) {
      CCaptureBlock block = MakeBlock({static_cast<int16_t>(m_level)});
      tap.Deliver(&block);
    }
  }
  SCtrlAudio* Other() { return host_.GetRoot()->FindChildByName2<SCtrlAudio>(L"wave_speaker"); }
  // One new picture's columns, and the picture published and announced to the waveform
  // (the request it posts not taken up yet): the moment the waveform notes on
  // the virtual clock is then the one the test means.
  bool FeedAndAwaitPicture(SCtrlAudio* wave, CCaptureTap& tap) {
    const std::uint64_t announced = wave->GetRender().AnnouncedCount();
    FeedColumn(tap);
    return WaitUntil([&] { return wave->GetRender().AnnouncedCount() != announced; });
  }
  static constexpr int kChannels = 2;
  static constexpr int kRate = 48000;  // the fake microphone's default
  // The square wave's amplitudes: about half of full scale (~10 px each way),
  // and one that only a block delivered while paused could draw.
  static constexpr int kPlaying = 16000;
  static constexpr int kLouder = 30000;
  std::shared_ptr<FakeAudioBackend> m_backend;
  std::shared_ptr<CCaptureTap> m_tapA = std::make_shared<CCaptureTap>(), m_tapB = std::make_shared<CCaptureTap>();
  int m_level = 4000;
};

TEST_F(WaveControlTest, StartsFlatFollowsTheSourcePausesAndStopsKeepingThePicture) {
  EXPECT_TRUE(wave_->IsClass(L"audioWave"));
  EXPECT_TRUE(wave_->IsClass(L"window"));
  wave_->Start();
  ASSERT_EQ(wave_->State().load(), SCtrlAudio::STATE_RUNNING);
  EXPECT_EQ(wave_->GetChannels(), kChannels);
  EXPECT_EQ(wave_->GetFramesPerBuffer(), kRate / 100);
  EXPECT_TRUE(wave_->GetRender().ThreadsRunning());

  // A flat line at once, drawn into the window over its background.
  CairoSurfacePtr flat = wave_->GetRender().GetImage();
  ASSERT_TRUE(flat);
  EXPECT_EQ(cairo_image_surface_get_width(flat.get()), 120);
  EXPECT_EQ(cairo_image_surface_get_height(flat.get()), 40);
  EXPECT_EQ(PaintedInColumn(flat.get(), 60), 1);
  EXPECT_EQ(ScreenPixel(kLeft + 60, kTop + 19), CWaveRender::kWaveColor);
  EXPECT_EQ(ScreenPixel(kLeft + 60, kTop + 25), kBackground);

  m_backend->inputSquareAmplitude = kPlaying;
  ASSERT_TRUE(WaitUntil([&] { return NewestHeight(wave_) >= 16; })) << NewestHeight(wave_);
  EXPECT_EQ(ScreenPixel(kLeft + 119, kTop + 14), CWaveRender::kWaveColor);

  // Widening while running: the wave stays at the right edge.
  SetWidth(160);
  CairoSurfacePtr wide = wave_->GetRender().GetImage();
  EXPECT_EQ(cairo_image_surface_get_width(wide.get()), 160);
  EXPECT_GE(NewestHeight(wave_), 16);

  // Paused: blocks are ignored and the columns stand still. A block taken
  // before the pause may still reach the ring; the louder wave the device
  // makes from the pause on must not, once the device has delivered 50
  // blocks of it (the capture thread hands each on as it comes) and the
  // renderer has worked off its queue.
  wave_->State().fetch_or(SCtrlAudio::STATE_PAUSED);
  m_backend->inputSquareAmplitude = kLouder;
  const long pausedAt = m_backend->callbacks.load();
  ASSERT_TRUE(WaitUntil([&] { return m_backend->callbacks.load() >= pausedAt + 50; }));
  ASSERT_TRUE(WaitUntil([&] { return wave_->GetRender().QueuedBlocks() <= CWaveRender::kBatchSize; }));
  int channels = 0;
  const auto paused = wave_->GetRender().RingColumns(&channels);
  EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](const WaveColumn& c) {
    return c.max <= kPlaying && c.min >= -kPlaying;
  })) << "a block delivered while paused was drawn";
  m_backend->inputSquareAmplitude = 0;
  wave_->State().fetch_and(~SCtrlAudio::STATE_PAUSED);
  ASSERT_TRUE(WaitUntil([&] { return NewestHeight(wave_, 3) == 1; }));

  m_backend->inputSquareAmplitude = kPlaying;
  ASSERT_TRUE(WaitUntil([&] { return NewestHeight(wave_, 3) >= 16; }));
  wave_->Stop();
  EXPECT_EQ(wave_->State().load(), 0);
  EXPECT_FALSE(wave_->GetRender().ThreadsRunning());
  EXPECT_FALSE(wave_->GetRecorder().IsRunning());
  const auto zeroed = wave_->GetRender().RingColumns(&channels);
  EXPECT_TRUE(std::all_of(zeroed.begin(), zeroed.end(), [](const WaveColumn& c) { return c == WaveColumn{}; }));
  CairoSurfacePtr last = wave_->GetRender().GetImage();
  EXPECT_GE(NewestHeight(wave_, 3), 16);  // the last picture stays
  EXPECT_EQ(ScreenPixel(kLeft + 159, kTop + 14), CWaveRender::kWaveColor);

  // Resized while stopped: a picture of the old size is not drawn.
  SetWidth(100);
  EXPECT_EQ(wave_->GetRender().GetImage(), last);
  EXPECT_EQ(ScreenPixel(kLeft + 50, kTop + 19), kBackground);
  EXPECT_EQ(ScreenPixel(kLeft + 99, kTop + 14), kBackground);

  // Started again: a flat line of the new size at once.
  m_backend->inputSquareAmplitude = 0;
  wave_->Start();
  CairoSurfacePtr again = wave_->GetRender().GetImage();
  EXPECT_EQ(cairo_image_surface_get_width(again.get()), 100);
  EXPECT_EQ(PaintedInColumn(again.get(), 99), 1);
  EXPECT_EQ(ScreenPixel(kLeft + 50, kTop + 19), CWaveRender::kWaveColor);
}

TEST_F(WaveControlTest, AltBrushColoursTheWaveAndBlocksAreIgnoredWhileStopped) {
  CCaptureBlock block = MakeBlock({1000});
  EXPECT_EQ(wave_->OnData(&block), 0);
  EXPECT_EQ(wave_->GetRender().QueuedBlocks(), 0);
  EXPECT_FALSE(block.samples.empty());  // left alone

  for (int i = 0; i < 8; ++i) wave_->UseAltBrush(i);
  EXPECT_EQ(wave_->GetRender().PaletteColor(7), CWaveRender::kAltColor);
  EXPECT_EQ(wave_->GetRender().PaletteColor(8), 0x0FFF9623u);
  wave_->Start();
  EXPECT_EQ(ScreenPixel(kLeft + 60, kTop + 19), CWaveRender::kAltColor);
}

// Fed from a recording's blocks through a tap: no device of its own is
// opened, the tap's blocks make the picture, and Stop detaches it.
TEST_F(WaveControlTest, FedFromATapItShowsTheRecordingsBlocksAndOpensNoDevice) {
  auto tap = std::make_shared<CCaptureTap>();
  wave_->FeedFrom(tap);
  wave_->Start();  // the tap's source is not open: stays stopped
  EXPECT_EQ(wave_->State().load(), 0);

  tap->SetFormat({1, 441, 44100});
  wave_->Start();
  ASSERT_EQ(wave_->State().load(), SCtrlAudio::STATE_RUNNING);
  EXPECT_FALSE(wave_->GetRecorder().IsRunning());
  EXPECT_EQ(wave_->GetChannels(), 1);
  EXPECT_EQ(wave_->GetFramesPerBuffer(), 441);
  EXPECT_EQ(NewestHeight(wave_), 1);  // the flat line at once
  for (int i = 0; i < 12; ++i) {
    CCaptureBlock block = MakeBlock({16000});
    for (size_t f = 1; f < block.samples.size(); f += 2) block.samples[f] = -16000;  // both ways, as a tone
    tap->Deliver(&block);
    EXPECT_TRUE(block.samples.empty());  // taken over, not copied
  }
  ASSERT_TRUE(WaitUntil([&] { return NewestHeight(wave_) >= 16; })) << NewestHeight(wave_);

  wave_->Stop();
  CCaptureBlock after = MakeBlock({16000});
  tap->Deliver(&after);
  EXPECT_FALSE(after.samples.empty());  // detached: nobody took it
}

// A tick repaints only a picture it has not shown, and only while the
// window can be seen: not hidden, minimised or covered by other windows.
TEST_F(WaveControlTest, ATickRepaintsOnlyANewPictureOfAShownWindow) {
  auto tap = std::make_shared<CCaptureTap>();
  tap->SetFormat({1, 441, 44100});
  wave_->FeedFrom(tap);
  wave_->Start();
  const SOUI::CRect area = wave_->GetWindowRect();
  auto tick = [&] {
    host_.TakeDirtyRect();
    wave_->SSendMessage(WM_TIMER, SCtrlAudio::TIMER_WAVE_REFRESH);
    return !(host_.TakeDirtyRect() & area).IsRectEmpty();
  };
  int level = 6000;
  auto newPicture = [&] {
    const std::uint64_t serial = wave_->GetRender().ImageSerial();
    level += 2000;
    for (int i = wave_->GetRender().QueuedBlocks(); i <= CWaveRender::kBatchSize * CWaveRender::kFrameBatches; ++i) {
      CCaptureBlock block = MakeBlock({static_cast<int16_t>(level)});
      tap->Deliver(&block);
    }
    return WaitUntil([&] { return wave_->GetRender().ImageSerial() != serial; });
  };
  EXPECT_TRUE(tick());  // the flat line is not painted yet
  SOUI::SBitmap* shot = host_.Snapshot();  // paints
  if (shot) shot->Release();
  EXPECT_FALSE(tick());  // nothing new
  ASSERT_TRUE(newPicture());
  EXPECT_TRUE(tick());

  host_.ShowWindow(SW_HIDE);
  ASSERT_TRUE(newPicture());
  EXPECT_FALSE(tick());
  host_.ShowWindow(SW_SHOW);
  EXPECT_TRUE(tick());
  host_.ShowWindow(SW_MINIMIZE);
  ASSERT_TRUE(newPicture());
  EXPECT_FALSE(tick());
  host_.ShowWindow(SW_RESTORE);
  EXPECT_TRUE(tick());  // the picture that came while minimised
  EXPECT_FALSE(tick());
  host_.OnNativeObscured(true);  // other windows cover it all
  ASSERT_TRUE(newPicture());
  EXPECT_FALSE(tick());
  host_.OnNativeObscured(false);
  EXPECT_TRUE(tick());

  wave_->Stop();
}

// A window that cannot be seen gets no more pictures drawn: the renderer,
// told so by the first tick that could not show one, draws nothing however
// many columns come, until the waveform is painted again; then the picture
// it owes, with every column that came meanwhile, is drawn and shown.
TEST_F(WaveControlTest, NothingIsDrawnForAWindowThatCannotBeSeen) {
  wave_->FeedFrom(m_tapA);
  m_tapA->SetFormat({1, 441, 44100});
  UseVirtualTimerClock(true);
  wave_->Start();
  SOUI::SBitmap* shot = host_.Snapshot();
  if (shot) shot->Release();
  host_.ShowWindow(SW_MINIMIZE);
  ASSERT_TRUE(FeedAndAwaitPicture(wave_, *m_tapA));  // drawn before anyone knew
  AdvanceVirtualClock(SCtrlAudio::WAVE_FRAME_MS);  // the tick that finds it minimised
  EXPECT_FALSE(wave_->GetRender().Showing());
  const std::uint64_t serial = wave_->GetRender().ImageSerial();
  for (int i = 0; i < 4; ++i) {
    FeedColumn(*m_tapA);
    ASSERT_TRUE(WaitUntil([&] { return wave_->GetRender().QueuedBlocks() <= CWaveRender::kBatchSize; }));
  }
  int channels = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const auto columns = wave_->GetRender().RingColumns(&channels);
    return !columns.empty() && columns.back().max == m_level;
  }));
  EXPECT_TRUE(WaitUntil([&] { return wave_->GetRender().QueuedCommands() == 0; }));
  EXPECT_EQ(wave_->GetRender().ImageSerial(), serial);

  host_.ShowWindow(SW_RESTORE);
  shot = host_.Snapshot();  // the restored window's paint
  if (shot) shot->Release();
  EXPECT_TRUE(wave_->GetRender().Showing());
  ASSERT_TRUE(WaitUntil([&] { return wave_->GetRender().ImageSerial() != serial; }));
  EXPECT_GE(NewestHeight(wave_, 3), m_level * 20 / 32767 - 1);  // the newest column's height
  wave_->Stop();
  UseVirtualTimerClock(false);
}

// The refresh timer runs only while a picture waits: the draw thread's new
// picture starts it, the tick that shows the picture stops it, and nothing
// ticks while nothing new is drawn. Two waveforms of a window each show
// their own pictures; a hidden window is not repainted and, once it was
// asked, is not woken again until it is painted.
TEST_F(WaveControlTest, TheTimerTicksOnlyWhileAPictureWaitsToBeShown) {
  SCtrlAudio* other = StartBothFromTaps();
  ASSERT_NE(other, nullptr);
  CCaptureTap &tapA = *m_tapA, &tapB = *m_tapB;
  SOUI::SBitmap* shot = host_.Snapshot();  // both flat lines painted
  if (shot) shot->Release();
  host_.ticks = 0;
  AdvanceVirtualClock(3 * SCtrlAudio::WAVE_FRAME_MS);
  EXPECT_EQ(host_.ticks, 0);  // nothing waits

  // Moves the virtual clock one period at a time until `wave` is repainted
  // (bounded in real time: the draw thread publishes on its own).
  auto shownByTick = [&](SCtrlAudio* wave) {
    const SOUI::CRect area = wave->GetWindowRect();
    return WaitUntil(
        [&] {
          host_.TakeDirtyRect();
          AdvanceVirtualClock(SCtrlAudio::WAVE_FRAME_MS);
          return !(host_.TakeDirtyRect() & area).IsRectEmpty();
        });
  };
  for (SCtrlAudio* wave : {wave_, other}) {
    host_.ticks = 0;
    FeedColumn(wave == wave_ ? tapA : tapB);
    EXPECT_TRUE(shownByTick(wave));
    EXPECT_EQ(host_.ticks, 1);  // the one tick that showed it
    shot = host_.Snapshot();
    if (shot) shot->Release();
    AdvanceVirtualClock(3 * SCtrlAudio::WAVE_FRAME_MS);
    EXPECT_EQ(host_.ticks, 1);  // and the timer stopped again
  }

  // Minimised: the first new picture costs one tick that repaints nothing;
  // the next ones are not drawn and wake nobody. Restored and painted, pictures are shown again.
  host_.ShowWindow(SW_MINIMIZE);
  host_.TakeDirtyRect();
  host_.ticks = 0;
  const std::uint64_t announced = wave_->GetRender().AnnouncedCount();
  FeedColumn(tapA);
  ASSERT_TRUE(WaitUntil([&] {
    AdvanceVirtualClock(SCtrlAudio::WAVE_FRAME_MS);
    return host_.ticks == 1;
  }));
  EXPECT_TRUE(host_.TakeDirtyRect().IsRectEmpty());
  FeedColumn(tapA);  // reduced, but not drawn
  int channels = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const auto columns = wave_->GetRender().RingColumns(&channels);
    return !columns.empty() && columns.back().max == m_level;
  }));
  AdvanceVirtualClock(3 * SCtrlAudio::WAVE_FRAME_MS);
  EXPECT_EQ(host_.ticks, 1);
  EXPECT_EQ(wave_->GetRender().AnnouncedCount(), announced + 1);
  EXPECT_TRUE(host_.TakeDirtyRect().IsRectEmpty());
  host_.ShowWindow(SW_RESTORE);
  shot = host_.Snapshot();  // the restored window's paint shows the newest picture
  if (shot) shot->Release();
  FeedColumn(tapA);
  EXPECT_TRUE(shownByTick(wave_));

  // Stopped: a picture is not waited for any more.
  wave_->Stop();
  other->Stop();
  host_.ticks = 0;
  AdvanceVirtualClock(3 * SCtrlAudio::WAVE_FRAME_MS);
  EXPECT_EQ(host_.ticks, 0);
  UseVirtualTimerClock(false);
}

// Two waveforms of a window whose pictures are ready within one period are
// shown by one tick: the second picture finds the first one's tick due and
// asks for none of its own. A waveform stopped while its tick is due does
// not keep the other's picture from being shown.
TEST_F(WaveControlTest, PicturesOfBothWaveformsReadyWithinATickAreShownByOneTick) {
  SCtrlAudio* other = StartBothFromTaps();
  ASSERT_NE(other, nullptr);
  CCaptureTap &tapA = *m_tapA, &tapB = *m_tapB;
  auto paint = [&] {
    SOUI::SBitmap* shot = host_.Snapshot();
    if (shot) shot->Release();
    host_.TakeDirtyRect();
  };
  paint();
  auto shown = [&](const SOUI::CRect& dirty, SCtrlAudio* wave) { return !(dirty & wave->GetWindowRect()).IsRectEmpty(); };

  host_.ticks = 0;
  ASSERT_TRUE(FeedAndAwaitPicture(wave_, tapA));
  PumpUiMessages();  // its tick is due
  ASSERT_TRUE(FeedAndAwaitPicture(other, tapB));
  PumpUiMessages();
  AdvanceVirtualClock(SCtrlAudio::WAVE_FRAME_MS);
  SOUI::CRect dirty = host_.TakeDirtyRect();
  EXPECT_EQ(host_.ticks, 1);
  EXPECT_TRUE(shown(dirty, wave_));
  EXPECT_TRUE(shown(dirty, other));
  paint();
  AdvanceVirtualClock(3 * SCtrlAudio::WAVE_FRAME_MS);
  EXPECT_EQ(host_.ticks, 1);  // none for the second picture, nor after

  // Stopped while its tick is due: the picture that waited for it is shown
  // at once, and the next one asks for a tick of its own.
  host_.ticks = 0;
  ASSERT_TRUE(FeedAndAwaitPicture(wave_, tapA));
  PumpUiMessages();
  ASSERT_TRUE(FeedAndAwaitPicture(other, tapB));
  PumpUiMessages();
  EXPECT_FALSE(shown(host_.TakeDirtyRect(), other));
  wave_->Stop();
  EXPECT_TRUE(shown(host_.TakeDirtyRect(), other));
  paint();
  ASSERT_TRUE(FeedAndAwaitPicture(other, tapB));
  EXPECT_TRUE(WaitUntil([&] {
    AdvanceVirtualClock(SCtrlAudio::WAVE_FRAME_MS);
    return shown(host_.TakeDirtyRect(), other);
  }));
  EXPECT_EQ(host_.ticks, 1);
  other->Stop();
  UseVirtualTimerClock(false);
}

// Pictures of both waveforms published within one turn of the clock, 30 ms
// apart (their devices' deliveries), are shown by one tick at its end; a
// picture whose partner does not come is shown all the same, at the end of
// its turn.
TEST_F(WaveControlTest, PicturesOfWaveformsWithinOneTurnOfTheClockAreShownTogether) {
  SCtrlAudio* other = StartBothFromTaps();
  ASSERT_NE(other, nullptr);
  auto paint = [&] {
    SOUI::SBitmap* shot = host_.Snapshot();
    if (shot) shot->Release();
    host_.TakeDirtyRect();
  };
  paint();
  for (int period = 0; period < 3; ++period) {
    host_.ticks = 0;
    ASSERT_TRUE(FeedAndAwaitPicture(wave_, *m_tapA));
    AdvanceVirtualClock(30);
    EXPECT_EQ(host_.ticks, 0);
    ASSERT_TRUE(FeedAndAwaitPicture(other, *m_tapB));
    AdvanceVirtualClock(SCtrlAudio::WAVE_FRAME_MS - 30);
    const SOUI::CRect dirty = host_.TakeDirtyRect();
    EXPECT_FALSE((dirty & wave_->GetWindowRect()).IsRectEmpty()) << period;
    EXPECT_FALSE((dirty & other->GetWindowRect()).IsRectEmpty()) << period;
    EXPECT_EQ(host_.ticks, 1) << period;
    paint();
  }

  host_.ticks = 0;
  ASSERT_TRUE(FeedAndAwaitPicture(wave_, *m_tapA));
  AdvanceVirtualClock(SCtrlAudio::WAVE_FRAME_MS);
  EXPECT_EQ(host_.ticks, 1);
  EXPECT_FALSE((host_.TakeDirtyRect() & wave_->GetWindowRect()).IsRectEmpty());
  wave_->Stop();
  other->Stop();
  UseVirtualTimerClock(false);
}

class WaveControlAudio : public WaveWindow {};

TEST_F(WaveControlAudio, AToneIntoTheMicrophoneRaisesTheEnvelope) {
  REQUIRE_TEST_AUDIO_SERVER();
  SetAudioBackend(nullptr);
  OpenWindow();
  wave_->Start();
  ASSERT_EQ(wave_->State().load(), SCtrlAudio::STATE_RUNNING);
  EXPECT_GT(wave_->GetChannels(), 0);
  EXPECT_EQ(NewestHeight(wave_), 1);  // silence before the tone

  testsupport::TempDir dir;
  {
    // Playing for as long as the wait may take.
    testsupport::TonePlayer tone(dir, "micsink", 1000, 60, 0.5);
    ASSERT_TRUE(tone.Playing());
    const bool raised = WaitUntil([&] { return NewestHeight(wave_) >= 12; });
    EXPECT_TRUE(raised) << NewestHeight(wave_);
  }
  wave_->Stop();
  EXPECT_FALSE(wave_->GetRecorder().IsRunning());
}

}  // namespace
