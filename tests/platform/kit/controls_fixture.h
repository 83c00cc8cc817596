#pragma once
// A kit application on the control tests' resources, offscreen.
#include <gtest/gtest.h>

#include <memory>

#include "platform/kit/kit_test_driver.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"

class KitControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(L"KitControlsTestHost");
    auto* res = new SOUI::SResProviderFiles;
    ASSERT_TRUE(res->Init(RECORDER_SOURCE_DIR "/tests/platform/kit/controls_fixtures"));
    app_->AddResProvider(res);
    res->Release();
    driver_ = std::make_unique<SOUI::SKitTestDriver>();
  }
  void TearDown() override {
    driver_.reset();
    app_.reset();
  }
  // Paints the host once (deferred row updates happen at paint).
  void Paint(SOUI::SHostWnd& host) {
    SOUI::SBitmap* bmp = host.Snapshot();
    if (bmp) bmp->Release();
  }
  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SKitTestDriver> driver_;
};
