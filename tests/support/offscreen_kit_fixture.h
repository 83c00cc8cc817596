#pragma once
// An offscreen kit application on the resource folders a test names (paths
// below the source tree, each with the UI definition it brings, if any), and
// the test driver that pumps and injects input. Fixtures derive from it and
// name their folders in their constructor; a later folder's resources win
// over an earlier one's of the same name.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/gtk_backend.h"
#include "platform/kit/kit_test_driver.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostdialog.h"
#include "platform/kit/shostwnd.h"
#include "platform/os/window_messages.h"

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
  // Installs a language pack of the resources, named as LoadXmlDocument
  // names it (L"lang:en", or a name and a type); with `select`, the
  // translators of other languages are not asked.
  void InstallTranslation(const wchar_t* name, const wchar_t* type = nullptr, bool select = false) {
    pugi::xml_document doc;
    ASSERT_TRUE(type ? app_->LoadXmlDocument(doc, name, type) : app_->LoadXmlDocument(doc, name)) << name;
    SOUI::STranslator* translator = nullptr;
    ASSERT_TRUE(app_->GetTranslator().CreateTranslator(&translator));
    ASSERT_TRUE(translator->Load(doc.child("language")));
    if (select) app_->GetTranslator().SetLanguage(translator->name());
    app_->GetTranslator().InstallTranslator(translator);
    translator->Release();
  }

  // For a test on a real display (after REQUIRE_TEST_DISPLAY): GTK's
  // back-end in place of the offscreen one.
  void UseDisplayBackend() {
    auto backend = SOUI::CreateBackendForDisplay();
    ASSERT_FALSE(backend->IsOffscreen()) << "GTK could not open the display";
    app_->SetBackend(std::move(backend));
  }
  // Serves the UI thread's messages until `done` or the time is up.
  static bool PumpUiUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      PumpUiMessages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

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
