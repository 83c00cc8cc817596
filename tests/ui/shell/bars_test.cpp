// The main window's caption and bottom bars on the main layout, offscreen,
// with the account services, the online settings and the launcher of the test.
#include <gtest/gtest.h>

#include <functional>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/advertise_ui.h"
#include "app/update_check.h"
#include "foundation/text_codec.h"
#include "platform/kit/smenu.h"
#include "platform/kit/win_api.h"
#include "platform/os/copy_data.h"
#include "platform/os/launcher.h"
#include "platform/vendor/account_services.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell/program_ui_fixture.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/open_url.h"
#include "ui/shell/part_bottom.h"
#include "ui/shell/part_caption.h"

namespace {

using namespace SOUI;

// The main window as far as the bars see it: its parts, and the WM_CLOSE
// it is sent.
class BarsHost : public SDlgBaseWnd {
 public:
  BarsHost() : SDlgBaseWnd(L"LAYOUT:dlg_main") {}
  // Counts up over a whole test and is not reset between the rounds of a loop.
  int closes = 0;

 protected:
  // WM_CLOSE is counted and reported as handled with result 0, so it goes no further and the
  // window stays usable for the steps that follow. Every other message is left to the usual
  // handling.
  bool OnHostMessage(UINT msg, WPARAM, LPARAM, LRESULT& lResult) override {
    if (msg != WM_CLOSE) return false;
    ++closes;
    lResult = 0;
    return true;
  }
};

// Each test first writes any online settings and chooses the account values it needs, then calls
// MakeBars, acts through clicks or WM_COMMAND, and reads the outcome from the recording launcher.
// Launcher, account services and updater environment are program-wide settings that point at
// members of this fixture, so TearDown has to take them back.
class BarsTest : public ProgramUiTest {
 protected:
  void SetUp() override {
    ProgramUiTest::SetUp();
    SetLauncher(&launcher_);
    // Starts with an account that has no values; a test replaces it as needed. The bars are not
    // built here, so that a test can prepare its settings before MakeBars.
    UseAccount({});
    ASSERT_TRUE(host_.Create(nullptr, 100, 80, 0, 0));
    host_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The window goes first, while the handlers its parts point to still exist; only then are the
    // handlers freed.
    host_.DestroyWindow();
    bottom_.reset();
    caption_.reset();
    // The program holds a plain pointer to the object in account_, so it is withdrawn before the
    // object is freed.
    SetAccountServicesForTesting(nullptr);
    account_.reset();
    // Drops an environment whose dialog callback refers to a test's local variable and whose
    // launcher is the member launcher_.
    SetUpdaterEnvironment({});
    SetLauncher(nullptr);
    ProgramUiTest::TearDown();
  }
  void UseAccount(std::map<std::wstring, std::wstring> values) {
    COnlineSettings settings;
    settings.account = std::move(values);
    // siteUrl_ is copied here, so changing it has no effect until the next UseAccount call.
    settings.siteUrl = siteUrl_;
    // Assigning account_ below destroys the previous services, so their registration is removed
    // beforehand.
    SetAccountServicesForTesting(nullptr);
    account_ = std::make_unique<CLocalAccountServices>(settings, "");
    SetAccountServicesForTesting(account_.get());
  }
  // The program's own addresses, as the online settings file gives them.
  void WriteOnlineSettings(const std::string& text) {
    // An output stream does not create folders, so the file's folder has to exist first.
    std::filesystem::create_directories(env_.dataHome() / "RIRirurOdadudez");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the bars are made.
    std::ofstream(env_.dataHome() / "RIRirurOdadudez" / "config-online.ini") << text;
  }
  // As the main view does: the part's layout, its handler, WM_INITDIALOG.
  void MakeBars() {
    auto* captionPart = host_.FindChildByName2<SCtrlPart>(L"part_caption");
    auto* bottomPart = host_.FindChildByName2<SCtrlPart>(L"part_bottom");
    // A failed assertion leaves only MakeBars; the calling test would carry on.
    ASSERT_NE(captionPart, nullptr);
    ASSERT_NE(bottomPart, nullptr);
    host_.m_parts = {captionPart, bottomPart};
    caption_ = std::make_unique<SPartCaptionOvs>(&host_, captionPart);
    bottom_ = std::make_unique<SPartBottomOvs>(&host_, bottomPart);
    captionPart->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_caption_ovs");
    bottomPart->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom_ovs");
    captionPart->SetHandler(caption_.get());
    bottomPart->SetHandler(bottom_.get());
    // Sent last, so that the part's controls are loaded and its handler is attached when the
    // message arrives.
    captionPart->SSendMessage(WM_INITDIALOG);
    bottomPart->SSendMessage(WM_INITDIALOG);
    // Gives the controls their positions at once, since tests click them and read their
    // rectangles.
    host_.UpdateLayoutNow();
  }
  // The URIs handed to the launcher since the last call.
  std::vector<std::string> Opened() {
    std::vector<std::string> out;
    const auto calls = launcher_.Calls();
    // Starts at the first call not yet reported: after two reported links, seenCalls_ is 2 and
    // reading resumes at index 2. Anything other than a plain URI opening, such as a spawned
    // program, fails here as well.
    for (size_t i = seenCalls_; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].kind, "open-uri");
      EXPECT_TRUE(calls[i].args.empty());
      out.push_back(calls[i].target);
    }
    seenCalls_ = calls.size();
    return out;
  }

  testsupport::IsolatedEnvironment env_;
  RecordingLauncher launcher_;
  size_t seenCalls_ = 0;
  std::wstring siteUrl_;
  std::unique_ptr<CLocalAccountServices> account_;
  BarsHost host_;
  std::unique_ptr<SPartCaptionOvs> caption_;
  std::unique_ptr<SPartBottomOvs> bottom_;
};

