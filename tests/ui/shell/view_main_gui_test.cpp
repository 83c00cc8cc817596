// The main view on a real X display: its window opens from the main layout
// with the program's font, and a screenshot of the screen shows the start
// button, the time text and both wave panels where the layout puts them.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/bll_main.h"
#include "audio/output_recorder.h"
#include "platform/kit/sfont.h"
#include "platform/os/native_toplevel.h"
#include "platform/os/window_messages.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"
#include "tests/ui/shell/view_main_display_fixture.h"
#include "ui/dialogs/dlg_filelist.h"
#include "ui/shell/view_main.h"
#include "audio/capture_tap.h"
#include "platform/kit/sbitmap.h"
#include "ui/controls/ctrl_audio.h"

// Last: Xlib's macros clash with other headers.
#include <gdk/gdkx.h>

namespace {

using namespace SOUI;

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool Near(int rr, int gg, int bb) const { return std::abs(r - rr) <= 12 && std::abs(g - gg) <= 12 && std::abs(b - bb) <= 12; }
  int Luma() const { return (r * 3 + g * 6 + b) / 10; }
};

// The whole screen, taken by ImageMagick's import.
class ScreenShot {
 public:
  explicit ScreenShot(const std::string& png) {
    std::string cmd = "import -window root " + png + " 2>/dev/null";
    if (std::system(cmd.c_str()) == 0) pixbuf_ = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  }
  ~ScreenShot() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }
  bool ok() const { return pixbuf_ != nullptr; }
  Rgb At(int x, int y) const {
    if (!pixbuf_ || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf_) || y >= gdk_pixbuf_get_height(pixbuf_)) return {};
    const guchar* p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                      x * gdk_pixbuf_get_n_channels(pixbuf_);
    return {p[0], p[1], p[2]};
  }
  // Pixels of the rectangle darker than `luma`.
  int DarkPixels(const CRect& rc, int luma) const {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) n += At(x, y).Luma() < luma;
    return n;
  }

 private:
  GdkPixbuf* pixbuf_ = nullptr;
};

class ViewMainGui : public ViewMainDisplayTest {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DISPLAY();
    ViewMainDisplayTest::SetUp();
  }
  static bool PumpUntil(const std::function<bool()>& done) { return PumpUiUntil(done, std::chrono::seconds(60)); }

  testsupport::TempDir shots_;
};

TEST_F(ViewMainGui, TheWindowShowsItsButtonTimeAndBothWavePanelsWhereTheLayoutPutsThem) {
  EXPECT_EQ(SFontDesc::Default().face, SStringW(L"Noto Sans CJK SC"));
  ASSERT_NO_FATAL_FAILURE(OpenView());
  m_view->ShowWindow(SW_SHOW);
  // A recording of both sources, one hour, two minutes and five seconds in.
  COutputRecorder& rec = hub_->m_recorder;
  rec.settings.sourceMode = SOURCE_MODE_BOTH;
  rec.state = REC_STATE_RECORDING;
  rec.elapsedMs = 3725000;
  m_view->UpdateRecordState(rec, hub_->m_files.moreSetting);
  ASSERT_TRUE(PumpUntil([&] {
    GtkWindow* w = GetNativeToplevel(m_view->m_hWnd);
    return w && gtk_widget_get_mapped(GTK_WIDGET(w));
  })) << "the main window never appeared";
  // Its first picture, on the display.
  ASSERT_TRUE(PumpUntil([&] { return m_view->HasPainted(); }));
  PumpUiMessages();
  gdk_display_sync(gdk_display_get_default());
  ASSERT_EQ(m_view->GetWindowRect().Size(), CSize(696, 510));

  const char* keep = std::getenv("RECORDER_KEEP_SCREENSHOT");  // a path: a copy to look at
  ScreenShot shot(keep ? std::string(keep) : (shots_ / "main.png").string());
  ASSERT_TRUE(shot.ok()) << "import (ImageMagick) could not take a screenshot";
  const CPoint origin = m_view->GetWindowRect().TopLeft();
  auto onScreen = [&](const wchar_t* name) {
    CRect rc = m_view->FindChildByName(name)->GetWindowRect();
    rc.OffsetRect(origin);
    return rc;
  };
  // The start button: the accent disc of the pause picture at its centre's left.
  const CRect start = onScreen(L"btn_start");
  EXPECT_TRUE(shot.At(start.left + 8, start.CenterPoint().y).Near(0x2F, 0x7C, 0xF6))
      << shot.At(start.left + 8, start.CenterPoint().y).r;
  // The time text: dark ink in its box.
  EXPECT_GT(shot.DarkPixels(onScreen(L"txt_time"), 110), 200);
  // Both wave panels in the panel colour, the speaker's above the microphone's.
  const CRect speaker = onScreen(L"wnd_speaker"), mic = onScreen(L"wnd_mic");
  // They share the recording page evenly (the window is kept small enough
  // to fit a full-HD screen at 200, so each gets less than its 138).
  EXPECT_GE(speaker.Height(), 80);
  EXPECT_NEAR(speaker.Height(), mic.Height(), 1);
  EXPECT_LT(speaker.bottom, mic.top);
  for (const CRect& panel : {speaker, mic}) {
    EXPECT_TRUE(shot.At(panel.right - 30, panel.top + 6).Near(0xF7, 0xF8, 0xFA));
    // Its label drawn with the program's font: CJK ink at the top left.
    EXPECT_GT(shot.DarkPixels(CRect(panel.left + 36, panel.top + 6, panel.left + 110, panel.top + 28), 160), 20);
  }
}

