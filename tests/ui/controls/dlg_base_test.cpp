/*
 * Checks how the dialog and window bases behave by running real windows under a test driver. A
 * modal case first leaves a callback with `driver_->WhenShown`, then calls `DoModal`, which
 * returns only once the dialog has ended. The callback therefore runs inside the modal loop, notes
 * what holds while the dialog is open and ends it; most expectations follow after the return.
 * Cases on scaling, themes, message parts and queued calls mostly send messages straight to a
 * modeless window. The recall manager, default layout unit and main-thread dispatcher are shared
 * state, so cases leave them as they found them.
 */
#include "ui/controls/dlg_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/main_thread_call.h"
#include "platform/kit/attr_parsers.h"
#include "platform/kit/win_api.h"
#include "tests/ui/controls/dlg_base_fixture.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/controls/tooltip_mgr.h"

namespace {

using namespace SOUI;

// Adds only a view of `m_hMaskOwner`, so that a nested case can tell which window the mask was put
// over.
class TestDlg : public SDlgBase {
 public:
  explicit TestDlg(const wchar_t* layout = L"LAYOUT:base_dlg") : SDlgBase(layout) {}
  HWND MaskOwner() const { return m_hMaskOwner; }
};

// A host window that can refuse the mask margin and that records which messages its base leaves
// unhandled.
class TestWnd : public SDlgBaseWnd {
 public:
  explicit TestWnd(const wchar_t* layout = L"LAYOUT:base_host") : SDlgBaseWnd(layout) {}
  SStylePool* Pool() const { return m_stylePool; }
  // Messages that went past the base's map unconsumed.
  std::vector<UINT> passedOn;
  bool askNoMaskMargin = false;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override {
    // The answer travels through the byte that wParam points to, not through the message result.
    // It is given before the base sees the query, so the base cannot answer differently.
    if (msg == WM_QUERY_NO_MASK_MARGIN && askNoMaskMargin) {
      *reinterpret_cast<BYTE*>(wParam) = 1;
      return TRUE;
    }
    BOOL handled = SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
    // The base goes first, so a message taken by it or by one of its parts is not noted. The
    // filter keeps ordinary window traffic such as painting and sizing out of the list, which lets
    // a test check simply whether it is empty.
    if (!handled && (msg == WM_COMMAND || msg == WM_COPYDATA || msg >= WM_USER)) passedOn.push_back(msg);
    return handled;
  }
};

// A part window that handles one message (answering 77) and notes what it sees.
class RecordingPart : public SWindow {
 public:
  // Passing 0 gives a part that handles none of the messages the tests send: it notes them and
  // lets them go on.
  explicit RecordingPart(UINT handles) : handles_(handles) {}
  std::vector<UINT> seen;
  BOOL ProcessSwndMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) override {
    // Noted before the check, so `seen` also holds the messages this part declines.
    seen.push_back(msg);
    if (msg != handles_) return FALSE;
    result = 77;
    return TRUE;
  }

 private:
  UINT handles_;
};

// Runs each case over a shown main window that the recall manager knows as an owner. `TearDown`
// demands that no modal dialog is left registered.
class DlgBaseModalTest : public DlgBaseTest {
 protected:
  void SetUp() override {
    DlgBaseTest::SetUp();
    ASSERT_TRUE(main_.Create(nullptr, 100, 100, 300, 200));
    main_.ShowWindow(SW_SHOW);
    // Registers the window by its handle, so this has to come after `Create`.
    CMgrDlgRecall::GetInstance()->AddOwner(main_.m_hWnd);
  }
  void TearDown() override {
    // The manager outlives the fixture, so a dialog left in its list would carry over into the
    // next test.
    EXPECT_TRUE(CMgrDlgRecall::GetInstance()->ModalWindows().empty());
    main_.DestroyWindow();
    DlgBaseTest::TearDown();
  }
  TestWnd main_;
};

