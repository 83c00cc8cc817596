#include <functional>
#include <vector>

#include "controls_fixture.h"
#include "platform/kit/scombobox.h"

using namespace SOUI;

namespace {

struct ComboFixture {
  explicit ComboFixture(SComboBox* box) : cb(box) {
    cb->subscribeEvent<EventCBSelChange>([this](EventArgs* e) {
      changes.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
      return true;
    });
  }
  SHostWnd* Popup() const { return cb->GetDropDownWnd(); }
  SComboBox* cb;
  std::vector<int> changes;
};

}  // namespace

TEST_F(KitControlsTest, ComboOpensChoosesWithClickAndClosesOnEscapeUnchanged) {
  SHostWnd host(L"LAYOUT:combo_test");
  ASSERT_TRUE(host.Create(nullptr, 100, 50, 0, 0));
  host.ShowWindow(SW_SHOW);
  auto* cb = host.FindChildByName2<SComboBox>(L"cb");
  ASSERT_NE(cb, nullptr);
  ComboFixture f(cb);
  EXPECT_EQ(cb->GetCount(), 5);
  EXPECT_EQ(cb->GetCurSel(), 0);
  EXPECT_EQ(cb->GetWindowText(), L"a");
  EXPECT_EQ(cb->GetItemData(3), 40);

  // A click on the face opens the list under it, as tall as its rows.
  ASSERT_TRUE(driver_->Click(cb));
  ASSERT_TRUE(cb->IsDroppedDown());
  SHostWnd* popup = f.Popup();
  EXPECT_EQ(driver_->TopHost(), popup);
  EXPECT_EQ(popup->GetWindowRect(), CRect(110, 90, 260, 190));
  EXPECT_NE(popup->GetExStyle() & WS_EX_NOACTIVATE, 0u);

  // A click on the third row selects it, fires the change and closes.
  ASSERT_TRUE(driver_->ClickAt(popup, CPoint(30, 2 * 20 + 10)));
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetCurSel(), 2);
  EXPECT_EQ(cb->GetWindowText(), L"c");
  EXPECT_EQ(f.changes, std::vector<int>{2});
  EXPECT_TRUE(cb->GetListBox()->GetParent() == nullptr);
  driver_->Pump();

  // Arrow keys move the tracked row only; Escape closes without a change.
  driver_->Click(cb);
  ASSERT_TRUE(cb->IsDroppedDown());
  driver_->KeyPress(VK_DOWN);
  driver_->KeyPress(VK_ESCAPE);
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetCurSel(), 2);
  EXPECT_EQ(f.changes.size(), 1u);

  // Keys and Return choose; keys sent to the combo's own window reach the list.
  driver_->Click(cb);
  SendMessage(host.m_hWnd, WM_KEYDOWN, VK_DOWN, 1);
  SendMessage(host.m_hWnd, WM_KEYDOWN, VK_DOWN, 1);
  SendMessage(host.m_hWnd, WM_KEYDOWN, VK_RETURN, 1);
  driver_->Pump();
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetCurSel(), 4);
  EXPECT_EQ(f.changes, (std::vector<int>{2, 4}));

  // A click outside the pop-up (it holds the capture) closes it unchanged.
  driver_->Click(cb);
  ASSERT_TRUE(cb->IsDroppedDown());
  driver_->ClickAt(f.Popup(), CPoint(-20, 150));
  EXPECT_FALSE(cb->IsDroppedDown());
  // So does the focus moving elsewhere in the owner window.
  driver_->Click(cb);
  ASSERT_TRUE(cb->IsDroppedDown());
  host.FindChildByName(L"btn_other")->SetFocusable(TRUE);
  host.FindChildByName(L"btn_other")->SetFocus();
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_EQ(f.changes.size(), 2u);
  driver_->Pump();
}

TEST_F(KitControlsTest, ComboSelectionFromCodeWheelAndMutedEvents) {
  SHostWnd host(L"LAYOUT:combo_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* cb = host.FindChildByName2<SComboBox>(L"cb");
  ComboFixture f(cb);

  EXPECT_TRUE(cb->SetCurSel(3));
  EXPECT_FALSE(cb->SetCurSel(9));
  EXPECT_EQ(f.changes, std::vector<int>{3});
  driver_->Wheel(cb, -120);
  EXPECT_EQ(cb->GetCurSel(), 4);
  driver_->Wheel(cb, -120);  // the last row stays
  driver_->Wheel(cb, 120);
  EXPECT_EQ(cb->GetCurSel(), 3);
  EXPECT_EQ(f.changes, (std::vector<int>{3, 4, 3}));

  // Filling a muted combo fires nothing.
  cb->GetEventSet()->setMutedState(true);
  cb->ResetContent();
  EXPECT_EQ(cb->GetCount(), 0);
  EXPECT_EQ(cb->GetCurSel(), -1);
  cb->InsertItem(0, L"x", 0, 7);
  cb->InsertItem(1, L"y", 0, 8);
  cb->SetCurSel(1);
  cb->GetEventSet()->setMutedState(false);
  EXPECT_EQ(f.changes.size(), 3u);
  EXPECT_EQ(cb->GetWindowText(), L"y");
  EXPECT_EQ(cb->GetItemData(1), 8);

  // An open combo with two rows: the pop-up is two rows tall; destroying the
  // window with the list open closes it cleanly.
  driver_->Click(cb);
  ASSERT_TRUE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetDropDownWnd()->GetWindowRect().Height(), 40);
  host.DestroyWindow();
  driver_->Pump();
}