// A recording's waveforms move on the window as their pictures come, and
// what the window shows then, read back over a connection of its own, is
// what a whole paint of the window shows.
TEST_F(ViewMainGui, TheWaveformsOnTheWindowShowWhatAWholePaintShows) {
  ASSERT_NO_FATAL_FAILURE(OpenView());
  m_view->ShowWindow(SW_SHOW);
  COutputRecorder& rec = hub_->m_recorder;
  rec.settings.sourceMode = SOURCE_MODE_BOTH;
  rec.state = REC_STATE_RECORDING;
  m_view->UpdateRecordState(rec, hub_->m_files.moreSetting);
  // The fake sound system has no devices: the panels that say so over the
  // waveforms go, as where the devices are there.
  for (const wchar_t* name : {L"wnd_error_spkear", L"wnd_error_mic"}) m_view->FindChildByName(name)->SetVisible(FALSE);
  ASSERT_TRUE(PumpUntil([&] { return m_view->HasPainted(); }));
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  struct Wave {
    SCtrlAudio* control;
    std::shared_ptr<CCaptureTap> tap = std::make_shared<CCaptureTap>();
  };
  std::vector<Wave> waves;
  for (const wchar_t* name : {L"wave_speaker", L"wave_mic"}) {
    Wave wave{m_view->FindChildByName2<SCtrlAudio>(name)};
    ASSERT_NE(wave.control, nullptr);
    wave.control->Stop();
    wave.tap->SetFormat({1, 441, 44100});
    wave.control->FeedFrom(wave.tap);
    wave.control->Start();
    waves.push_back(wave);
  }
  // Columns of changing heights, a few at a time, each batch shown before the
  // next: a batch is at least the blocks a picture waits for.
  constexpr int kPicture = CWaveRender::kBatchSize * CWaveRender::kFrameBatches + 1;
  auto feed = [&](int batches) {
    for (int batch = 0; batch < batches; ++batch) {
      for (Wave& wave : waves) {
        const std::uint64_t serial = wave.control->GetRender().ImageSerial();
        for (int i = 0; i < kPicture + CWaveRender::kBatchSize * (batch % 3); ++i) {
          CCaptureBlock block;
          block.channels = 1;
          block.frames = 441;
          block.sampleRate = 44100;
          block.samples.assign(441, static_cast<int16_t>((batch * 7919 + i * 1231) % 30000));
          wave.tap->Deliver(&block);
        }
        ASSERT_TRUE(PumpUntil([&] { return wave.control->GetRender().ImageSerial() != serial; })) << "batch " << batch;
      }
      const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(70);
      PumpUntil([&] { return std::chrono::steady_clock::now() > shown; });
    }
  };
  feed(40);
  const ::Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(GetNativeToplevel(m_view->m_hWnd))));
  // The pixels of each waveform that differ from a whole paint, and those
  // painted in the wave's colours; the last picture's tick may still be due.
  std::vector<int> differing(waves.size(), -1), painted(waves.size(), 0);
  auto compare = [&] {
    gdk_display_sync(gdk_display_get_default());
    SBitmap* whole = m_view->Snapshot();
    if (!whole) return false;
    for (size_t i = 0; i < waves.size(); ++i) {
      const CRect rc = waves[i].control->GetClientRect();
      XImage* image = XGetImage(other, xid, rc.left, rc.top, rc.Width(), rc.Height(), AllPlanes, ZPixmap);
      differing[i] = -1;
      painted[i] = 0;
      if (!image) continue;
      differing[i] = 0;
      for (int y = 0; y < rc.Height(); ++y)
        for (int x = 0; x < rc.Width(); ++x) {
          const std::uint32_t want = whole->PixelAt(rc.left + x, rc.top + y) & 0xFFFFFF;
          differing[i] += (XGetPixel(image, x, y) & 0xFFFFFF) != want;
          painted[i] += want != (whole->PixelAt(rc.left, rc.top) & 0xFFFFFF);
        }
      XDestroyImage(image);
    }
    whole->Release();
    return std::all_of(differing.begin(), differing.end(), [](int n) { return n == 0; });
  };
  EXPECT_TRUE(PumpUntil(compare)) << "pixels differing: " << differing[0] << ", " << differing[1];
  for (size_t i = 0; i < waves.size(); ++i) {
    EXPECT_GT(painted[i], 1000) << "no wave was drawn";
    // The window (Xvfb, nothing over it) lends the waveforms strips: their
    // pictures went onto it from their draw threads.
    EXPECT_GT(waves[i].control->GetRender().DirectPictures(), 10u);
  }
  // A panel shown over the microphone's waveform (as when its device goes)
  // is what shows there, while the waveform goes on drawing under it.
  m_view->FindChildByName(L"wnd_error_mic")->SetVisible(TRUE, TRUE);
  // Compared at once: a whole paint (the snapshot's) puts the panel back.
  feed(10);
  EXPECT_TRUE(compare()) << "pixels differing: " << differing[0] << ", " << differing[1];
  // The panel gone again, the waveform's pictures go onto the window from
  // its draw thread once more.
  m_view->FindChildByName(L"wnd_error_mic")->SetVisible(FALSE, TRUE);
  const std::uint64_t direct = waves[1].control->GetRender().DirectPictures();
  feed(10);
  EXPECT_GT(waves[1].control->GetRender().DirectPictures(), direct + 5);
  EXPECT_TRUE(PumpUntil(compare)) << "pixels differing: " << differing[0] << ", " << differing[1];
  for (Wave& wave : waves) wave.control->Stop();
  XCloseDisplay(other);
}

