/*
 * Runs the program's tip dialogs in their modal loop over a main window and checks their closing
 * codes, text, size, place and scaling. Opening a dialog blocks the test, so a callback is first
 * armed on the driver for the layout about to show; it acts from inside the loop, and the dialog
 * has to be ended there or the opening call does not return. What the callback sees is checked on
 * the spot or kept in locals for later. Tests that use CBllMain or change the scale or default
 * unit touch shared state and reset it before they end.
 */
#include "ui/controls/dlg_tip_china.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/bll_main.h"
#include "foundation/app_paths.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/render_target.h"
#include "platform/kit/sedit.h"
#include "platform/kit/win_api.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/controls/parts_fixture.h"
#include "ui/controls/dlg_base_wnd.h"

namespace {

using namespace SOUI;

// Gives each test a shown main window, registered as an owner, and demands that no modal window is
// left when the test ends.
class TipDlgTest : public PartsTest {
 protected:
  void SetUp() override {
    PartsTest::SetUp();
    ASSERT_TRUE(main_.Create(nullptr, 200, 150, 500, 400));
    main_.ShowWindow(SW_SHOW);
    CMgrDlgRecall::GetInstance()->AddOwner(main_.m_hWnd);
  }
  void TearDown() override {
    EXPECT_TRUE(CMgrDlgRecall::GetInstance()->ModalWindows().empty());
    main_.DestroyWindow();
    PartsTest::TearDown();
  }
  // Runs the dialog over the main window; `inside` acts in its loop, then
  // (unless it ended the dialog) "btn_close" is clicked.
  INT_PTR Run(SDlgTipBase& dlg, const wchar_t* layout, std::function<void(SDlgTipBase&)> inside, HWND parent) {
    // The callback is armed before DoModal, which does not return until the dialog ends; for the
    // same reason the reference to dlg stays valid.
    driver_->WhenShown(layout, [&dlg, inside, this](SHostWnd*) {
      inside(dlg);
      // The open list tells whether inside has already ended the dialog. A test whose callback
      // only looks, or stops early, is still closed by the click, and its code is then
      // ID_DLG_CLOSE.
      const auto& open = CMgrDlgRecall::GetInstance()->ModalWindows();
      if (std::find(open.begin(), open.end(), &dlg) != open.end()) driver_->Click(dlg.FindChildByName(L"btn_close"));
    });
    return dlg.DoModal(parent);
  }
  INT_PTR Run(SDlgTipBase& dlg, std::function<void(SDlgTipBase&)> inside) {
    return Run(dlg, L"LAYOUT:dlg_myTip", std::move(inside), main_.m_hWnd);
  }
  static std::vector<SWindow*> Lines(SDlgTipBase& dlg) {
    SWindow* column = dlg.FindChildByName(L"wnd_tip");
    return column ? column->Children() : std::vector<SWindow*>{};
  }
  SDlgBaseWnd main_{L"LAYOUT:base_host"};
};

TEST_F(TipDlgTest, EachWayOfClosingEndsWithItsCode) {
  struct Case {
    const char* what;
    std::function<void(SKitTestDriver&, SDlgTipBase&)> end;
    INT_PTR code;
  };
  // The codes are not one per key: Enter means OK until btn_no has the focus, and a system close
  // counts as a refusal (ID_DLG_NO) while Escape counts as btn_close.
  const Case cases[] = {
      {"btn_ok", [](SKitTestDriver& t, SDlgTipBase&) { t.Click(L"btn_ok"); }, ID_DLG_OK},
      {"btn_no", [](SKitTestDriver& t, SDlgTipBase&) { t.Click(L"btn_no"); }, ID_DLG_NO},
      {"btn_close", [](SKitTestDriver& t, SDlgTipBase&) { t.Click(L"btn_close"); }, ID_DLG_CLOSE},
      {"Escape", [](SKitTestDriver& t, SDlgTipBase&) { t.KeyPress(VK_ESCAPE); }, ID_DLG_CLOSE},
      {"Enter", [](SKitTestDriver& t, SDlgTipBase&) { t.KeyPress(VK_RETURN); }, ID_DLG_OK},
      {"Enter on the second choice",
       [](SKitTestDriver& t, SDlgTipBase& d) {
         d.FindChildByName(L"btn_no")->SetFocus();
         t.KeyPress(VK_RETURN);
       },
       ID_DLG_NO},
      {"closed by the system", [](SKitTestDriver&, SDlgTipBase& d) { d.PostMessage(WM_CLOSE); }, ID_DLG_NO},
      {"recalled", [](SKitTestDriver&, SDlgTipBase& d) { d.Recall(); }, ID_DLG_RECALLED},
  };
  for (const auto& c : cases) {
    SMyDlgTipChina dlg(L"提示", L"确定", L"取消");
    dlg.AddTipText(L"line");
    EXPECT_EQ(Run(dlg, [&](SDlgTipBase& d) { c.end(*driver_, d); }), c.code) << c.what;
    EXPECT_TRUE(main_.IsWindowEnabled()) << c.what;
  }
}

TEST_F(TipDlgTest, ContentShowsTheTitleTheLinesInOrderAndOnlyButtonsWithText) {
  SMyDlgTipChina dlg;
  dlg.SetTitle(L"提示").SetOkText(L"确定");
  // Three texts go in and two lines come out: the empty one is skipped, so index 1 below is the
  // red line.
  dlg.AddTipText(L"first").AddTipText(L"").AddTipTextEx(L"second", L"#FF0000", L"size:20");
  std::vector<std::wstring> texts, tips;
  bool firstIsEdit = false, secondRed = false, secondBig = false, leftAligned = false;
  bool okShown = false, noHidden = false, initialised = false;
  SStringW title, windowText, okText, okTip;
  Run(dlg, [&](SDlgTipBase& d) {
    initialised = d.IsInitialised();
    for (SWindow* line : Lines(d)) {
      texts.push_back(line->GetWindowText().c_str());
      tips.push_back(line->GetToolTipText().c_str());
    }
    auto lines = Lines(d);
    // A failed ASSERT leaves only this lambda. Run then still clicks btn_close, and the flags left
    // false fail the checks after the loop.
    ASSERT_EQ(lines.size(), 2u);
    firstIsEdit = sobj_cast<SEdit>(lines[0]) != nullptr && sobj_cast<SEdit>(lines[0])->IsReadOnly();
    // DT_LEFT is zero and cannot be tested as a bit, so left means that neither other alignment is
    // set.
    leftAligned = (lines[0]->GetTextAlign() & (DT_CENTER | DT_RIGHT)) == 0;
    secondRed = lines[1]->GetTextColor(0) == RGBA(255, 0, 0, 255);
    secondBig = lines[1]->GetFont().size == 20;
    title = d.FindChildByName(L"title_name")->GetWindowText();
    windowText = d.GetWindowText();
    SWindow* ok = d.FindChildByName(L"btn_ok");
    okText = ok->GetWindowText();
    okTip = ok->GetToolTipText();
    okShown = ok->IsVisible();
    noHidden = !d.FindChildByName(L"btn_no")->IsVisible();
  });
  EXPECT_TRUE(initialised);
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"first", L"second"}));
  EXPECT_EQ(tips, texts);
  EXPECT_TRUE(firstIsEdit);
  EXPECT_TRUE(leftAligned);
  EXPECT_TRUE(secondRed);
  EXPECT_TRUE(secondBig);
  EXPECT_EQ(title, SStringW(L"提示"));
  EXPECT_EQ(windowText, SStringW(L"提示"));
  EXPECT_EQ(okText, SStringW(L"确定"));
  EXPECT_EQ(okTip, SStringW(L"确定"));
  EXPECT_TRUE(okShown);
  EXPECT_TRUE(noHidden);
}