// Each row ends a fresh dialog in another way and gives the code `DoModal` must return. Whatever
// the way, the dialog must be the only one registered and its owner disabled while open, and all
// of that undone afterwards.
TEST_F(DlgBaseModalTest, EndCodesOfEveryWayADialogEnds) {
  struct Case {
    const char* what;
    std::function<void(TestDlg&)> end;
    INT_PTR code;
  };
  const Case cases[] = {
      {"the confirming button", [&](TestDlg&) { EXPECT_TRUE(driver_->Click(L"btn_ok")); }, ID_DLG_OK},
      {"an unhandled WM_CLOSE", [](TestDlg& d) { d.PostMessage(WM_CLOSE); }, ID_DLG_NO},
      {"Escape without a close button", [&](TestDlg&) { driver_->KeyPress(VK_ESCAPE); }, ID_DLG_CLOSE},
      {"Enter", [&](TestDlg&) { driver_->KeyPress(VK_RETURN); }, ID_DLG_OK},
      {"closed by its handler", [](TestDlg& d) { d.EndDialog(ID_DLG_CLOSE); }, ID_DLG_CLOSE},
      {"recalled", [](TestDlg& d) { EXPECT_EQ(d.Recall(), ID_DLG_RECALLED); }, ID_DLG_RECALLED},
  };
  for (const auto& c : cases) {
    TestDlg dlg;
    bool registeredWhileOpen = false, ownerDisabledWhileOpen = false;
    driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
      registeredWhileOpen = CMgrDlgRecall::GetInstance()->ModalWindows() == std::vector<IDlgRecall*>{&dlg};
      ownerDisabledWhileOpen = !main_.IsWindowEnabled();
      // Has to come last: ending the dialog can already unregister it and enable the owner, which
      // would spoil the two flags read above.
      c.end(dlg);
    });
    EXPECT_EQ(dlg.DoModal(main_.m_hWnd), c.code) << c.what;
    EXPECT_TRUE(registeredWhileOpen) << c.what;
    EXPECT_TRUE(ownerDisabledWhileOpen) << c.what;
    EXPECT_TRUE(CMgrDlgRecall::GetInstance()->ModalWindows().empty()) << c.what;
    EXPECT_TRUE(main_.IsWindowEnabled()) << c.what;
    EXPECT_EQ(dlg.m_hWnd, nullptr) << c.what;
    EXPECT_EQ(dlg.GetMaskWnd(), nullptr) << c.what;
  }
}

// Escape does what the caption's "btn_close" does and Enter what "btn_ok"
// does, whatever they do in the dialog at hand; a focused button takes Enter.
TEST_F(DlgBaseModalTest, EscapeAndEnterDoWhatTheCloseAndOkButtonsDo) {
  class KeysDlg : public TestDlg {
   public:
    KeysDlg() : TestDlg(L"LAYOUT:base_dlg_keys") {}
    BOOL OnEvent(EventArgs* evt) override {
      // Only command events are taken over. The three buttons get codes of their own, 41 to 43, so
      // the result of `DoModal` names the button that a key reached.
      if (evt->GetID() != EventCmd::EventID) return TestDlg::OnEvent(evt);
      if (evt->nameFrom == L"btn_close") EndDialog(41);
      else if (evt->nameFrom == L"btn_ok") EndDialog(42);
      else if (evt->nameFrom == L"btn_no") EndDialog(43);
      return TRUE;
    }
    // Notes that an end is under way before passing it on, so the callbacks can tell whether the
    // key press had any effect.
    void EndDialog(INT_PTR code) override {
      ended = true;
      TestDlg::EndDialog(code);
    }
    bool ended = false;
  };
  struct Case {
    const char* what;
    const wchar_t* focus;
    UINT vk;
    INT_PTR code;
  };
  const Case cases[] = {
      {"Escape", nullptr, VK_ESCAPE, 41},
      {"Escape in the edit", L"edit_name", VK_ESCAPE, 41},
      {"Enter", nullptr, VK_RETURN, 42},
      {"Enter in the edit", L"edit_name", VK_RETURN, 42},
      {"Enter on the second button", L"btn_no", VK_RETURN, 43},
  };
  for (const Case& c : cases) {
    KeysDlg dlg;
    driver_->WhenShown(L"LAYOUT:base_dlg_keys", [&](SHostWnd* host) {
      if (c.focus) host->FindChildByName(c.focus)->SetFocus();
      driver_->KeyPress(c.vk);
      // A key that did nothing would leave the dialog open and `DoModal` waiting. Ending with -1,
      // which no row expects, turns that into a failed comparison.
      if (!dlg.ended) dlg.EndDialog(-1);
    });
    EXPECT_EQ(dlg.DoModal(main_.m_hWnd), c.code) << c.what;
  }
  // A hidden close button: Escape still closes, as cancelled.
  KeysDlg dlg;
  driver_->WhenShown(L"LAYOUT:base_dlg_keys", [&](SHostWnd* host) {
    // With the button hidden, Escape must not reach the handler that would give 41; the base's own
    // code is expected instead.
    host->FindChildByName(L"btn_close")->SetVisible(FALSE);
    driver_->KeyPress(VK_ESCAPE);
    if (!dlg.ended) dlg.EndDialog(-1);
  });
  EXPECT_EQ(dlg.DoModal(main_.m_hWnd), ID_DLG_CLOSE);
}