TEST_F(KitControlsTest, EditableComboTypesChoosesAndTellsUserEditsFromSelections) {
  SHostWnd host(L"LAYOUT:combo_test");
  ASSERT_TRUE(host.Create(nullptr, 100, 50, 0, 0));
  host.ShowWindow(SW_SHOW);
  auto* cb = host.FindChildByName2<SComboBox>(L"cb_edit");
  ASSERT_NE(cb, nullptr);
  SEdit* edit = cb->GetEditCtrl();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetWindowText(), L"b");
  EXPECT_EQ(cb->GetWindowText(), L"b");

  // What reaches the program, in order, with the text the combo shows then.
  std::vector<std::wstring> log;
  auto text = [cb] { return std::wstring(cb->GetWindowText().c_str()); };
  cb->GetListBox()->subscribeEvent<EventLBSelChanging>([&](EventArgs*) {
    log.push_back(L"lb_changing");
    return false;  // let the combo see it
  });
  cb->GetListBox()->subscribeEvent<EventLBSelChanged>([&](EventArgs*) {
    log.push_back(L"lb_changed");
    return false;
  });
  cb->subscribeEvent<EventCBSelChange>([&](EventArgs* e) {
    log.push_back(L"sel " + std::to_wstring(static_cast<EventCBSelChange*>(e)->nCurSel) + L" " + text());
    return true;
  });
  cb->subscribeEvent<EventRENotify>([&](EventArgs* e) {
    auto* re = static_cast<EventRENotify*>(e);
    if (re->iNotify == EN_CHANGE) log.push_back(L"edit " + std::wstring(re->nameFrom.c_str()) + L" " + text());
    return true;
  });

  // A click on the face focuses the edit and leaves the list closed; typing
  // edits the text and is reported as the combo's edit.
  ASSERT_TRUE(driver_->Click(cb));
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_FALSE(cb->IsDroppedDown());
  driver_->TypeText(L"cb_edit", L"x");
  EXPECT_EQ(cb->GetWindowText(), L"bx");
  EXPECT_EQ(cb->GetCurSel(), -1);  // no item has that text
  driver_->KeyPress(VK_BACK);
  EXPECT_EQ(cb->GetCurSel(), 1);  // back on an item's text, silently
  EXPECT_EQ(log, (std::vector<std::wstring>{L"edit cb_edit bx", L"edit cb_edit b"}));
  log.clear();

  // Up in the closed combo selects the item above and writes its text.
  driver_->KeyPress(VK_UP);
  EXPECT_EQ(cb->GetCurSel(), 0);
  EXPECT_EQ(log, std::vector<std::wstring>{L"sel 0 a"});
  log.clear();

  // The button opens the list; a click on the third row chooses it: the
  // edit already shows it when the change fires, and no edit is reported.
  CRect face = cb->GetWindowRect();
  ASSERT_TRUE(driver_->ClickAt(&host, CPoint(face.right - 5, face.CenterPoint().y)));
  ASSERT_TRUE(cb->IsDroppedDown());
  EXPECT_TRUE(edit->IsFocused());
  ASSERT_TRUE(driver_->ClickAt(cb->GetDropDownWnd(), CPoint(30, 2 * 20 + 10)));
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetCurSel(), 2);
  EXPECT_EQ(edit->GetWindowText(), L"c");
  EXPECT_EQ(log, (std::vector<std::wstring>{L"lb_changing", L"lb_changed", L"sel 2 c"}));
  log.clear();
  driver_->Pump();

  // F4 in the edit opens the list; Escape closes it without a change.
  driver_->KeyPress(VK_F4);
  ASSERT_TRUE(cb->IsDroppedDown());
  driver_->KeyPress(VK_DOWN);
  driver_->KeyPress(VK_ESCAPE);
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetCurSel(), 2);
  EXPECT_EQ(cb->GetWindowText(), L"c");
  EXPECT_TRUE(log.empty());
  driver_->Pump();
}

TEST_F(KitControlsTest, ComboDeletingTheChosenItemClearsTheFaceAtOnce) {
  SHostWnd host(L"LAYOUT:combo_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* cb = host.FindChildByName2<SComboBox>(L"cb");
  ASSERT_EQ(cb->GetWindowText(), L"a");
  const CRect face = cb->GetWindowRect();
  struct Case {
    const char* what;
    std::function<void()> act;
    const wchar_t* faceText;
  };
  for (const Case& c : {Case{"another item", [cb] { cb->DeleteString(1); }, L"a"},
                        Case{"the chosen item", [cb] { cb->DeleteString(0); }, L""},
                        Case{"every item", [cb] { cb->SetCurSel(0); cb->ResetContent(); }, L""}}) {
    Paint(host);
    host.TakeDirtyRect();
    c.act();
    EXPECT_EQ(cb->GetWindowText(), c.faceText) << c.what;
    const CRect dirty = host.TakeDirtyRect();
    EXPECT_EQ(dirty | face, dirty) << c.what << ": the face is repainted";
  }
}
