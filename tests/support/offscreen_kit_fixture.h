#pragma once
// An offscreen kit application on the resource folders a test names (paths
// below the source tree, each with the UI definition it brings, if any), and
// the test driver that pumps and injects input. Fixtures derive from it and
// name their folders in their constructor; a later folder's resources win
// over an earlier one's of the same name.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/kit_test_driver.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostdialog.h"
#include "platform/kit/shostwnd.h"

// A host window of a test: destroyed, then deleted.
struct HostWndCloser {
  void operator()(SOUI::SHostWnd* host) const {
    if (host->m_hWnd) host->DestroyWindow();
    delete host;
  }
};
using HostWndPtr = std::unique_ptr<SOUI::SHostWnd, HostWndCloser>;

struct KitResourceFolder {
  const char* path;                  // below the source tree, e.g. "resources"
  const wchar_t* uidef = nullptr;    // the UI definition it brings, e.g. L"uidef:xml_init"
};

class OffscreenKitTest : public ::testing::Test {
 protected:
  OffscreenKitTest(const wchar_t* appName, std::initializer_list<KitResourceFolder> folders)
      : appName_(appName), m_folders(folders) {}

  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(appName_.c_str());
    for (const KitResourceFolder& f : m_folders) AddResources(f.path, f.uidef);
    driver_ = std::make_unique<SOUI::SKitTestDriver>();
  }
  void TearDown() override {
    driver_.reset();
    app_.reset();
  }
  // One more folder, for fixtures that build on another's.
  void AddResources(const char* path, const wchar_t* uidef = nullptr) {
    auto* res = new SOUI::SResProviderFiles;
    const bool found = res->Init((std::string(RECORDER_SOURCE_DIR) + "/" + path).c_str());
    if (found) app_->AddResProvider(res, uidef);
    res->Release();
    ASSERT_TRUE(found) << path;
  }
  SOUI::OffscreenBackend* Backend() { return static_cast<SOUI::OffscreenBackend*>(app_->GetBackend()); }

  // A window on `layout`, created, shown and laid out.
  HostWndPtr OpenHostWindow(const wchar_t* layout) {
    HostWndPtr host(new SOUI::SHostWnd(layout));
    EXPECT_TRUE(host->Create(nullptr)) << layout;
    host->ShowWindow(SW_SHOW);
    driver_->Pump();
    host->UpdateLayoutNow();
    return host;
  }
  // A click as the back-end delivers one: posted and served by the
  // application's loop, so that its message filters see it.
  void PostClick(SOUI::SHostWnd* host, SOUI::CPoint pt) {
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    host->PostMessage(WM_MOUSEMOVE, 0, at);
    host->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    host->PostMessage(WM_LBUTTONUP, 0, at);
    ::SMessageLoop* loop = app_->GetMsgLoop();
    driver_->Post([loop] { loop->Quit(); });
    loop->Run();
  }
  static SOUI::CPoint Centre(SOUI::SWindow* window) { return window->GetWindowRect().CenterPoint(); }

  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SKitTestDriver> driver_;

 private:
  std::wstring appName_;
  std::vector<KitResourceFolder> m_folders;
};
