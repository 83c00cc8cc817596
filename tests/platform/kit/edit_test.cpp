#include "controls_fixture.h"
#include "platform/kit/kit_clipboard.h"
#include "platform/kit/sedit.h"

using namespace SOUI;

namespace {

void Key(SHostWnd& host, UINT vk, bool down) { SendMessage(host.m_hWnd, down ? WM_KEYDOWN : WM_KEYUP, vk, 1); }
void WithKey(SHostWnd& host, UINT mod, UINT vk) {
  Key(host, mod, true);
  Key(host, vk, true);
  Key(host, vk, false);
  Key(host, mod, false);
}

std::pair<int, int> Sel(SEdit* e) {
  int s, t;
  e->GetSel(&s, &t);
  return {s, t};
}

}  // namespace

TEST_F(KitControlsTest, EditTypingSelectionClipboardAndChangeNotes) {
  SHostWnd host(L"LAYOUT:edit_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* ed = host.FindChildByName2<SEdit>(L"ed");
  ASSERT_NE(ed, nullptr);
  int changes = 0;
  ed->subscribeEvent<EventRENotify>([&](EventArgs* e) {
    if (static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE) ++changes;
    return true;
  });

  ASSERT_TRUE(driver_->TypeText(L"ed", L"hello 世界"));
  EXPECT_EQ(ed->GetWindowText(), L"hello 世界");
  EXPECT_EQ(ed->GetCaretPos(), 8);
  EXPECT_EQ(changes, 8);

  // Shift+Left twice selects the last two characters; Ctrl+X cuts them.
  WithKey(host, VK_SHIFT, VK_LEFT);
  WithKey(host, VK_SHIFT, VK_LEFT);
  EXPECT_EQ(Sel(ed), std::make_pair(6, 8));
  EXPECT_EQ(ed->GetSelText(), L"世界");
  WithKey(host, VK_CONTROL, 'X');
  EXPECT_EQ(ed->GetWindowText(), L"hello ");
  EXPECT_EQ(GetClipboardText(), L"世界");

  // Home, then paste at the start; Shift+End selects to the end; typing replaces.
  driver_->KeyPress(VK_HOME);
  WithKey(host, VK_CONTROL, 'V');
  EXPECT_EQ(ed->GetWindowText(), L"世界hello ");
  EXPECT_EQ(ed->GetCaretPos(), 2);
  WithKey(host, VK_SHIFT, VK_END);
  driver_->TypeText(L"ed", L"!");
  EXPECT_EQ(ed->GetWindowText(), L"世界!");
  // Plain Left collapses a selection; Backspace and Delete remove one character.
  driver_->KeyPress(VK_LEFT);
  driver_->KeyPress(VK_BACK);
  EXPECT_EQ(ed->GetWindowText(), L"世!");
  driver_->KeyPress(VK_DELETE);
  EXPECT_EQ(ed->GetWindowText(), L"世");
  // Ctrl+A, Ctrl+C copies; control characters typed are not text.
  WithKey(host, VK_CONTROL, 'A');
  WithKey(host, VK_CONTROL, 'C');
  EXPECT_EQ(GetClipboardText(), L"世");
  SendMessage(host.m_hWnd, WM_CHAR, 0x01, 1);
  EXPECT_EQ(ed->GetWindowText(), L"世");

  // A click places the caret; a drag selects.
  ed->SetWindowText(L"abcdef");
  CRect rc = ed->GetClientRect();
  driver_->ClickAt(&host, CPoint(rc.left + 1, rc.CenterPoint().y));
  EXPECT_EQ(ed->GetCaretPos(), 0);
  driver_->Drag(&host, CPoint(rc.left + 1, rc.CenterPoint().y), CPoint(rc.right - 2, rc.CenterPoint().y));
  EXPECT_EQ(Sel(ed), std::make_pair(0, 6));
}

TEST_F(KitControlsTest, EditNumberAndMaxBufLimitsAndReadOnly) {
  SHostWnd host(L"LAYOUT:edit_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* num = host.FindChildByName2<SEdit>(L"ed_num");
  struct Case {
    const wchar_t* typed;
    const wchar_t* expect;
  } cases[] = {
      {L"12a3", L"123"},       // letters refused
      {L"123456", L"1234"},    // four at most
      {L"-1.5", L"-1.5"},      // a leading sign, one point
      {L"1.2.3", L"1.23"},     // the second point refused
      {L"1-2", L"12"},         // a sign only in front
      {L".5", L"5"},           // a point only after a character
      {L"--1", L"-1"},
      {L"٣", L""},             // other scripts' digits are not "number"
  };
  for (const Case& c : cases) {
    num->SetWindowText(L"");
    driver_->TypeText(L"ed_num", c.typed);
    EXPECT_EQ(num->GetWindowText(), c.expect) << c.typed;
  }
  // A paste is filtered and cut to the room left.
  num->SetWindowText(L"12");
  SetClipboardText(L"3x456");
  num->SetFocus();
  num->Paste();
  EXPECT_EQ(num->GetWindowText(), L"1234");
  // Replacing a selection gets its room back.
  num->SetSel(0, 2);
  EXPECT_TRUE(num->ReplaceSel(L"99"));
  EXPECT_EQ(num->GetWindowText(), L"9934");

  auto* ro = host.FindChildByName2<SEdit>(L"ed_ro");
  EXPECT_EQ(ro->GetWindowText(), L"fixed");
  driver_->TypeText(L"ed_ro", L"x");
  driver_->KeyPress(VK_BACK);
  EXPECT_EQ(ro->GetWindowText(), L"fixed");
  ro->SelectAll();
  ro->Copy();
  EXPECT_EQ(GetClipboardText(), L"fixed");
}

TEST_F(KitControlsTest, EditCueTextOnlyWhileEmptyAndUnfocused) {
  SHostWnd host(L"LAYOUT:edit_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* ed = host.FindChildByName2<SEdit>(L"ed");
  auto redIn = [&](bool expectRed) {
    SBitmap* bmp = host.Snapshot();
    ASSERT_NE(bmp, nullptr);
    CRect rc = ed->GetClientRect();
    bool red = false;
    for (int y = rc.top; y < rc.bottom && !red; ++y)
      for (int x = rc.left; x < rc.right && !red; ++x) {
        std::uint32_t p = bmp->PixelAt(x, y);
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        red = r > 180 && g < 90 && b < 90;
      }
    bmp->Release();
    EXPECT_EQ(red, expectRed);
  };
  EXPECT_TRUE(ed->IsCueShown());
  redIn(true);
  ed->SetFocus();
  EXPECT_FALSE(ed->IsCueShown());
  redIn(false);
  host.FindChildByName(L"btn")->SetFocusable(TRUE);
  host.FindChildByName(L"btn")->SetFocus();
  EXPECT_TRUE(ed->IsCueShown());
  ed->SetWindowText(L"x");
  EXPECT_FALSE(ed->IsCueShown());
  redIn(false);
  ed->SetWindowText(L"");
  redIn(true);
}

TEST_F(KitControlsTest, EditShowsTheInputMethodsCompositionUntilCommitted) {
  SHostWnd host(L"LAYOUT:edit_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* ed = host.FindChildByName2<SEdit>(L"ed");
  int changes = 0;
  ed->subscribeEvent<EventRENotify>([&](EventArgs* e) {
    if (static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE) ++changes;
    return true;
  });
  ed->SetFocus();
  ed->SetWindowText(L"ab");
  ed->SetSel(1, 1);
  changes = 0;

  // "ni" shows at the caret, underlined, and is no part of the text; the
  // input method's candidate window follows the caret inside it.
  ASSERT_TRUE(driver_->Compose(L"ni", 0));
  CRect start = ed->GetCaretRect();
  ASSERT_TRUE(driver_->Compose(L"ni"));
  CRect end = ed->GetCaretRect();
  EXPECT_EQ(ed->GetCompositionText(), L"ni");
  EXPECT_EQ(ed->GetWindowText(), L"ab");
  EXPECT_EQ(changes, 0);
  EXPECT_GT(end.left, start.left);
  EXPECT_EQ(host.GetImeCaretRect(), end);
  SBitmap* bmp = host.Snapshot();
  ASSERT_NE(bmp, nullptr);
  int underlined = 0;
  for (int x = start.left; x < end.left; ++x) underlined += (bmp->PixelAt(x, end.bottom - 1) & 0xFFFFFF) == 0;
  bmp->Release();
  EXPECT_EQ(underlined, end.left - start.left);

  // Keys belong to the input method meanwhile: the text and its caret stay.
  driver_->KeyPress(VK_BACK);
  driver_->KeyPress(VK_LEFT);
  EXPECT_EQ(ed->GetWindowText(), L"ab");
  EXPECT_EQ(ed->GetCaretPos(), 1);
  EXPECT_EQ(ed->GetCompositionText(), L"ni");

  // The committed text takes the composition's place.
  ASSERT_TRUE(driver_->CommitComposition(L"你"));
  EXPECT_EQ(ed->GetWindowText(), L"a你b");
  EXPECT_EQ(ed->GetCompositionText(), L"");
  EXPECT_EQ(ed->GetCaretPos(), 2);
  EXPECT_EQ(changes, 1);

  // Escape and the loss of the focus drop a composition, in the edit and in
  // the window's input context.
  driver_->Compose(L"hao");
  driver_->KeyPress(VK_ESCAPE);
  EXPECT_EQ(ed->GetCompositionText(), L"");
  EXPECT_EQ(host.GetImeCompositionText(), L"");
  driver_->Compose(L"hao");
  host.FindChildByName(L"btn")->SetFocusable(TRUE);
  host.FindChildByName(L"btn")->SetFocus();
  EXPECT_EQ(ed->GetCompositionText(), L"");
  EXPECT_EQ(host.GetImeCompositionText(), L"");
  EXPECT_EQ(ed->GetWindowText(), L"a你b");

  // A read-only edit shows none.
  auto* ro = host.FindChildByName2<SEdit>(L"ed_ro");
  ro->SetFocus();
  driver_->Compose(L"ni");
  EXPECT_EQ(ro->GetCompositionText(), L"");
  driver_->CommitComposition(L"你");
  EXPECT_EQ(ro->GetWindowText(), L"fixed");

  // An edit destroyed mid-composition leaves none open in the window.
  ed->SetFocus();
  driver_->Compose(L"ni");
  host.GetRoot()->DestroyChild(ed);
  EXPECT_EQ(host.GetImeCompositionText(), L"");
}
