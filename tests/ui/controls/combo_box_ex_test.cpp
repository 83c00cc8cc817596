#include "ui/controls/combo_box_ex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/ui_def.h"
#include "platform/kit/win_api.h"
#include "ui/controls/tooltip_mgr.h"
#include "tests/ui/controls/ui_fixture.h"

using namespace SOUI;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

class ComboBoxExTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SComboBoxEx>();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SListBoxEx>();
    pugi::xml_document doc;
    doc.load_string(R"(<uidef><skin>
        <imglist name="skin_test_icons" src="IMG:combo_image/icons" states="3"/>
        <imglist name="skin_test_check" src="IMG:combo_image/check" states="3"/>
        <colorrect name="skin_test_rows" normal="#808080" hover="#808080" pushdown="#808080"/>
      </skin></uidef>)");
    SUiDef::getSingleton().Init(doc.first_child());
    host_ = std::make_unique<SHostWnd>(L"LAYOUT:combo_image/combo");
    ASSERT_TRUE(host_->Create(nullptr, 100, 50, 0, 0));
    host_->ShowWindow(SW_SHOW);
    driver_->Pump();
  }
  void TearDown() override {
    if (host_) host_->DestroyWindow();
    host_.reset();
    UiControlsTest::TearDown();
  }
  SComboBoxEx* Combo(const wchar_t* name) {
    auto* cb = host_->FindChildByName2<SComboBoxEx>(name);
    EXPECT_NE(cb, nullptr) << name;
    return cb;
  }
  // Records the combo's selection events with whether the list was open.
  void Log(SComboBoxEx* cb) {
    cb->subscribeEvent<EventCBSelChange>([this, cb](EventArgs* e) {
      m_log.push_back("change " + std::to_string(static_cast<EventCBSelChange*>(e)->nCurSel) +
                     (cb->IsDroppedDown() ? " open" : ""));
      return true;
    });
    cb->subscribeEvent<EventCBSelChanging>([this, cb](EventArgs* e) {
      auto* c = static_cast<EventCBSelChanging*>(e);
      m_log.push_back("changing " + std::to_string(c->nOldSel) + "->" + std::to_string(c->nNewSel) +
                     (cb->IsDroppedDown() ? " open" : ""));
      return true;
    });
    cb->subscribeEvent<EventRENotify>([this](EventArgs* e) {
      auto* n = static_cast<EventRENotify*>(e);
      if (n->iNotify == EN_CHANGE) m_log.push_back("edit " + SStringW(n->nameFrom).ToUtf8());
      return true;
    });
  }
  // The face in screen coordinates.
  CRect ScreenFace(SComboBoxEx* cb) {
    CRect rc = cb->GetWindowRect();
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    host_->ClientToScreen(&tl);
    host_->ClientToScreen(&br);
    return CRect(tl.x, tl.y, br.x, br.y);
  }
  std::uint32_t Pixel(SHostWnd* host, int x, int y) {
    SBitmap* shot = host->Snapshot();
    if (!shot) return 0;
    std::uint32_t p = shot->PixelAt(x, y);
    shot->Release();
    return p;
  }

  std::unique_ptr<SHostWnd> host_;
  std::vector<std::string> m_log;
};

