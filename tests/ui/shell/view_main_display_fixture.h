#pragma once
// The main view on a real display, which the test makes sure of first: the
// program's UI on GTK's back-end in real time, the hub, and a fake sound
// system.
#include <memory>

#include "app/bll_main.h"
#include "tests/support/fake_audio_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell/program_ui_fixture.h"
#include "ui/shell/view_main.h"

class ViewMainDisplayTest : public ProgramUiTest {
 protected:
  void SetUp() override {
    ProgramUiTest::SetUp();
    driver_.reset();  // real time on a real display
    ASSERT_NO_FATAL_FAILURE(UseDisplayBackend());
    hub_ = CBllMain::GetInstance();
  }
  void TearDown() override {
    if (hub_) hub_->m_recorder.state = 0;
    m_view.reset();
    if (hub_) {
      hub_->m_pViewMain = nullptr;
      CBllMain::DestroyInstance();
    }
    ProgramUiTest::TearDown();
  }
  // The main view, the hub's, initialised as at start-up.
  void OpenView() {
    m_view = std::make_unique<SOUI::SViewMain>();
    ASSERT_TRUE(m_view->Create(nullptr, 40, 30, 0, 0));
    hub_->m_pViewMain = m_view.get();
    m_view->OnInitView(&hub_->m_files.outputArgument.args);
  }

  testsupport::IsolatedEnvironment env_;
  std::shared_ptr<FakeAudioBackend> sound_ = std::make_shared<FakeAudioBackend>();
  ScopedBackend scopedSound_{sound_};
  CBllMain* hub_ = nullptr;
  std::unique_ptr<SOUI::SViewMain> m_view;
};
