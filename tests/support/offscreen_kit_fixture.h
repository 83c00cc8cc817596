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

struct KitResourceFolder {
  const char* path;                  // below the source tree, e.g. "resources"
  const wchar_t* uidef = nullptr;    // the UI definition it brings, e.g. L"uidef:xml_init"
};

class OffscreenKitTest : public ::testing::Test {
 protected:
  OffscreenKitTest(const wchar_t* appName, std::initializer_list<KitResourceFolder> folders)
      : appName_(appName), folders_(folders) {}

  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(appName_.c_str());
    for (const KitResourceFolder& f : folders_) AddResources(f.path, f.uidef);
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

  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SKitTestDriver> driver_;

 private:
  std::wstring appName_;
  std::vector<KitResourceFolder> folders_;
};