TEST_F(TipDlgTest, WithoutButtonTextsOnlyCloseEscapeAndTheSystemEndIt) {
  SMyDlgTipChina dlg(L"提示", L"", L"");
  bool okHidden = false, noHidden = false;
  std::vector<std::wstring> texts;
  const INT_PTR code = Run(dlg, [&](SDlgTipBase& d) {
    okHidden = !d.FindChildByName(L"btn_ok")->IsVisible();
    noHidden = !d.FindChildByName(L"btn_no")->IsVisible();
    for (SWindow* line : Lines(d)) texts.push_back(line->GetWindowText().c_str());
    driver_->KeyPress(VK_RETURN);  // no confirming button: nothing
    driver_->KeyPress(VK_ESCAPE);
  });
  // Proves that Enter did nothing: had it confirmed, the code would be ID_DLG_OK and not that of
  // the Escape sent after it.
  EXPECT_EQ(code, ID_DLG_CLOSE);
  EXPECT_TRUE(okHidden);
  EXPECT_TRUE(noHidden);
  // No lines: one line of blanks keeps the column's width.
  EXPECT_EQ(texts, std::vector<std::wstring>{std::wstring(28, L' ')});
}

TEST_F(TipDlgTest, TheWindowIsAtLeast320WideAndCentredOnItsParent) {
  SMyDlgTipChina dlg(L"提示", L"确定", L"");
  dlg.AddTipText(L"ok");
  CRect rc;
  int insets = 0;
  Run(dlg, [&](SDlgTipBase& d) {
    rc = d.GetWindowRect();
    CRect pad = d.GetRoot()->GetPadding();
    insets = pad.left + pad.right;
  });
  // The minimum applies to the content and the root's side padding comes on top: 320 + 40 = 360
  // pixels for this short line.
  EXPECT_EQ(rc.Width(), 320 + insets);
  EXPECT_EQ(insets, 40);
  const CRect parent = main_.GetWindowRect();
  // Halving an odd width or height loses half a pixel, so the centres may lie one apart.
  EXPECT_LE(std::abs(rc.CenterPoint().x - parent.CenterPoint().x), 1);
  EXPECT_LE(std::abs(rc.CenterPoint().y - parent.CenterPoint().y), 1);
}