TEST_F(ComboBoxExTest, AChoiceInTheListFiresSelChangeThenSelChangingAndTheClickCloses) {
  SComboBoxEx* cb = Combo(L"cb_plain");
  ASSERT_NE(cb, nullptr);
  EXPECT_TRUE(cb->IsClass(L"comboboxEx"));
  EXPECT_TRUE(cb->IsClass(L"combobase"));
  EXPECT_TRUE(cb->IsClass(L"window"));
  EXPECT_TRUE(cb->GetListBox()->IsClass(L"listbox"));
  EXPECT_EQ(cb->GetCount(), 5);
  EXPECT_EQ(cb->GetCurSel(), -1);
  EXPECT_EQ(cb->GetItemData(2), 22);
  Log(cb);

  ASSERT_TRUE(driver_->Click(cb));
  ASSERT_TRUE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetListBox()->GetParent(), cb->GetDropDownWnd()->GetRoot());
  ASSERT_TRUE(driver_->ClickAt(cb->GetDropDownWnd(), CPoint(30, 2 * 20 + 10)));
  driver_->Pump();
  // Both events while the list is still open: it closes on the click's command.
  EXPECT_EQ(m_log, (std::vector<std::string>{"change 2 open", "changing -1->2 open"}));
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_EQ(cb->GetCurSel(), 2);
  EXPECT_EQ(cb->GetWindowText(), L"two");
  EXPECT_EQ(cb->GetListBox()->GetParent(), nullptr);

  // From code: the change only.
  m_log.clear();
  EXPECT_TRUE(cb->SetCurSel(4));
  EXPECT_FALSE(cb->SetCurSel(9));
  EXPECT_EQ(m_log, (std::vector<std::string>{"change 4"}));
  EXPECT_EQ(cb->GetWindowText(), L"four");

  // Keys in the open list, Return chooses: the same pair.
  m_log.clear();
  driver_->Click(cb);
  ASSERT_TRUE(cb->IsDroppedDown());
  driver_->KeyPress(VK_UP);
  driver_->KeyPress(VK_RETURN);
  driver_->Pump();
  EXPECT_EQ(m_log, (std::vector<std::string>{"change 3 open", "changing 4->3 open"}));
  EXPECT_FALSE(cb->IsDroppedDown());

  // Escape closes without either event.
  m_log.clear();
  driver_->Click(cb);
  driver_->KeyPress(VK_DOWN);
  driver_->KeyPress(VK_ESCAPE);
  driver_->Pump();
  EXPECT_FALSE(cb->IsDroppedDown());
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(cb->GetCurSel(), 3);

  // A muted combo says nothing but still takes the choice.
  cb->GetEventSet()->setMutedState(true);
  driver_->Click(cb);
  ASSERT_TRUE(cb->IsDroppedDown());
  driver_->ClickAt(cb->GetDropDownWnd(), CPoint(30, 10));
  driver_->Pump();
  cb->GetEventSet()->setMutedState(false);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(cb->GetCurSel(), 0);
  EXPECT_EQ(cb->GetWindowText(), L"zero");
}

TEST_F(ComboBoxExTest, TheEditReportsOnlyTheUsersChanges) {
  SComboBoxEx* cb = Combo(L"cb_edit");
  ASSERT_NE(cb, nullptr);
  ASSERT_NE(cb->GetEditCtrl(), nullptr);
  EXPECT_EQ(cb->GetWindowText(), L"48000");  // "curSel" wrote it muted
  Log(cb);

  // A selection from code and one from the list write the edit silently.
  cb->SetCurSel(2);
  EXPECT_EQ(cb->GetWindowText(), L"96000");
  CRect btn = cb->GetWindowRect();
  ASSERT_TRUE(driver_->ClickAt(host_.get(), CPoint(btn.right - 5, btn.CenterPoint().y)));
  ASSERT_TRUE(cb->IsDroppedDown());
  driver_->ClickAt(cb->GetDropDownWnd(), CPoint(20, 10));
  driver_->Pump();
  EXPECT_EQ(cb->GetWindowText(), L"44100");
  EXPECT_EQ(m_log, (std::vector<std::string>{"change 2", "change 0 open", "changing 2->0 open"}));

  // Typing is the user's: one notification per change, named as the combo.
  m_log.clear();
  driver_->ClickAt(host_.get(), CPoint(btn.left + 10, btn.CenterPoint().y));
  EXPECT_FALSE(cb->IsDroppedDown());
  ASSERT_TRUE(cb->GetEditCtrl()->IsFocused());
  driver_->KeyPress(VK_END);
  SendMessage(host_->m_hWnd, WM_CHAR, L'9', 1);
  EXPECT_EQ(cb->GetWindowText(), L"441009");
  EXPECT_EQ(m_log, (std::vector<std::string>{"edit cb_edit"}));

  // And a later selection replaces the typed text without a notification.
  m_log.clear();
  cb->SetCurSel(1);
  EXPECT_EQ(cb->GetWindowText(), L"48000");
  EXPECT_EQ(m_log, (std::vector<std::string>{"change 1"}));
}