TEST_F(DlgBaseModalTest, ADialogDestroyedUnderItsLoopLeavesTheManagerAndFreesItsParent) {
  TestDlg dlg;
  // The window goes without `EndDialog`, so no end code was ever chosen. The test leaves the
  // return value unchecked and looks only at the clean-up.
  driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) { dlg.DestroyWindow(); });
  dlg.DoModal(main_.m_hWnd);
  EXPECT_TRUE(CMgrDlgRecall::GetInstance()->ModalWindows().empty());
  EXPECT_TRUE(main_.IsWindowEnabled());
  EXPECT_EQ(dlg.GetMaskWnd(), nullptr);
}

// Opens `b` over `a` and `a` over the main window, then ends `b` first. Only `a` may be enabled
// again at that point, as the main window is still held by `a`.
TEST_F(DlgBaseModalTest, NestedDialogEndingLeavesTheOlderOpenOverItsOwnMask) {
  TestDlg a, b;
  bool aDisabledUnderB = false, mainDisabledUnderB = false, bMaskOverA = false;
  bool aEnabledAfterB = false, mainDisabledAfterB = false, onlyAOpenAfterB = false;
  INT_PTR codeB = 0;
  driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
    // Both dialogs use the same layout, so this callback is registered only once `a` is showing;
    // that way it fires for `b`.
    driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
      aDisabledUnderB = !a.IsWindowEnabled();
      mainDisabledUnderB = !main_.IsWindowEnabled();
      // The chain of owners runs from `b` to its mask and from the mask to `a`, which keeps the
      // mask between the two dialogs.
      bMaskOverA = b.MaskOwner() == a.m_hWnd && b.GetMaskWnd() && b.GetOwner() == b.GetMaskWnd()->m_hWnd &&
                   b.GetMaskWnd()->GetOwner() == a.m_hWnd;
      b.EndDialog(ID_DLG_CLOSE);
    });
    // Blocks inside the callback of `a` until `b` has ended. The three lines below therefore see
    // the state with `a` alone open.
    codeB = b.DoModal(a.m_hWnd);
    aEnabledAfterB = a.IsWindowEnabled();
    mainDisabledAfterB = !main_.IsWindowEnabled();
    onlyAOpenAfterB = CMgrDlgRecall::GetInstance()->ModalWindows() == std::vector<IDlgRecall*>{&a};
    a.EndDialog(ID_DLG_OK);
  });
  EXPECT_EQ(a.DoModal(main_.m_hWnd), ID_DLG_OK);
  EXPECT_EQ(codeB, ID_DLG_CLOSE);
  EXPECT_TRUE(aDisabledUnderB);
  EXPECT_TRUE(mainDisabledUnderB);
  EXPECT_TRUE(bMaskOverA);
  EXPECT_TRUE(aEnabledAfterB);
  EXPECT_TRUE(mainDisabledAfterB);
  EXPECT_TRUE(onlyAOpenAfterB);
  EXPECT_TRUE(main_.IsWindowEnabled());
}

// Ends the outer dialog while the inner loop is still running. `b.DoModal` must return first, with
// the recalled code, before `a.DoModal` can return its own.
TEST_F(DlgBaseModalTest, EndingTheOlderDialogRecallsTheNewerOneWith100) {
  TestDlg a, b;
  INT_PTR codeB = 0;
  bool mainEnabledRightAfter = false;
  driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
    driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
      a.EndDialog(ID_DLG_OK);
      // Read before either `DoModal` has returned: the main window must be usable as soon as
      // `EndDialog` comes back, not only after both loops have unwound.
      mainEnabledRightAfter = main_.IsWindowEnabled();
    });
    codeB = b.DoModal(a.m_hWnd);
  });
  EXPECT_EQ(a.DoModal(main_.m_hWnd), ID_DLG_OK);
  EXPECT_EQ(codeB, ID_DLG_RECALLED);
  EXPECT_TRUE(mainEnabledRightAfter);
  EXPECT_TRUE(main_.IsWindowEnabled());
  EXPECT_EQ(b.m_hWnd, nullptr);
}

