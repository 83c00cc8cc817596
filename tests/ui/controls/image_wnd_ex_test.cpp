/*
 * Drives the picture control through real fetches, from files and from a loopback HTTP server, and
 * reads the result back as pixels of the window. SetUrl starts a fetch that a worker carries out;
 * a success is posted to the window as WM_IMAGE_LOADED, which the window has to hand to
 * SImageWndEx so that the control hears of its picture. A typical fetch test sets an address,
 * pumps the UI loop until no fetch is pending, and then compares message counts, request counts
 * and a pixel: magenta is the picture, green the skin behind it.
 */
#include "ui/controls/image_wnd_ex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/kit/ui_def.h"
#include "tests/support/http/local_http_server.h"
#include "tests/ui/controls/ui_fixture.h"
#include "ui/controls/dlg_base_wnd.h"

using namespace SOUI;

namespace {

constexpr std::uint32_t kMagenta = 0xFFFF00FF, kGreen = 0xFF00FF00;

// A host that hands WM_IMAGE_LOADED back to its control, as program windows do.
class ImageHost : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override {
    if (msg == WM_IMAGE_LOADED) {
      ++posted;
      // posted counts the messages that arrive, delivered those that DispatchLoaded could hand to
      // a control, so a message for a control that is gone raises only the first.
      if (SImageWndEx::DispatchLoaded(lParam)) ++delivered;
      lResult = 0;
      return TRUE;
    }
    return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
  }
  int posted = 0;
  int delivered = 0;
};

std::string PngBytes(int w, int h, std::uint32_t argb) {
  SBitmap bmp;
  bmp.Init(w, h);
  std::uint32_t* px = bmp.LockPixelBits();
  for (int i = 0; i < w * h; ++i) px[i] = argb;
  bmp.MarkDirty();
  std::string path = ::testing::TempDir() + "/image_png_" + std::to_string(argb) + ".png";
  bmp.SavePng(path);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class ImageWndExTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    // The class and the skin have to be in place before the host is created, since creating it
    // builds img_a from the layout.
    app_->GetObjectFactoryMgr().RegisterWindowClass<SImageWndEx>();
    pugi::xml_document doc;
    doc.load_string(R"(<uidef><skin><imglist name="skin_test_icons" src="IMG:combo_image/icons" states="3"/></skin></uidef>)");
    SUiDef::getSingleton().Init(doc.first_child());
    host_ = std::make_unique<ImageHost>(L"LAYOUT:combo_image/image");
    ASSERT_TRUE(host_->Create(nullptr));
    host_->ShowWindow(SW_SHOW);
    driver_->Pump();
    img_ = host_->FindChildByName2<SImageWndEx>(L"img_a");
    ASSERT_NE(img_, nullptr);
  }
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    UiControlsTest::TearDown();
  }
  // Serves the UI loop until the control's worker has nothing left.
  void WaitIdle(SImageWndEx* img) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The time limit turns a stuck worker into a failed check below instead of a hang.
    while (img->GetPendingFetches() > 0 && std::chrono::steady_clock::now() < until) {
      driver_->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(img->GetPendingFetches(), 0u);
    driver_->Pump();
  }
  std::uint32_t Pixel(int x, int y) {
    SBitmap* shot = host_->Snapshot();
    // Without a picture of the window the answer is 0, which equals none of the colours the tests
    // expect. The snapshot comes with a reference that has to be released.
    if (!shot) return 0;
    std::uint32_t p = shot->PixelAt(x, y);
    shot->Release();
    return p;
  }

  std::unique_ptr<ImageHost> host_;
  SImageWndEx* img_ = nullptr;
};