TEST_F(ComboBoxExTest, DropDownSizeFollowsRowsLimitWidthsAndOffsets) {
  struct Case {
    const wchar_t* name;
    int height;       // GetListBoxHeight
    int extraLeft;    // popup left - face left
    int width;        // popup width
    int belowOffset;  // popup top - face bottom
  };
  const Case cases[] = {
      // As tall as its rows when "dropHeight" is not given.
      {L"cb_plain", 5 * 20, 0, 150, 0},
      // 150 + margins (1 + 4) over the 152 limit; 250 wide at least, widened
      // by the margins (2, 3), moved by (5, 3).
      {L"cb_sized", 152, 5 - 2, 250 + 2 + 3, 3},
      // No limit: all six rows plus the margins.
      {L"cb_nolimit", 6 * 30 + 2 + 3, 0, 150, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SStringW(c.name).ToUtf8());
    SComboBoxEx* cb = Combo(c.name);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->GetListBoxHeight(), c.height);
    CRect face = ScreenFace(cb);
    ASSERT_TRUE(driver_->Click(cb));
    ASSERT_TRUE(cb->IsDroppedDown());
    CRect popup = cb->GetDropDownWnd()->GetWindowRect();
    EXPECT_EQ(popup.left - face.left, c.extraLeft);
    EXPECT_EQ(popup.Width(), c.width);
    EXPECT_EQ(popup.top - face.bottom, c.belowOffset);
    EXPECT_EQ(popup.Height(), c.height);
    driver_->KeyPress(VK_ESCAPE);
    driver_->Pump();
  }

  // Wrap to content: at least the list's desired width (icon, text-x, text).
  SComboBoxEx* wrap = Combo(L"cb_wrap");
  int desired = wrap->GetListBox()->GetDesiredSize(-1, -1).cx;
  EXPECT_GT(desired, 60 + 16 + 5);
  CRect rc;
  EXPECT_TRUE(wrap->CalcPopupRect(60, rc));
  EXPECT_EQ(rc.Width(), desired);

  // Opening above the face moves the offset up.
  SComboBoxEx* sized = Combo(L"cb_sized");
  CRect monitor = MonitorRectFromRect(ScreenFace(sized));
  host_->MoveWindow(100, monitor.bottom - 130, 500, 400);
  driver_->Pump();
  CRect face = ScreenFace(sized);
  ASSERT_GT(face.bottom + 152, monitor.bottom);
  EXPECT_FALSE(sized->CalcPopupRect(152, rc));
  EXPECT_EQ(rc.bottom, face.top - 3);
  EXPECT_EQ(rc.left, face.left + 5 - 2);
}

TEST_F(ComboBoxExTest, TheWheelChangesTheSelectionOnlyWhenAllowed) {
  SComboBoxEx* plain = Combo(L"cb_plain");
  SComboBoxEx* wheel = Combo(L"cb_wrap");
  plain->SetCurSel(1);
  driver_->Wheel(plain, -120);
  EXPECT_EQ(plain->GetCurSel(), 1);
  EXPECT_EQ(wheel->GetCurSel(), 0);
  driver_->Wheel(wheel, -120);
  EXPECT_EQ(wheel->GetCurSel(), 1);
}