TEST_F(TipDlgTest, ALineWiderThan800PixelsWrapsIn800Pixels) {
  std::wstring longText;
  // The phrase has 31 characters, so 40 of them give 1240 on one line, far more than 800 pixels
  // can hold.
  for (int i = 0; i < 40; ++i) longText += L"a long line of text that wraps ";
  SMyDlgTipChina dlg(L"提示", L"确定", L"");
  dlg.m_bEditLines = false;
  dlg.AddTipText(L"short").AddTipText(longText.c_str());
  int columnWidth = 0, shortHeight = 0, longHeight = 0, longWidth = 0;
  Run(dlg, [&](SDlgTipBase& d) {
    SWindow* column = d.FindChildByName(L"wnd_tip");
    columnWidth = column->GetWindowRect().Width();
    auto lines = Lines(d);
    ASSERT_EQ(lines.size(), 2u);
    shortHeight = lines[0]->GetWindowRect().Height();
    longHeight = lines[1]->GetWindowRect().Height();
    longWidth = lines[1]->GetWindowRect().Width();
  });
  // The column grows with its longest line and stops at 800; the long text then takes more than
  // three times the short line's height.
  EXPECT_EQ(columnWidth, 800);
  EXPECT_LE(longWidth, 800);
  EXPECT_GT(longHeight, 3 * shortHeight);
}

// A box that tells a failed action, as the program shows one: what failed,
// why, and the system's long words in grey. At each scale every line shows
// all of its text, wrapped inside the column (the grey line's first and last
// rows are drawn), and the buttons keep the layout's margin below them.
TEST_F(TipDlgTest, ALongDetailLineWrapsAndTheButtonsKeepTheirMarginAtEachScale) {
  const std::wstring detail =
      L"cannot open /home/someone/.local/share/RIRirurOdadudez/logger-timer-exception.log: Unable to find terminal "
      L"required for application";
  attr::SetDefaultUnit(LayoutUnit::dp);  // as the program's UI definition has it
  for (int scale : {100, 150, 200}) {
    SCOPED_TRACE(scale);
    Backend()->SetDpiScale(scale);
    SMyDlgTipChina dlg;
    dlg.SetTitle(L"提示").SetOkText(L"确定");
    dlg.AddTipText(L"无法打开错误日志").AddTipText(L"没有可以打开文本文件的程序（文本编辑器）。");
    dlg.AddTipTextEx(detail.c_str(), L"#AFAFAF", SStringW());
    Run(dlg, [&](SDlgTipBase& d) {
      d.UpdateLayoutNow();
      const CRect client = d.GetClientRect();
      const CRect column = d.FindChildByName(L"wnd_tip")->GetWindowRect();
      // A rectangle cut with another equals itself only if it lies wholly inside, so this fails
      // when the column sticks out of the client area. The lines are tested against the column in
      // the same way.
      EXPECT_EQ((column & client), column);
      for (SWindow* line : Lines(d)) {
        const CRect rc = line->GetWindowRect();
        EXPECT_EQ((rc & column), rc) << line->GetWindowText().ToUtf8();
        // All of the text, wrapped at the line's own width, in its height.
        SAutoRefPtr<IRenderTarget> rt;
        rt.Attach(IRenderTarget::CreateForMeasure(d.GetScale()));
        rt->SelectFont(line->GetDrawFont());
        const CRect inner = line->GetTextRect();
        // Only the width binds here. The height of 10000 is just room, and DT_CALCRECT replaces it
        // with the height the wrapped text needs, without drawing.
        CRect need(0, 0, inner.Width(), 10000);
        rt->DrawText(line->GetWindowText(), -1, &need, DT_WORDBREAK | DT_CALCRECT);
        EXPECT_LE(need.Height(), inner.Height()) << line->GetWindowText().ToUtf8();
      }
      // Two rows at least at these widths; the top and bottom quarters of
      // the text both hold ink.
      SWindow* grey = Lines(d).back();
      const CRect text = grey->GetTextRect();
      // Ag has a tall letter and one that goes below the baseline, and its measured height stands
      // for one row.
      EXPECT_GE(text.Height(), 2 * ::MeasureTextSize(grey->GetDrawFont(), d.GetScale(), L"Ag").cy);
      SAutoRefPtr<SBitmap> picture;
      picture.Attach(d.Snapshot());
      // The corner pixel of the text area is taken as the background, and anything that differs
      // from it counts as ink.
      const std::uint32_t paper = picture->PixelAt(text.left, text.top);
      auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
          for (int x = text.left; x < text.right; ++x)
            if (picture->PixelAt(x, y) != paper) return true;
        return false;
      };
      // For a text 40 pixels high these are rows 0 to 9 and 30 to 39, so text cut off at either
      // end leaves its quarter blank.
      const int quarter = text.Height() / 4;
      EXPECT_TRUE(inked(text.top, text.top + quarter)) << "the first row is not drawn";
      EXPECT_TRUE(inked(text.bottom - quarter, text.bottom)) << "the last row is not drawn";
      const CRect ok = d.FindChildByName(L"btn_ok")->GetWindowRect();
      const int margin = d.GetRoot()->GetPadding().bottom;
      // The margin has to grow with the scale: at least 18 pixels at 100, 27 at 150 and 36 at 200.
      EXPECT_GE(margin, 18 * d.GetScale() / 100);
      EXPECT_LE(ok.bottom + margin, client.bottom - 1) << "OK " << ok.bottom << " in " << client.bottom;
      EXPECT_GE(ok.top, column.bottom);
      EXPECT_EQ(d.GetScale(), scale);
    });
  }
  Backend()->SetDpiScale(100);
  attr::SetDefaultUnit(LayoutUnit::px);
}