TEST_F(BarsTest, OpenUrlHandsOnlyWebAddressesToTheLauncherAsOneUri) {
  const std::wstring fallback = L"https://fallback.example/page";
  // An http or https address goes out unchanged, even with its scheme in capitals. Otherwise the
  // fallback is held to the same rule, and if it fails too, nothing is opened and the result is
  // false.
  struct Case {
    const wchar_t* url;
    const wchar_t* fallback;
    const char* opened;  // null: nothing
  } cases[] = {
      {L"https://help.example/a?b=1", fallback.c_str(), "https://help.example/a?b=1"},
      {L"HTTP://help.example", fallback.c_str(), "HTTP://help.example"},
      {L"", fallback.c_str(), "https://fallback.example/page"},
      {L"file:///etc/passwd", fallback.c_str(), "https://fallback.example/page"},
      {L"C:\\x.exe", fallback.c_str(), "https://fallback.example/page"},
      {L"/usr/bin/xterm", fallback.c_str(), "https://fallback.example/page"},
      {L"http://", fallback.c_str(), "https://fallback.example/page"},
      {L"javascript:alert(1)", L"", nullptr},
      {L"", L"", nullptr},
      {L"", L"file:///etc/passwd", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenUrl(nullptr, c.url, c.fallback), c.opened != nullptr) << UnicodeToUtf8Str(c.url);
    EXPECT_EQ(Opened(), c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
        << UnicodeToUtf8Str(c.url);
  }
  // Even a good address gives false when the launcher refuses it.
  launcher_.SetSucceed(false);
  EXPECT_FALSE(OpenUrl(nullptr, L"https://help.example", L""));
}

TEST_F(BarsTest, CaptionSetsTheTitleAndOpensItsMenuBelowTheButtonAtEachScale) {
  MakeBars();
  EXPECT_EQ(host_.GetWindowText(), L"Quillmark Voice Recorder");
  EXPECT_EQ(driver_->GetText(L"text_title"), L"Quillmark Voice Recorder");
  EXPECT_EQ(caption_->GetMenuTemplate(), L"LAYOUTGLOBAL:menu_caption_ovs");
  // The gap is 10 pixels at 100 percent and grows with the scale: at 150 it is 10 * 150 / 100 =
  // 15.
  struct Case {
    int scale;
    int gap;
  } cases[] = {{100, 10}, {150, 15}, {200, 20}};
  for (const Case& c : cases) {
    host_.GetRoot()->SSendMessage(UM_SETSCALE, c.scale);
    // The button's rectangle is read next and must already be the one for the new scale.
    host_.UpdateLayoutNow();
    EXPECT_EQ(SPartCaption::MenuGap(c.scale), c.gap);
    SWindow* button = driver_->Find(L"btn_menu");
    ASSERT_NE(button, nullptr);
    POINT corner{button->GetWindowRect().left, button->GetWindowRect().bottom};
    // The button's corner is in the host's client coordinates while the popup's rectangle is in
    // screen coordinates, so the corner is converted before the two are compared.
    host_.ClientToScreen(&corner);
    CPoint menuAt;
    std::vector<SStringW> texts;
    // Registered before the click, because the menu must be read and ended while it is open.
    driver_->WhenShown(L"", [&](SHostWnd* popup) {
      menuAt = popup->GetWindowRect().TopLeft();
      // An item that is not found adds no text, so the comparison of the lists below fails instead
      // of a null pointer being followed.
      for (UINT id : {ID_MENU_HELP, ID_MENU_CHECK_UPDATE})
        if (SWindow* item = driver_->Find(popup, (L"menu_" + std::to_wstring(id)).c_str()))
          texts.push_back(item->GetWindowText());
      SMenu::EndMenu(0);
    });
    driver_->Click(button);
    driver_->Pump();
    EXPECT_EQ(menuAt, CPoint(corner.x, corner.y + c.gap)) << c.scale;
    EXPECT_EQ(texts, (std::vector<SStringW>{L"Software Guide", L"Check for Updates"})) << c.scale;
  }
}

TEST_F(BarsTest, TheGuidePageComesFromTheAccountOrTheSettings) {
  WriteOnlineSettings("[Web]\nHelpUrl=https://site.example/guide\n");
  MakeBars();
  struct Case {
    const wchar_t* jcurl;
    const char* opened;
  } cases[] = {
      {L"https://account.example/jc", "https://account.example/jc"},
      {L"", "https://site.example/guide"},
      {L"file:///home", "https://site.example/guide"},
  };
  for (const Case& c : cases) {
    // The account changes after the bars were made, so this also checks that the address is looked
    // up at the time of the command.
    UseAccount({{L"jcurl", c.jcurl}});
    host_.SendMessage(WM_COMMAND, ID_MENU_HELP);
    EXPECT_EQ(Opened(), std::vector<std::string>{c.opened}) << UnicodeToUtf8Str(c.jcurl);
  }
  // Not from a menu or a button (another notify code): nothing.
  host_.SendMessage(WM_COMMAND, MAKELPARAM(ID_MENU_HELP, 1));
  EXPECT_TRUE(Opened().empty());
}

TEST_F(BarsTest, AStartedUpdaterClosesTheMainWindowAndIsRemembered) {
  WriteOnlineSettings("[Updater]\nBaseUrl=https://update.example/\n");
  MakeBars();
  // The refusal comes first, so that the close count and the started flag are still untouched when
  // it is checked; the accepted round then raises the count to 1.
  for (bool answer : {false, true}) {
    UseAccount({{L"LatestVersion", L"999"}});
    CUpdaterEnvironment env;
    // Answers in place of the update prompt: 1 accepts, 0 declines. It refers to the loop's
    // variable, so the posted command must be pumped within the same round.
    env.dialog = [&](const CUpdateDialog&) { return answer ? 1 : 0; };
    env.updaterPath = L"/bin/true";
    env.modulePath = L"/opt/app";
    env.launcher = &launcher_;
    SetUpdaterEnvironment(env);
    // The bottom bar's update button asks the caption through the main window.
    host_.PostMessage(WM_COMMAND, ID_MENU_CHECK_UPDATE);
    // The command was only posted; nothing has happened until the queue is run.
    driver_->Pump();
    EXPECT_EQ(caption_->IsUpdaterStarted(), answer);
    EXPECT_EQ(host_.closes, answer ? 1 : 0);
  }
  const auto calls = launcher_.Calls();
  // Covers both rounds, so it also proves that the declined one started nothing.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "spawn");
  EXPECT_NE(std::find(calls[0].args.begin(), calls[0].args.end(), "/urlbasemain=https://update.example/"),
            calls[0].args.end());
}

TEST_F(BarsTest, VersionLineAndTheUpdateButtonFollowTheLatestVersion) {
  EXPECT_EQ(GetProgramVersionText(), L"3.7.2");
  // The cases fit a comparison of numbers, with 3.7.2 taken as 372: 380 and 1000 are newer, while
  // 38 is not, although it would sort after 372 as text.
  struct Case {
    const wchar_t* latest;
    bool shown;
  } cases[] = {{L"380", true}, {L"372", false}, {L"3", false}, {L"", false}, {L"1000", true}, {L"38", false}};
  for (const Case& c : cases) {
    UseAccount({{L"LatestVersion", c.latest}});
    EXPECT_EQ(SPartBottom::IsUpdateShown(c.latest), c.shown) << UnicodeToUtf8Str(c.latest);
    // Built anew in each round, after the account is set, so that the button's first state comes
    // from this round's version.
    MakeBars();
    EXPECT_EQ(driver_->GetText(L"version"), L"版本号：v3.7.2");
    SWindow* update = driver_->Find(L"btn_update");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->IsVisible(TRUE) != FALSE, c.shown) << UnicodeToUtf8Str(c.latest);
    EXPECT_FALSE(driver_->Find(L"ui_ad")->IsVisible(TRUE));
  }
}