TEST_F(DlgBaseModalTest, MaskCoversTheParentFollowsItAndHandsFocusBack) {
  TestWnd layered(L"LAYOUT:base_layered"), noMargin;
  noMargin.askNoMaskMargin = true;
  ASSERT_TRUE(layered.Create(nullptr, 50, 60, 0, 0));
  ASSERT_TRUE(noMargin.Create(nullptr, 70, 80, 0, 0));
  layered.ShowWindow(SW_SHOW);
  noMargin.ShowWindow(SW_SHOW);
  struct Case {
    const char* what;
    TestWnd* parent;
    int margin;
  };
  // The margin is how far the mask reaches beyond the parent on each side. For `main_` at (100,
  // 100, 400, 300), a margin of 7 gives a mask at (93, 93, 407, 307).
  const Case cases[] = {
      {"a normal parent", &main_, 7},
      {"a layered parent", &layered, 0},
      {"a parent that asks for no margin", &noMargin, 0},
  };
  for (const auto& c : cases) {
    TestWnd& parent = *c.parent;
    // Gives the parent the focus beforehand, so the checks at the end show that it comes back
    // there.
    SOUI::SetFocus(parent.m_hWnd);
    TestDlg dlg;
    CRect maskRect, followed, moved, fill, maskClient;
    bool maskShown = false, maskDisabled = false, parentDisabled = false;
    COLORREF fillColor = 0;
    driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
      SDlgBaseWnd* mask = dlg.GetMaskWnd();
      ASSERT_NE(mask, nullptr);
      maskRect = mask->GetWindowRect();
      maskShown = mask->IsWindowVisible();
      maskDisabled = !mask->IsWindowEnabled();
      parentDisabled = !parent.IsWindowEnabled();
      SWindow* bk = mask->FindChildByName(L"wnd_mask_bkgnd");
      ASSERT_NE(bk, nullptr);
      // Brings the layout up to date, as the background's rectangle is read right after.
      mask->UpdateLayoutNow();
      fill = bk->GetWindowRect();
      maskClient = mask->GetClientRect();
      fillColor = bk->GetBkgndColor();
      // Changes both place and size, so a mask that only moved along would fail. `main_` goes to
      // (130, 120, 450, 330) and its mask to (123, 113, 457, 337).
      parent.MoveWindow(parent.GetWindowRect().left + 30, parent.GetWindowRect().top + 20, 320, 210);
      moved = parent.GetWindowRect();
      // The mask follows on a timer, not at the moment of the move. The clock is put forward by
      // one interval and the messages pumped before its rectangle is read.
      driver_->AdvanceTime(TIMER_DLG_MASK_FOLLOW_MS);
      driver_->Pump();
      followed = mask->GetWindowRect();
      dlg.EndDialog(ID_DLG_OK);
    });
    // Taken before `DoModal`, because the callback moves the parent.
    const CRect before = parent.GetWindowRect();
    EXPECT_EQ(dlg.DoModal(parent.m_hWnd), ID_DLG_OK) << c.what;
    CRect expected = before;
    expected.InflateRect(c.margin, c.margin);
    EXPECT_EQ(maskRect, expected) << c.what;
    expected = moved;
    expected.InflateRect(c.margin, c.margin);
    EXPECT_EQ(followed, expected) << c.what;
    EXPECT_TRUE(maskShown) << c.what;
    EXPECT_TRUE(maskDisabled) << c.what;
    EXPECT_TRUE(parentDisabled) << c.what;
    CRect inner = maskClient;
    // The fill is inset by the margin in every row, even where the mask itself was not made larger
    // than its parent.
    inner.DeflateRect(kDlgMaskMargin, kDlgMaskMargin);
    EXPECT_EQ(fill, inner) << c.what;
    EXPECT_EQ(fillColor, RGBA(0x33, 0x33, 0x33, 0x88)) << c.what;
    EXPECT_EQ(dlg.GetMaskWnd(), nullptr) << c.what;
    EXPECT_TRUE(parent.IsWindowEnabled()) << c.what;
    EXPECT_EQ(SOUI::GetForegroundWindow(), parent.m_hWnd) << c.what;
    EXPECT_EQ(SOUI::GetFocus(), parent.m_hWnd) << c.what;
  }
}

