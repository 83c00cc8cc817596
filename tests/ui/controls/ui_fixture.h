#pragma once
// An offscreen kit application on this folder's fixture resources, with the
// program's own resources (global layouts such as the tool tip and the modal
// mask) behind them.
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
    auto* program = new SOUI::SResProviderFiles;
    ASSERT_TRUE(program->Init(RECORDER_SOURCE_DIR "/resources"));
    app_->AddResProvider(program);
    program->Release();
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