TEST_F(ComboBoxExTest, TheFaceShowsTheChosenItemsIcon) {
  SComboBoxEx* cb = Combo(L"cb_plain");
  CRect face = cb->GetWindowRect();
  int x = face.left + 8, y = face.CenterPoint().y;
  struct Case { int sel; std::uint32_t colour; };
  // No "icon": index 0; "-1": none, the face's background shows.
  for (Case c : {Case{0, kRed}, Case{1, kGreen}, Case{2, kBlue}, Case{3, kWhite}}) {
    cb->SetCurSel(c.sel);
    EXPECT_EQ(Pixel(host_.get(), x, y), c.colour) << c.sel;
  }
  // The text starts after the icon.
  EXPECT_EQ(cb->GetTextRect().left, face.left + 16);
  EXPECT_EQ(cb->SetAttribute(L"x-offset", L"4"), S_FALSE);
  EXPECT_EQ(cb->GetTextRect().left, face.left + 16 + 4);
}

TEST_F(ComboBoxExTest, DeletingTheChosenItemClearsTheFaceAtOnce) {
  SComboBoxEx* cb = Combo(L"cb_plain");
  CRect face = cb->GetWindowRect();
  const int x = face.left + 8, y = face.CenterPoint().y;
  ASSERT_TRUE(cb->SetCurSel(1));
  EXPECT_EQ(Pixel(host_.get(), x, y), kGreen);
  host_->TakeDirtyRect();
  // Another item goes: the chosen one stays on the face.
  ASSERT_TRUE(cb->DeleteString(0));
  EXPECT_EQ(cb->GetWindowText(), L"one");
  EXPECT_EQ(Pixel(host_.get(), x, y), kGreen);
  // The chosen item goes: its text and icon leave the face, which repaints.
  host_->TakeDirtyRect();
  ASSERT_TRUE(cb->DeleteString(0));
  EXPECT_EQ(cb->GetCurSel(), -1);
  EXPECT_EQ(cb->GetWindowText(), L"");
  CRect dirty = host_->TakeDirtyRect();
  EXPECT_EQ(dirty | face, dirty) << "the face is repainted";
  EXPECT_EQ(Pixel(host_.get(), x, y), kWhite);
  // So does a reset.
  ASSERT_TRUE(cb->SetCurSel(0));
  host_->TakeDirtyRect();
  cb->ResetContent();
  EXPECT_EQ(cb->GetCount(), 0);
  EXPECT_EQ(cb->GetWindowText(), L"");
  dirty = host_->TakeDirtyRect();
  EXPECT_EQ(dirty | face, dirty) << "the face is repainted";
  EXPECT_EQ(Pixel(host_.get(), x, y), kWhite);
}

TEST_F(ComboBoxExTest, ItemTextsOfTheLayoutAreTranslated) {
  host_->DestroyWindow();
  app_->SetTranslator([](const SStringW& text, const SStringW&) { return text == L"one" ? SStringW(L"eins") : text; });
  host_ = std::make_unique<SHostWnd>(L"LAYOUT:combo_image/combo");
  ASSERT_TRUE(host_->Create(nullptr));
  SComboBoxEx* cb = Combo(L"cb_plain");
  // A text with no translation shows as written; texts added by the program
  // are its own.
  EXPECT_EQ(cb->GetLBText(0), L"zero");
  EXPECT_EQ(cb->GetLBText(1), L"eins");
  cb->AddString(L"one");
  EXPECT_EQ(cb->GetLBText(5), L"one");
  ASSERT_TRUE(cb->SetCurSel(1));
  EXPECT_EQ(cb->GetWindowText(), L"eins");
}

