#pragma once
// The settings dialog on the program's layout, skins, styles and English
// texts, over a main window stand-in, with the real hub in a temporary home
// (so its settings files are real files there) and a device list the test
// chooses.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "app/bll_main.h"
#include "audio/audio_device_service.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/host_backend.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/file_dialogs_fixture.h"
#include "ui/controls/combo_box_ex.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/hot_key_ctrl_ex.h"
#include "ui/controls/list_box_ex.h"
#include "ui/controls/tab_ctrl_ex.h"
#include "ui/dialogs/dlg_option_more.h"

namespace settingstest {

constexpr const wchar_t* kLayout = L"LAYOUT:dlg_option_more";

// The main window as the dialog sees it: hot keys that are registered
// (unless another program holds them) and the floating ball's show commands.
class FakeMainView : public IViewMain {
 public:
  struct HotKeyCall {
    bool doRegister;
    std::map<int, CHotKeyInfo> keys;
  };

  HWND GetMainHwnd() override { return hwnd; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int cmdShow) override { ballCommands.push_back(cmdShow); }
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}
  void RegisterHotKeys(const std::map<int, CHotKeyInfo>& keys, bool doRegister) override {
    hotKeyCalls.push_back({doRegister, keys});
    if (!doRegister) return;
    refused.clear();
    for (const auto& [id, key] : keys)
      if (heldElsewhere.count({key.vk, key.mods})) refused.push_back(id);
  }
  std::vector<int> GetRefusedHotKeys() override { return refused; }
  void SetModalSlot(ModalSlot slot, const HWND* window) override { slots[slot] = window; }
  void WatchDevices() override { ++watchDevices; }

  HWND hwnd = nullptr;
  std::vector<int> ballCommands;
  std::vector<HotKeyCall> hotKeyCalls;
  std::vector<int> refused;
  std::map<ModalSlot, const HWND*> slots;
  int watchDevices = 0;
  std::set<std::pair<std::uint16_t, std::uint16_t>> heldElsewhere;  // vk, MOD_ flags
};

// One entry of a device list.
struct Dev {
  int type;
  const wchar_t* id;
  const wchar_t* name;
  int in = 2;
  int out = 0;
};

inline CDeviceList MakeDevices(const std::vector<Dev>& devs) {
  CDeviceList list;
  for (const Dev& d : devs) {
    auto device = std::make_shared<CqAudioDev>();
    device->ModifyInfo([&](CqDevInfo& info) {
      info.type = d.type;
      info.id = d.id;
      info.name = d.name;
      info.inChannels = d.in;
      info.outChannels = d.out;
      info.sampleRate = 48000;
    });
    list.push_back(device);
  }
  return list;
}

// The text of a UTF-16LE file (with its mark).
inline std::wstring Utf16FileText(const std::filesystem::path& path) {
  const std::string bytes = testsupport::ReadFileBytes(path);
  std::wstring text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return text;
}

// The value of `key` in an INI file of the program-data folder ("" when absent).
inline std::wstring IniValue(const char* file, const std::wstring& key) {
  const std::wstring text = Utf16FileText(ToFsPath(GetProgramDataDir()) / file);
  const std::wstring wanted = L"\n" + key + L"=";
  size_t at = (L"\n" + text).find(wanted);
  if (at == std::wstring::npos) return {};
  at += wanted.size() - 1;
  const size_t end = text.find_first_of(L"\r\n", at);
  return text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
}