TEST_F(ImageWndExTest, ALocalFileLoadsOnTheWorkerAndIsDrawn) {
  EXPECT_TRUE(img_->IsClass(L"imgex"));
  EXPECT_TRUE(img_->IsClass(L"img"));
  EXPECT_EQ(Pixel(20, 20), kGreen);  // the skin until a picture comes
  std::string path = WriteFile("image_local.png", PngBytes(8, 8, kMagenta));
  // The request counter is static and shared by the controls of the process, so only the
  // difference counts.
  int before = SImageWndEx::GetRequestCount();
  // The upper-case scheme also shows that its letters' case does not matter.
  img_->SetUrl(SStringW::FromUtf8("FILE://" + path));
  EXPECT_EQ(SImageWndEx::GetRequestCount(), before + 1);
  WaitIdle(img_);
  EXPECT_EQ(host_->posted, 1);
  EXPECT_EQ(host_->delivered, 1);
  EXPECT_TRUE(img_->GetAsyncBitmap()->IsLoaded());
  EXPECT_EQ(Pixel(20, 20), kMagenta);  // stretched over the skin
  EXPECT_EQ(Pixel(39, 39), kMagenta);

  // A scale change fetches the picture again.
  img_->SSendMessage(UM_SETSCALE, 150);
  EXPECT_EQ(SImageWndEx::GetRequestCount(), before + 2);
  WaitIdle(img_);
  EXPECT_EQ(host_->posted, 2);

  // An empty address drops the picture at once and posts nothing.
  img_->SetUrl(L"");
  // Read before the loop is pumped: the old picture has to be gone when SetUrl returns.
  EXPECT_EQ(Pixel(20, 20), kGreen);
  WaitIdle(img_);
  EXPECT_EQ(host_->posted, 2);
}

TEST_F(ImageWndExTest, AnHttpPictureArrivesThroughThePostedMessage) {
  std::string png = PngBytes(4, 4, kMagenta);
  LocalHttpServer server([&](const HttpTestRequest& r) {
    return r.target == "/a.png" ? HttpTestResponse{200, png} : HttpTestResponse{404, "not here"};
  });
  img_->SetUrl(SStringW::FromUtf8(server.Url("/a.png")));
  WaitIdle(img_);
  EXPECT_EQ(host_->posted, 1);
  EXPECT_EQ(Pixel(20, 20), kMagenta);
  EXPECT_EQ(server.Requests().size(), 1u);

  // "url_changeLoad": the same address again starts nothing; by default it fetches again.
  img_->SetUrl(SStringW::FromUtf8(server.Url("/a.png")));
  WaitIdle(img_);
  EXPECT_EQ(server.Requests().size(), 2u);
  // S_FALSE is a success code, so the attribute was taken. The counts below then stay at two
  // requests and two messages.
  EXPECT_EQ(img_->SetAttribute(L"url_changeLoad", L"1"), S_FALSE);
  img_->SetUrl(SStringW::FromUtf8(server.Url("/a.png")));
  WaitIdle(img_);
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(host_->posted, 2);
}

TEST_F(ImageWndExTest, FailedFetchesKeepTheSkinAndPostNothing) {
  const std::string png = PngBytes(4, 4, kMagenta);
  LocalHttpServer server([&](const HttpTestRequest& r) {
    if (r.target == "/junk.png") return HttpTestResponse{200, "this is no picture"};
    if (r.target == "/huge.png") {
      // A good picture, but a reply longer than the largest one the control takes.
      HttpTestResponse huge{200, png};
      // With the picture's own bytes in front, a filling of the full limit puts the reply over it
      // by the length of png.
      huge.fill = CLoadFile::kMaxPictureBytes;
      huge.chunked = true;
      return huge;
    }
    return HttpTestResponse{404, "not here"};
  });
  // The file opens with the real PNG signature, so a look at the first bytes alone would not show
  // that it is broken.
  std::string broken = WriteFile("image_broken.png", "\x89PNG\r\n\x1a\n broken");
  // Two tries for each of the three addresses served (missing, junk and huge) make the six
  // requests counted at the end; the unused port and the ftp address do not reach the server.
  img_->SetAttribute(L"url_retries", L"2");
  const std::string urls[] = {
      "file://" + ::testing::TempDir() + "/image_missing.png",
      "file://" + broken,
      server.Url("/missing.png"),
      server.Url("/junk.png"),
      server.Url("/huge.png"),
      "http://127.0.0.1:" + std::to_string(UnusedLocalPort()) + "/a.png",
      "ftp://127.0.0.1/a.png",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    img_->SetUrl(SStringW::FromUtf8(url));
    WaitIdle(img_);
    EXPECT_EQ(host_->posted, 0);
    EXPECT_FALSE(img_->GetAsyncBitmap()->IsLoaded());
    EXPECT_EQ(Pixel(20, 20), kGreen);
  }
  // Each failing HTTP address was tried "url_retries" times.
  EXPECT_EQ(server.Requests().size(), 6u);
}