TEST_F(ComboBoxExTest, ListAttributesAreCheckedAndRefusedValuesChangeNothing) {
  SListBoxEx* lb = Combo(L"cb_plain")->GetListBox();
  EXPECT_EQ(lb->SetAttribute(L"imageType", L"check"), S_OK);
  EXPECT_EQ(lb->GetImageType(), SListBoxEx::kImageCheck);
  EXPECT_EQ(lb->SetAttribute(L"imagetype", L"star"), E_FAIL);
  EXPECT_EQ(lb->GetImageType(), SListBoxEx::kImageCheck);
  EXPECT_EQ(lb->SetAttribute(L"itemPadding", L"1,2,3,4"), S_OK);
  EXPECT_EQ(lb->GetItemPadding(), CRect(1, 2, 3, 4));
  for (const wchar_t* bad : {L"1,2,3", L"1,2,3,4,5", L"1,x,3,4", L""})
    EXPECT_EQ(lb->SetAttribute(L"itemPadding", bad), E_INVALIDARG) << SStringW(bad).ToUtf8();
  EXPECT_EQ(lb->GetItemPadding(), CRect(1, 2, 3, 4));
  // The padding and the interval place the rows.
  EXPECT_EQ(lb->SetAttribute(L"interval", L"6"), S_OK);
  CRect r0 = lb->GetItemRect(0), r1 = lb->GetItemRect(1);
  EXPECT_EQ(lb->GetPaintRect(0), CRect(r0.left + 1, r0.top + 2, r0.right - 3, r0.bottom - 4));
  EXPECT_EQ(lb->GetPaintRect(1), CRect(r1.left + 1, r1.top + 6 + 2, r1.right - 3, r1.bottom + 6 - 4));
  // The desired height reserves one interval between each two rows.
  EXPECT_EQ(lb->GetDesiredSize(-1, -1).cy, 5 * 20 + 4 * 6);
}

TEST_F(ComboBoxExTest, CheckImagesShowTheRowStateOnlyWithAnItemSkin) {
  SComboBoxEx* cb = Combo(L"cb_plain");
  SListBoxEx* lb = cb->GetListBox();
  lb->SetAttribute(L"imageType", L"check");
  lb->SetAttribute(L"checkSkin", L"skin_test_check");
  cb->SetCurSel(1);
  ASSERT_TRUE(driver_->Click(cb));
  SHostWnd* popup = cb->GetDropDownWnd();
  ASSERT_NE(popup, nullptr);
  // 12x12 images centred in 20-pixel rows: no item skin, so all normal (red).
  EXPECT_EQ(Pixel(popup, 6, 10), kRed);
  EXPECT_EQ(Pixel(popup, 6, 30), kRed);
  // With an item skin the chosen row's image shows the selected state (blue).
  lb->SetAttribute(L"itemSkin", L"skin_test_rows");
  EXPECT_EQ(Pixel(popup, 6, 30), kBlue);
  EXPECT_EQ(Pixel(popup, 6, 50), kRed);
  EXPECT_EQ(Pixel(popup, 30, 50), 0xFF808080u);  // the row skin beside the image
  driver_->KeyPress(VK_ESCAPE);
  driver_->Pump();
}

}  // namespace

namespace {

TEST_F(ComboBoxExTest, TheDropDownUsesTheProgramsTooltipsUnlessTurnedOff) {
  SComboBoxEx* custom = Combo(L"cb_plain");
  ASSERT_TRUE(driver_->Click(custom));
  auto* dd = dynamic_cast<SDropDownWndEx_ComboBox*>(custom->GetDropDownWnd());
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(dd->m_cusToolTip, 1);
  EXPECT_NE(dynamic_cast<SMgrTooltip*>(dd->m_pTipCtrl), nullptr);
  driver_->KeyPress(VK_ESCAPE);
  driver_->Pump();

  SComboBoxEx* plain = Combo(L"cb_nolimit");
  ASSERT_TRUE(driver_->Click(plain));
  ASSERT_NE(plain->GetDropDownWnd(), nullptr);
  EXPECT_EQ(dynamic_cast<SDropDownWndEx_ComboBox*>(plain->GetDropDownWnd()), nullptr);
  EXPECT_EQ(dynamic_cast<SMgrTooltip*>(plain->GetDropDownWnd()->m_pTipCtrl), nullptr);
  driver_->KeyPress(VK_ESCAPE);
  driver_->Pump();
}

}  // namespace