TEST_F(DlgBaseModalTest, ArgumentlessDoModalTakesTheTopVisibleWindowOrTheDesktopUnmasked) {
  for (bool mainShown : {true, false}) {
    main_.ShowWindow(mainShown ? SW_SHOW : SW_HIDE);
    TestDlg dlg;
    HWND owner = nullptr;
    bool masked = true;
    driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
      // A mask stands between the dialog and its real owner, so the owner has to be asked of the
      // mask when there is one.
      owner = dlg.GetMaskWnd() ? dlg.GetMaskWnd()->GetOwner() : dlg.GetOwner();
      masked = dlg.GetMaskWnd() != nullptr;
      dlg.EndDialog(ID_DLG_OK);
    });
    EXPECT_EQ(dlg.DoModal(), ID_DLG_OK);
    EXPECT_EQ(owner, mainShown ? main_.m_hWnd : GetDesktopWindow());
    EXPECT_EQ(masked, mainShown);
  }
}

TEST_F(DlgBaseModalTest, DialogsShowTipsThroughTheProgramsTooltipManager) {
  TestDlg dlg;
  bool replaced = false;
  driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
    // Read while the dialog is open; the main window's own tip control is checked after the dialog
    // has ended.
    replaced = dynamic_cast<SMgrTooltip*>(dlg.m_pTipCtrl) != nullptr;
    dlg.EndDialog(ID_DLG_OK);
  });
  dlg.DoModal(main_.m_hWnd);
  EXPECT_TRUE(replaced);
  EXPECT_NE(dynamic_cast<SMgrTooltip*>(main_.m_pTipCtrl), nullptr);
}

// The layouts are read in dp while a case runs.
class DpDefaultUnit {
 public:
  explicit DpDefaultUnit(bool dp) { attr::SetDefaultUnit(dp ? LayoutUnit::dp : LayoutUnit::px); }
  // Goes back to px, not to the unit set before, so these objects must not be nested. Being a
  // destructor, it also runs when a failed ASSERT leaves the test early.
  ~DpDefaultUnit() { attr::SetDefaultUnit(LayoutUnit::px); }
};

TEST_F(DlgBaseTest, InitDialogScalesToTheMonitorDpiAroundTheCentre) {
  struct Case {
    bool dp;
    int dpi;
    int scale;
  };
  // The scale is the monitor's percentage brought down to a supported step, at most 300, and stays
  // at 100 for layouts in px. At 140 the step is 125: 200 x 120 becomes 250 x 150, centred at
  // (835, 465, 1085, 615).
  const Case cases[] = {{true, 100, 100}, {true, 110, 100}, {true, 140, 125}, {true, 150, 150},
                        {true, 400, 300}, {false, 150, 100}};
  for (const auto& c : cases) {
    // Must be in place before the dialog reads its layout, as the unit decides whether the sizes
    // scale at all.
    DpDefaultUnit unit(c.dp);
    Backend()->SetDpiScale(c.dpi);
    TestDlg dlg;
    int scale = 0;
    CRect rc;
    driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
      scale = dlg.GetScale();
      rc = dlg.GetWindowRect();
      dlg.EndDialog(ID_DLG_OK);
    });
    dlg.DoModal(nullptr);
    // Created with the layout's 200 x 120 centred on the 1920 x 1080 screen.
    const int w = 200 * c.scale / 100, h = 120 * c.scale / 100;
    EXPECT_EQ(scale, c.scale) << c.dpi;
    EXPECT_EQ(rc, CRect(960 - w / 2, 540 - h / 2, 960 - w / 2 + w, 540 - h / 2 + h)) << c.dpi;
  }
  Backend()->SetDpiScale(100);
}