TEST_F(BarsTest, LinksOpenTheSiteAndCustomerServiceOrTheirFallbacks) {
  WriteOnlineSettings("[Web]\nProductUrl=https://site.example/product\nContactUrl=https://site.example/contact\n");
  // Set before UseAccount, which copies it into the services.
  siteUrl_ = L"https://official.example";
  UseAccount({{L"kfurl", L"https://account.example/kf"}});
  MakeBars();
  driver_->Click(L"btn_web");
  driver_->Click(L"btn_customer");
  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://official.example", "https://account.example/kf"}));

  // With no site address and a program path for customer service, each button falls back to its
  // own entry in the settings file. The bars are not rebuilt, so the clicks have to use the new
  // services.
  siteUrl_ = L"";
  UseAccount({{L"kfurl", L"C:\\Windows\\system32\\cmd.exe"}});
  driver_->Click(L"btn_web");
  driver_->Click(L"btn_customer");
  EXPECT_EQ(Opened(), (std::vector<std::string>{"https://site.example/product", "https://site.example/contact"}));
}

// "Web site", "Customer Service" and the guide without any address, or with
// no browser to take it, tell the user instead of doing nothing.
TEST_F(BarsTest, LinksWithoutAnAddressOrABrowserTellTheUserWhy) {
  MakeBars();
  // Use it only for an act that shows a message box: the callback refers to the local list, and
  // the wait for the box is not withdrawn if none appears.
  const auto tipLines = [&](const std::function<void()>& act) {
    std::vector<std::wstring> lines;
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [&](SHostWnd* dlg) {
      for (SWindow* line : dlg->FindChildByName(L"wnd_tip")->Children()) lines.push_back(line->GetWindowText().c_str());
      // Closes the box from inside, so that act can return.
      driver_->Click(dlg->FindChildByName(L"btn_ok"));
    });
    act();
    return lines;
  };
  const std::vector<std::wstring> noAddress = {L"无法打开网页", L"没有设置这个网页的地址。"};
  EXPECT_EQ(tipLines([&] { driver_->Click(L"btn_web"); }), noAddress);
  EXPECT_EQ(tipLines([&] { driver_->Click(L"btn_customer"); }), noAddress);
  EXPECT_EQ(tipLines([&] { host_.SendMessage(WM_COMMAND, ID_MENU_HELP); }), noAddress);
  EXPECT_TRUE(Opened().empty());

  UseAccount({{L"kfurl", L"https://account.example/kf"}});
  launcher_.SetSucceed(false);
  // The third line is the launcher's own reason, passed on to the user.
  EXPECT_EQ(tipLines([&] { driver_->Click(L"btn_customer"); }),
            (std::vector<std::wstring>{L"无法打开网页", L"没有可以打开网页的程序（浏览器）。", L"refused by the test"}));
  // The recording launcher notes a refused attempt too, so the address still appears here.
  EXPECT_EQ(Opened(), std::vector<std::string>{"https://account.example/kf"});
}