TEST_F(ImageWndExTest, TheProgramsWindowBaseHandsTheLoadedMessageToALiveControlOnly) {
  SDlgBaseWnd wnd(L"LAYOUT:combo_image/image");
  ASSERT_TRUE(wnd.Create(nullptr));
  wnd.ShowWindow(SW_SHOW);
  auto* img = wnd.FindChildByName2<SImageWndEx>(L"img_a");
  ASSERT_NE(img, nullptr);
  wnd.UpdateLayoutNow();
  // Empties the dirty area after the first layout, so that the next reading holds only what the
  // message caused.
  wnd.TakeDirtyRect();
  // The control repaints itself once it hears of its picture.
  wnd.SendMessage(WM_IMAGE_LOADED, 0, reinterpret_cast<LPARAM>(img));
  EXPECT_EQ(wnd.TakeDirtyRect(), img->GetWindowRect());
  // A control that is gone is not followed.
  SImageWndEx* gone = new SImageWndEx;
  const LPARAM stale = reinterpret_cast<LPARAM>(gone);
  delete gone;
  EXPECT_EQ(wnd.SendMessage(WM_IMAGE_LOADED, 0, stale), 0);
  EXPECT_TRUE(wnd.TakeDirtyRect().IsRectEmpty());
  wnd.DestroyWindow();
}

TEST_F(ImageWndExTest, CirclePicturesHaveTransparentCornersAndClipToTheEllipse) {
  auto* round = host_->FindChildByName2<SImageWndEx>(L"img_round");
  ASSERT_NE(round, nullptr);
  std::string path = WriteFile("image_round.png", PngBytes(20, 20, kMagenta));
  round->SetUrl(SStringW::FromUtf8("file://" + path));
  WaitIdle(round);
  SBitmap* bmp = round->GetAsyncBitmap()->GetBitmap();
  ASSERT_NE(bmp, nullptr);
  // The top byte of a pixel is its alpha, so this asks for a fully transparent corner.
  EXPECT_EQ(bmp->PixelAt(0, 0) >> 24, 0u);
  EXPECT_EQ(bmp->PixelAt(10, 10), kMagenta);
  bmp->Release();
  EXPECT_EQ(Pixel(50 + 20, 20), kMagenta);
  EXPECT_EQ(Pixel(50 + 1, 1), 0xFFFFFFFFu);  // the corner shows the window
}

TEST_F(ImageWndExTest, AttributesRefuseUnknownValues) {
  EXPECT_EQ(img_->SetAttribute(L"filter", L"high"), S_OK);
  EXPECT_EQ(img_->SetAttribute(L"filter", L"best"), E_FAIL);
  EXPECT_EQ(img_->SetAttribute(L"shape", L"square"), E_FAIL);
  // The attribute's name matches without regard to case, and a number may be given in hexadecimal,
  // as 0x10 below.
  EXPECT_EQ(img_->SetAttribute(L"SHAPE", L"circle"), S_OK);
  EXPECT_EQ(img_->SetAttribute(L"url_toconn", L"0x10"), S_FALSE);
  EXPECT_EQ(img_->SetAttribute(L"url_retries", L"many"), E_INVALIDARG);
}

TEST_F(ImageWndExTest, DestroyingTheControlDuringASlowFetchPostsNothing) {
  std::string png = PngBytes(4, 4, kMagenta);
  LocalHttpServer server([&](const HttpTestRequest&) {
    return HttpTestResponse{200, png, false, std::chrono::milliseconds(1500)};
  });
  img_->SetUrl(SStringW::FromUtf8(server.Url("/slow.png")));
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits until the request has reached the server, so the control is destroyed in the middle of
  // the fetch and not before it.
  while (server.Requests().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  img_->GetParent()->DestroyChild(img_);  // stops the fetch and joins the worker
  img_ = nullptr;
  // The reply is held back for 1500 milliseconds, so after 1700 it would have arrived if the fetch
  // had gone on.
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  driver_->Pump();
  EXPECT_EQ(host_->delivered, 0);
}

}  // namespace