TEST_F(DlgBaseTest, DpiChangeKeepsTheSuggestedCornerAndScalesBySteps) {
  DpDefaultUnit unit(true);
  TestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, 10, 10, 0, 0));  // 300 x 200 dp, minsize 200 x 150 dp
  struct Case {
    int dpi;
    RECT suggested;
    int scale;
    CRect expected;
  };
  // Only the top left corner of the suggested rectangle is used. At 192 dpi the scale is 192 * 100
  // / 96 = 200, so 300 x 200 becomes 600 x 400 at (500, 400), although 400 x 300 was suggested.
  const Case cases[] = {
      {192, {500, 400, 900, 700}, 200, CRect(500, 400, 1100, 800)},
      {192, {0, 0, 10, 10}, 200, CRect(500, 400, 1100, 800)},  // same scale: nothing
      {150, {20, 30, 40, 50}, 150, CRect(20, 30, 470, 330)},   // 156 % is the 150 % step
      {96, {5, 6, 7, 8}, 100, CRect(5, 6, 305, 206)},
  };
  for (const auto& c : cases) {
    wnd.SendMessage(WM_DPICHANGED, static_cast<WPARAM>(MAKELPARAM(c.dpi, c.dpi)), reinterpret_cast<LPARAM>(&c.suggested));
    EXPECT_EQ(wnd.GetScale(), c.scale) << c.dpi;
    EXPECT_EQ(wnd.GetWindowRect(), c.expected) << c.dpi;
  }
  // Never below "minsize" at the new scale.
  wnd.SendMessage(WM_DPICHANGED, static_cast<WPARAM>(MAKELPARAM(288, 288)), reinterpret_cast<LPARAM>(&cases[0].suggested));
  wnd.MoveWindow(0, 0, 600, 450);  // the minimum at 300 %
  RECT at{1, 2, 3, 4};
  wnd.SendMessage(WM_DPICHANGED, static_cast<WPARAM>(MAKELPARAM(120, 120)), reinterpret_cast<LPARAM>(&at));
  // The current size is scaled, not the layout's: from 300 % to 125 %, 600 x 450 becomes 250 x
  // 187. The minimum of 200 x 150 dp comes to 250 x 187.5, so the window's own figure is asked for
  // in case it rounds up.
  const CSize min = wnd.GetMinSize();
  EXPECT_EQ(wnd.GetWindowRect(), CRect(1, 2, 1 + std::max(250, min.cx), 2 + std::max(187, min.cy)));
}

TEST_F(DlgBaseTest, DisplayChangeGrowsAWindowBelowItsMinimumHeight) {
  DpDefaultUnit unit(true);
  TestWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, 10, 20, 0, 0));  // 300 x 200, minsize 200 x 150
  EXPECT_EQ(wnd.SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)), 0);
  EXPECT_EQ(wnd.GetWindowRect(), CRect(10, 20, 310, 220));  // tall enough: unchanged
  // The tree re-scaled without the window: now below its minimum of 400 x 300.
  wnd.GetRoot()->SSendMessage(UM_SETSCALE, 200);
  EXPECT_EQ(wnd.SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)), 0);
  // Both sides grow from 300 x 200 to the minimum while the top left corner stays.
  EXPECT_EQ(wnd.GetWindowRect(), CRect(10, 20, 410, 320));
}

TEST_F(DlgBaseTest, LayoutThemeStylesWinWhileTheWindowLives) {
  {
    TestWnd themed(L"LAYOUT:base_themed");
    ASSERT_TRUE(themed.Create(nullptr));
    // The first style of the exact theme name, and only that one.
    EXPECT_EQ(themed.FindChildByName(L"wnd_swatch")->GetBkgndColor(), RGBA(0, 0xFF, 0, 0xFF));
    EXPECT_EQ(themed.Pool()->Count(), 1);
    EXPECT_TRUE(SStylePoolMgr::GetStyle(L"cls_base_swatch"));
  }
  // The window's end must also take its pool out of the global lookup; the inner scope is there to
  // destroy it before this check.
  EXPECT_FALSE(SStylePoolMgr::GetStyle(L"cls_base_swatch"));

  TestWnd plain;
  ASSERT_TRUE(plain.Create(nullptr));
  EXPECT_EQ(plain.Pool()->Count(), 0);
  EXPECT_EQ(SStylePoolMgr::PopStylePool(plain.Pool()), nullptr);  // never pushed

  SAutoRefPtr<SStylePool> pool;
  // `Attach` takes over the reference that `new` starts with, without adding another, so the smart
  // pointer's release frees the pool.
  pool.Attach(new SStylePool);
  EXPECT_EQ(ApplyThemeStyle(pugi::xml_node(), pool), -1);
  pugi::xml_document doc;
  doc.load_string("<themeStyle><style theme='dark'><class name='cls_x'/></style></themeStyle>");
  // An empty node gives -1, but a valid one without a matching style gives 0. A result of 0 thus
  // does not mean that the pool gained anything.
  EXPECT_EQ(ApplyThemeStyle(doc.document_element(), pool), 0);  // no style of the theme in force
  EXPECT_EQ(pool->Count(), 0);
}

