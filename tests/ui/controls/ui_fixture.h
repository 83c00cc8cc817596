#pragma once
// An offscreen kit application on this folder's fixture resources.
#include <gtest/gtest.h>

#include <memory>

#include "platform/kit/kit_test_driver.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostdialog.h"
#include "platform/kit/shostwnd.h"

class UiControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(L"UiControlsTestHost");
    auto* res = new SOUI::SResProviderFiles;
    ASSERT_TRUE(res->Init(RECORDER_SOURCE_DIR "/tests/ui/controls/fixtures"));
    app_->AddResProvider(res, L"uidef:xml_init");
    res->Release();
    driver_ = std::make_unique<SOUI::SKitTestDriver>();
  }
  void TearDown() override {
    driver_.reset();
    app_.reset();
  }
  std::unique_ptr<SOUI::SApplication> app_;
  std::unique_ptr<SOUI::SKitTestDriver> driver_;
};