TEST_F(TipDlgTest, TheHubsMessagesShowInTheDialog) {
  TipDialogFn show = MakeTipDialog();
  CTipDialogText text;
  text.title = L"提示";
  text.okText = L"确认";
  text.lines = {L"定时任务启动失败"};
  std::vector<std::wstring> lines;
  bool plain = false;
  SStringW ok;
  // The function builds its own dialog, so Run cannot be used and the callback has to end the loop
  // itself.
  driver_->WhenShown(L"LAYOUT:dlg_myTip", [&](SHostWnd* host) {
    auto* d = static_cast<SDlgTipBase*>(host);
    for (SWindow* line : Lines(*d)) lines.push_back(line->GetWindowText().c_str());
    plain = !Lines(*d).empty() && sobj_cast<SEdit>(Lines(*d)[0]) == nullptr;
    ok = d->FindChildByName(L"btn_ok")->GetWindowText();
    driver_->Click(L"btn_ok");
  });
  show(text);
  EXPECT_EQ(lines, text.lines);
  EXPECT_TRUE(plain);
  EXPECT_EQ(ok, SStringW(L"确认"));
}

TEST_F(TipDlgTest, TheOlderFormShowsPlainUnalignedLinesAndAnswersTheUpdateCheck) {
  UpdateDialogFn ask = MakeUpdateDialog();
  CUpdateDialog question;
  question.owner = main_.m_hWnd;
  question.title = L"提示";
  question.okText = L"更新";
  question.cancelText = L"取消";
  question.line = L"检测到新版本，是否关闭软件并更新？";
  for (const auto& [button, answer] : {std::pair{L"btn_ok", 1}, std::pair{L"btn_no", 2}}) {
    bool plain = false, noShown = false;
    // The init capture is needed because C++17 does not let a lambda capture a structured binding
    // by name. The callback is armed again on each round, for the new dialog that the call opens.
    driver_->WhenShown(L"LAYOUTGLOBAL:XML_TIP", [&, button = button](SHostWnd* host) {
      auto* d = static_cast<SDlgTipBase*>(host);
      auto lines = Lines(*d);
      plain = lines.size() == 1 && sobj_cast<SEdit>(lines[0]) == nullptr &&
              lines[0]->GetWindowText() == SStringW(question.line.c_str());
      noShown = d->FindChildByName(L"btn_no")->IsVisible();
      driver_->Click(button);
    });
    EXPECT_EQ(ask(question), answer) << answer;
    EXPECT_TRUE(plain);
    EXPECT_TRUE(noShown);
  }
}