TEST_F(DlgBaseTest, PartsHearTheBroadcastUntilOneHandlesIt) {
  constexpr UINT kUserMsg = WM_USER + 476;
  struct Case {
    const char* what;
    UINT msg;
    UINT firstHandles, secondHandles;
    size_t secondSees;
    bool passedOn;
  };
  // Parts are asked in list order and the first to handle a message stops the round, hence 0
  // sightings by the second part in the first row. Only a message that no part takes goes past the
  // base.
  const Case cases[] = {
      {"the first part takes it", kUserMsg, kUserMsg, 0, 0, false},
      {"the second part takes it", WM_COMMAND, 0, WM_COMMAND, 1, false},
      {"no part takes it", WM_COPYDATA, 0, 0, 1, true},
  };
  for (const auto& c : cases) {
    TestWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr));
    RecordingPart first(c.firstHandles), second(c.secondHandles);
    wnd.m_parts = {&first, &second};
    // The sender gets 0 in every row, even where a part answered 77: a part's result does not
    // reach the sender.
    EXPECT_EQ(wnd.SendMessage(c.msg, 1, 2), 0) << c.what;
    EXPECT_EQ(first.seen, std::vector<UINT>{c.msg}) << c.what;
    EXPECT_EQ(second.seen.size(), c.secondSees) << c.what;
    EXPECT_EQ(!wnd.passedOn.empty(), c.passedOn) << c.what;
    // The parts are declared after `wnd` and so die before it. Destroying the window here means
    // its last messages go out while the pointers in `m_parts` are still valid.
    wnd.DestroyWindow();
  }
  // A dialog hands on the same messages.
  TestDlg dlg;
  RecordingPart part(WM_COMMAND);
  bool heard = false;
  driver_->WhenShown(L"LAYOUT:base_dlg", [&](SHostWnd*) {
    dlg.m_parts.push_back(&part);
    dlg.SendMessage(WM_COMMAND, 5, 0);
    heard = part.seen == std::vector<UINT>{WM_COMMAND};
    dlg.EndDialog(ID_DLG_OK);
  });
  dlg.DoModal(nullptr);
  EXPECT_TRUE(heard);
}

TEST_F(DlgBaseTest, QueuedCallsRunOnlyInTheDispatchersTargetWindow) {
  TestWnd target, other;
  ASSERT_TRUE(target.Create(nullptr));
  ASSERT_TRUE(other.Create(nullptr));
  RecordingPart part(0);
  target.m_parts.push_back(&part);
  auto& dispatcher = CMainThreadDispatcher::GetInstance();
  // Declared outside the inner scope because the queued calls hold a reference to it, and the
  // manager's destructor still runs one of them. The arguments 7 and 100 make the sum show which
  // calls ran.
  int ran = 0;
  {
    CMgrMainThreadTask mgr;
    // Set before queueing, since a call is posted to the window that is the target at that moment.
    dispatcher.SetTargetWindow(target.m_hWnd);
    mgr.QueueCall([&](int a, int, int) { ran += a; return 0; }, 7);
    driver_->Pump();
    EXPECT_EQ(ran, 7);
    EXPECT_EQ(mgr.PendingCount(), 0u);
    EXPECT_EQ(std::count(part.seen.begin(), part.seen.end(), WM_MAINTHREAD_TASK), 0);  // not for the parts

    // Posted to `target`, which is no longer the target when it arrives.
    mgr.QueueCall([&](int a, int, int) { ran += a; return 0; }, 100);
    dispatcher.SetTargetWindow(other.m_hWnd);
    driver_->Pump();
    EXPECT_EQ(ran, 7);
    EXPECT_EQ(mgr.PendingCount(), 1u);
    // The dispatcher outlives this test, so it must not keep the handle of a window that is about
    // to go.
    dispatcher.SetTargetWindow(nullptr);
  }
  EXPECT_EQ(ran, 107);  // a manager that goes runs what is still pending
}

}  // namespace