TEST_F(BarsTest, CopyDataRecordsAreReadAsTextOnlyAndOfTheirOwnSize) {
  MakeBars();
  CCopyDataCmd cmd;
  cmd.cmd = ID_COPYDATA_AD_STATUS;
  const std::wstring script = L"adStatus('ready')";
  // Copies the 17 characters without a terminator; the later comparison relies on the rest of the
  // buffer being zero.
  std::copy(script.begin(), script.end(), cmd.text);
  cmd.script = reinterpret_cast<const wchar_t*>(0x10);  // never followed
  COPYDATASTRUCT data;
  data.lpData = &cmd;
  // One byte short with the right command, then the full size with a wrong command, then both
  // right: each rejection has a single cause. The result is 0 in all three cases, so only the
  // stored script tells them apart.
  data.cbData = sizeof cmd - 1;
  EXPECT_EQ(bottom_->OnCopyData(0, reinterpret_cast<LPARAM>(&data)), 0);
  EXPECT_EQ(bottom_->GetLastAdScript(), L"");
  cmd.cmd = 20003;
  data.cbData = sizeof cmd;
  EXPECT_EQ(bottom_->OnCopyData(0, reinterpret_cast<LPARAM>(&data)), 0);
  EXPECT_EQ(bottom_->GetLastAdScript(), L"");
  cmd.cmd = ID_COPYDATA_AD_STATUS;
  EXPECT_EQ(bottom_->OnCopyData(0, reinterpret_cast<LPARAM>(&data)), 0);
  EXPECT_EQ(bottom_->GetLastAdScript(), script);
  // A text without its end stops at the record's end.
  std::fill(std::begin(cmd.text), std::end(cmd.text), L'x');
  bottom_->OnCopyData(0, reinterpret_cast<LPARAM>(&data));
  // With no terminator in the buffer, the length must be exactly the buffer's capacity, neither
  // cut short nor read beyond it.
  EXPECT_EQ(bottom_->GetLastAdScript().size(), std::size(cmd.text));
}

}  // namespace