class SettingsDialogTest : public FileDialogsTest {
 protected:
  void SetUp() override {
    FileDialogsTest::SetUp();
    pugi::xml_document styles;
    ASSERT_TRUE(app_->LoadXmlDocument(styles, L"UIDEFGLOBAL:global_style"));
    ASSERT_TRUE(SOUI::SUiDef::getSingleton().Init(styles.child("uidef")));
    auto& factories = app_->GetObjectFactoryMgr();
    factories.RegisterWindowClass<SOUI::SComboBoxEx>();
    factories.RegisterWindowClass<SOUI::SListBoxEx>();
    factories.RegisterWindowClass<SOUI::SHotKeyCtrlEx>();
    factories.RegisterWindowClass<SOUI::STabCtrlEx>();
    factories.RegisterWindowClass<SOUI::STabPageEx>();
    hub_ = CBllMain::GetInstance();
    m_view.hwnd = owner_->m_hWnd;
    hub_->m_pViewMain = &m_view;
  }
  void TearDown() override {
    if (hub_) hub_->m_pViewMain = nullptr;
    CqAudioDevSrv::Instance().SetAfterRestartCallback(nullptr);
    CBllMain::DestroyInstance();
    SOUI::attr::SetDefaultUnit(SOUI::LayoutUnit::px);
    Backend()->SetDpiScale(100);
    FileDialogsTest::TearDown();
  }

  SOUI::OffscreenBackend* Backend() { return static_cast<SOUI::OffscreenBackend*>(app_->GetBackend()); }
  CArgOutput& Record() { return hub_->m_files.outputArgument.args; }
  CFileMoreSetting& More() { return hub_->m_files.moreSetting; }
  void SetDevices(const std::vector<Dev>& devs) { hub_->SetDeviceList(MakeDevices(devs)); }

  // Opens the dialog on the hub's record; `act` runs inside it, with the
  // dialog. A dialog that `act` left open is closed with its close button.
  INT_PTR Open(const std::function<void(SOUI::SDlgOptionMore&)>& act) {
    SOUI::SDlgOptionMore dlg(kLayout, new CTestDev, &Record());
    return RunModal(dlg, kLayout, [&] {
      act(dlg);
      const auto& open = CMgrDlgRecall::GetInstance()->ModalWindows();
      if (std::find(open.begin(), open.end(), &dlg) != open.end()) driver_->Click(L"btn_close");
    });
  }
  // Clicks the element, scrolled into view first as a user would.
  bool Click(const wchar_t* name) {
    SOUI::SWindow* w = driver_->Find(name);
    if (!w) return false;
    ScrollTo(w);
    return driver_->Click(w);
  }
  void ScrollTo(SOUI::SWindow* w) {
    auto* tab = dynamic_cast<SOUI::STabCtrlEx*>(driver_->Find(L"tab_main"));
    if (!tab) return;
    for (int i = 0; i < tab->GetItemCount(); ++i) {
      if (w->IsDescendant(tab->GetItem(i))) {
        tab->Select(i, true);
        driver_->TopHost()->UpdateLayoutNow();
        return;
      }
    }
  }
  // Types as the user does: focus (a click), select all, then the text
  // (or Delete for none).
  void Retype(const wchar_t* name, const wchar_t* text) {
    auto* edit = static_cast<SOUI::SEdit*>(driver_->Find(name));
    ASSERT_NE(edit, nullptr) << name;
    ScrollTo(edit);
    driver_->Click(edit);
    edit->SelectAll();
    if (*text) driver_->TypeText(name, text);  // replaces the selection
    else driver_->KeyPress(VK_DELETE);
  }
  // The message box the dialog shows while `act` runs: its lines, closed.
  // Only for an act that shows one (the wait for it is not taken back).
  std::vector<std::wstring> TipDuring(const std::function<void()>& act) {
    std::vector<std::wstring> lines;
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [&](SOUI::SHostWnd* host) {
      auto* tip = dynamic_cast<SOUI::SDlgTipBase*>(host);
      if (tip)
        for (const auto& line : tip->GetLines()) lines.push_back(line.text.c_str());
      driver_->Click(driver_->Find(host, L"btn_ok"));
    });
    act();
    return lines;
  }

  testsupport::IsolatedEnvironment env_;
  CBllMain* hub_ = nullptr;
  FakeMainView m_view;
};

}  // namespace settingstest
