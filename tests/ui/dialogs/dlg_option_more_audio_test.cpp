// The settings dialog's sound page on the test audio server: the devices it
// offers, and both device tests as a user runs them, measured where the
// sound really goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/sprogress.h"
#include "tests/support/audio_server.h"
#include "tests/support/signal.h"
#include "tests/support/tone_player.h"
#include "tests/ui/dialogs/settings_dialog_fixture.h"

namespace {

using namespace settingstest;
using namespace std::chrono_literals;
using SOUI::SComboBoxEx;
using SOUI::SDlgOptionMore;
namespace fs = std::filesystem;

// Records a source of the server into a raw mono S16 file until stopped.
class Recording {
 public:
  Recording(const char* source, const fs::path& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {"parec", "-d", source, "--format=s16le", "--rate=44100", "--channels=1",
                                     "--raw"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Recording() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::vector<float> ReadS16(const fs::path& file) {
  const std::string bytes = testsupport::ReadFileBytes(file);
  std::vector<int16_t> s16(bytes.size() / 2);
  std::memcpy(s16.data(), bytes.data(), s16.size() * 2);
  return testsupport::FromS16(s16);
}

class SettingsDialogAudio : public SettingsDialogTest {
 protected:
  int Select(const wchar_t* comboName, const wchar_t* item) {
    auto* combo = dynamic_cast<SComboBoxEx*>(driver_->Find(comboName));
    if (!combo) return -1;
    for (int i = 0; i < combo->GetCount(); ++i) {
      if (combo->GetLBText(i) == item) {
        combo->SetCurSel(i);
        return i;
      }
    }
    return -1;
  }
  int Level(const wchar_t* bar) { return dynamic_cast<SOUI::SProgress*>(driver_->Find(bar))->GetValue(); }
  // Serves the dialog's loop (and its timers, on the test clock) until
  // `done`, for at most `limit`.
  template <class Pred>
  bool ServeUntil(Pred done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      driver_->Pump();
      std::this_thread::sleep_for(5ms);
      driver_->AdvanceTime(5);
    }
    return true;
  }
  testsupport::TempDir dir_;
};

TEST_F(SettingsDialogAudio, DevicePageListsTheServersMicrophoneAndLoopback) {
  REQUIRE_TEST_AUDIO_SERVER();
  Open([&](SDlgOptionMore&) {
    EXPECT_GT(Select(L"cbx_mic", L"Microphone"), 0);
    EXPECT_GT(Select(L"cbx_speaker", L"Speakers (loopback)"), 0);
  });
  EXPECT_EQ(Record().micId, L"micsrc");
  EXPECT_EQ(Record().speakerId, L"spk");
  EXPECT_FALSE(hub_->GetDeviceList().empty());  // the hub keeps what the dialog listed
}

TEST_F(SettingsDialogAudio, MicrophoneTestMetersAToneIntoTheMicrophone) {
  REQUIRE_TEST_AUDIO_SERVER();
  int loudest = 0;
  Open([&](SDlgOptionMore& dlg) {
    ASSERT_GT(Select(L"cbx_mic", L"Microphone"), 0);
    ASSERT_TRUE(Click(L"btn_test_micro"));
    ASSERT_TRUE(dlg.m_bMicTesting);
    EXPECT_EQ(driver_->GetText(L"btn_test_micro"), L"Stop Test");
    {
      // A tone at half of full scale, far longer than the meter needs.
      testsupport::TonePlayer feed(dir_, "micsink", 1000, 60, 0.5);
      ASSERT_TRUE(feed.Playing());
      const auto meter = [&] {
        loudest = std::max(loudest, Level(L"prog_test_micro"));
        return false;
      };
      // The sampled sine's top lies a little under half of full scale: the
      // wait ends at the bottom of the range below, then the meter is watched
      // a second more for its highest level.
      ASSERT_TRUE(ServeUntil([&] { return meter() || loudest >= 45; }, 60s)) << "the meter stayed at " << loudest;
      ServeUntil(meter, 1s);
    }
    EXPECT_EQ(Level(L"prog_test_speaker"), 0);
    ASSERT_TRUE(Click(L"btn_test_micro"));
    EXPECT_FALSE(dlg.m_bMicTesting);
    EXPECT_EQ(Level(L"prog_test_micro"), 0);
    EXPECT_EQ(driver_->GetText(L"btn_test_micro"), L"Test Microphone");
  });
  EXPECT_NEAR(loudest, 50, 5);  // a tone at half of full scale
}

TEST_F(SettingsDialogAudio, SpeakerTestIsHeardOnTheSpeakersAndEndsByItself) {
  REQUIRE_TEST_AUDIO_SERVER();
  const fs::path heard = dir_ / "heard.raw";
  Recording listen("spk.monitor", heard);
  // The recording runs before the clip starts: the monitor's silence reaches its file.
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < deadline && testsupport::ReadFileBytes(heard).empty();)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(testsupport::ReadFileBytes(heard).empty()) << "parec recorded nothing";
  int loudest = 0;
  bool ended = false;
  Open([&](SDlgOptionMore& dlg) {
    ASSERT_GT(Select(L"cbx_speaker", L"Speakers (loopback)"), 0);
    ASSERT_TRUE(Click(L"btn_test_speaker"));
    ASSERT_TRUE(dlg.m_bSpeakerTesting);
    EXPECT_EQ(driver_->GetText(L"btn_test_speaker"), L"Stop Test");
    ended = ServeUntil([&] {
      loudest = std::max(loudest, Level(L"prog_test_speaker"));
      return !dlg.m_bSpeakerTesting;
    }, 15s);
    EXPECT_EQ(driver_->GetText(L"btn_test_speaker"), L"Test Speaker");
    EXPECT_EQ(Level(L"prog_test_speaker"), 0);
  });
  listen.Stop();
  EXPECT_TRUE(ended);
  EXPECT_GT(loudest, 10);
  const std::vector<float> played = ReadS16(heard);
  ASSERT_GT(played.size(), 44100u);
  EXPECT_GT(testsupport::Peak(played), 0.1);  // the clip reached the speakers
}

}  // namespace
