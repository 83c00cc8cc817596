/*
 * Gives each test a fresh application that reads its resources from the fixture folder, plus a
 * driver created after it and destroyed before it.
 */
#pragma once
// An offscreen kit application with one small layout, "LAYOUT:front_test".
#include <gtest/gtest.h>

#include <memory>

#include "platform/kit/kit_test_driver.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"

class KitAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<SOUI::SApplication>(L"FoundationTestHost");
    auto* res = new SOUI::SResProviderFiles;
    // A failure here leaves SetUp early with driver_ still null, which the reset in TearDown
    // accepts.
    ASSERT_TRUE(res->Init(RECORDER_SOURCE_DIR "/tests/foundation/fixtures/kit"));
    app_->AddResProvider(res, nullptr);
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