// The hub with a main window that reports where it is.
class HubMainView : public IViewMain {
 public:
  // Only the window handle matters to these tests, so the other calls do nothing. The handle is
  // borrowed; main_ outlives the view.
  explicit HubMainView(HWND hwnd) : hwnd_(hwnd) {}
  HWND GetMainHwnd() override { return hwnd_; }
  void ShowFlowWnd(bool) override {}
  void ShowFlowBall(int) override {}
  void UpdateRecordState(COutputRecorder&, const CFileMoreSetting&) override {}

 private:
  HWND hwnd_;
};

TEST_F(TipDlgTest, OverAMinimisedMainWindowTheDialogIsCentredOnTheScreen) {
  testsupport::IsolatedEnvironment env;
  CreateDirectoryPath(GetProgramDataDir());
  HubMainView view(main_.m_hWnd);
  CBllMain::GetInstance()->m_pViewMain = &view;

  const CRect screen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  struct Case {
    const char* what;
    bool minimised;
    bool overScreen;
  };
  // The minimised case comes first and SW_RESTORE in the second one undoes it, so the loop ends
  // with the main window shown.
  const Case cases[] = {{"main window minimised", true, true}, {"main window shown", false, false}};
  for (const auto& c : cases) {
    main_.ShowWindow(c.minimised ? SW_SHOWMINIMIZED : SW_RESTORE);
    SMyDlgTipChina dlg(L"提示", L"确定", L"");
    dlg.AddTipText(L"line");
    CRect rc;
    Run(dlg, [&](SDlgTipBase& d) { rc = d.GetWindowRect(); });
    const CPoint centre = c.overScreen ? CPoint(screen.Width() / 2, screen.Height() / 2)
                                       : main_.GetWindowRect().CenterPoint();
    EXPECT_LE(std::abs(rc.CenterPoint().x - centre.x), 1) << c.what;
    EXPECT_LE(std::abs(rc.CenterPoint().y - centre.y), 1) << c.what;
  }

  // Without a mask owner (no parent) the screen's centre too.
  SMyDlgTipChina dlg(L"提示", L"确定", L"");
  CRect rc;
  // The main window is restored by now, so the screen's centre here follows from the null parent
  // alone.
  Run(dlg, L"LAYOUT:dlg_myTip", [&](SDlgTipBase& d) { rc = d.GetWindowRect(); }, nullptr);
  EXPECT_LE(std::abs(rc.CenterPoint().x - screen.Width() / 2), 1);

  // The view is a local, so the hub has to let go of it before it is destroyed and the test
  // returns.
  CBllMain::GetInstance()->m_pViewMain = nullptr;
  CBllMain::DestroyInstance();
}

TEST_F(TipDlgTest, AScheduledStartWithoutItsDeviceIsToldInTheDialogOverTheNewestWindow) {
  testsupport::IsolatedEnvironment env;
  CreateDirectoryPath(GetProgramDataDir());
  CBllMain* hub = CBllMain::GetInstance();
  hub->SetTipDialog(MakeTipDialog());
  CTimertaskInfo task;
  task.args.sourceMode = SOURCE_MODE_MIC;
  SStringW title, ok;
  std::vector<std::wstring> lines;
  HWND owner = nullptr;
  // Armed before the start is asked for, because the hub opens the dialog from within
  // StartTimerTaskRecord.
  driver_->WhenShown(L"LAYOUT:dlg_myTip", [&](SHostWnd* host) {
    auto* d = static_cast<SDlgTipBase*>(host);
    title = d->FindChildByName(L"title_name")->GetWindowText();
    ok = d->FindChildByName(L"btn_ok")->GetWindowText();
    for (SWindow* line : Lines(*d)) lines.push_back(line->GetWindowText().c_str());
    // No main view is set here, so the hub has to find the window by itself; main_ is the one
    // SetUp registered. The null test keeps owner null when the dialog has no mask.
    owner = d->GetMaskWnd() ? d->GetMaskWnd()->GetOwner() : nullptr;
    driver_->Click(L"btn_ok");
  });
  EXPECT_EQ(hub->StartTimerTaskRecord(true, task), 0);
  EXPECT_EQ(title, SStringW(L"提示"));
  EXPECT_EQ(ok, SStringW(L"确认"));
  EXPECT_EQ(lines, std::vector<std::wstring>{L"定时任务启动失败，当前使用的麦克风设备存在异常，请检查设备！"});
  EXPECT_EQ(owner, main_.m_hWnd);
  CBllMain::DestroyInstance();
}

}  // namespace