// The main window's first picture goes first: the floating ball comes up
// and the hidden file-list window is made only once that picture is drawn.
TEST_F(ViewMainGui, TheBallAndTheFileListComeAfterTheMainWindowsFirstPicture) {
  ASSERT_NO_FATAL_FAILURE(OpenView());
  auto mapped = [](HWND hwnd) {
    GtkWindow* w = hwnd ? GetNativeToplevel(hwnd) : nullptr;
    return w && gtk_widget_get_mapped(GTK_WIDGET(w));
  };
  auto fileListMade = [] {
    for (SHostWnd* host : SHostWnd::AllHosts())
      if (host->GetLayoutName() == L"LAYOUT:dlg_filelist") return true;
    return false;
  };
  for (int i = 0; i < 5; ++i) {
    PumpUiMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(m_view->GetFlowDlg(), nullptr);
  EXPECT_FALSE(mapped(m_view->GetFlowHwnd())) << "the ball came up before the main window";
  EXPECT_FALSE(fileListMade());
  m_view->ShowWindow(SW_SHOW);
  bool paintedFirst = false;
  ASSERT_TRUE(PumpUntil([&] {
    if (!mapped(m_view->GetFlowHwnd())) return false;
    paintedFirst = m_view->HasPainted();
    return true;
  })) << "the ball never came up";
  EXPECT_TRUE(paintedFirst);
  EXPECT_TRUE(fileListMade());
  EXPECT_FALSE(m_view->GetFileListDlg()->IsWindowVisible());
}

}  // namespace
