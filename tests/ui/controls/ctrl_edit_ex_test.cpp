#include "ui/controls/ctrl_edit_ex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kit/named_values.h"
#include "tests/ui/controls/ui_fixture.h"

namespace {

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::SCtrlEditEx;

class CtrlEditExTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SCtrlEditEx>();
    host_ = OpenHostWindow(L"LAYOUT:wnd_edit_ex");
    for (const wchar_t* n : {L"edit_name", L"edit_duration", L"edit_accel", L"edit_cue"}) {
      SCtrlEditEx* e = host_->FindChildByName2<SCtrlEditEx>(n);
      ASSERT_NE(e, nullptr) << n;
      std::string name = SOUI::SStringW(n).ToUtf8();
      e->GetEventSet()->subscribeEvent<SOUI::SEvtEditStateChanged>([this, name](SOUI::EventArgs* a) {
        m_log.push_back(name + (static_cast<SOUI::SEvtEditStateChanged*>(a)->bEditing ? " begins" : " ends"));
        return true;
      });
    }
  }
  void TearDown() override {
    other_.reset();
    host_.reset();
    UiControlsTest::TearDown();
  }
  SCtrlEditEx* Edit(const wchar_t* name) { return host_->FindChildByName2<SCtrlEditEx>(name); }
  SOUI::SWindow* Child(const wchar_t* name) { return host_->FindChildByName(name); }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> l;
    l.swap(m_log);
    return l;
  }
  // The smallest green channel in the rectangle: 0 where red text covers a
  // pixel fully, more where it is drawn translucent.
  int MinGreen(const CRect& rc) {
    SOUI::SAutoRefPtr<SOUI::SBitmap> bmp;
    bmp.Attach(host_->Snapshot());
    int g = 255;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) g = std::min<int>(g, (bmp->PixelAt(x, y) >> 8) & 0xFF);
    return g;
  }

  HostWndPtr host_;
  HostWndPtr other_;
  std::vector<std::string> m_log;
};

TEST_F(CtrlEditExTest, EditingFollowsTheFocusAndEndsOnAClickOutside) {
  SCtrlEditEx* name = Edit(L"edit_name");
  SCtrlEditEx* duration = Edit(L"edit_duration");
  ASSERT_TRUE(name && duration);
  EXPECT_TRUE(name->IsClass(L"edit2") && name->IsClass(L"edit") && name->IsClass(L"richedit"));
  EXPECT_FALSE(name->IsClass(L"panel"));
  PostClick(host_.get(), Centre(name));
  EXPECT_TRUE(name->IsEditing());
  EXPECT_TRUE(name->IsChecked());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"edit_name begins"}));
  // A click inside changes nothing.
  PostClick(host_.get(), CPoint(name->GetWindowRect().left + 3, name->GetWindowRect().top + 3));
  EXPECT_TRUE(TakeLog().empty());
  // Anywhere outside in the same window, also on an element that takes no focus.
  PostClick(host_.get(), Centre(Child(L"txt_label")));
  EXPECT_FALSE(name->IsEditing());
  EXPECT_FALSE(name->IsChecked());
  EXPECT_FALSE(name->IsFocused());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"edit_name ends"}));
  // From one edit to another: the first ends before the second begins.
  PostClick(host_.get(), Centre(name));
  PostClick(host_.get(), Centre(duration));
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"edit_name begins", "edit_name ends", "edit_duration begins"}));
  // Tab moves the focus on: any focus change ends editing.
  driver_->KeyPress(VK_TAB);
  EXPECT_FALSE(duration->IsEditing());
  EXPECT_EQ(TakeLog().front(), "edit_duration ends");
}

TEST_F(CtrlEditExTest, AClickInAnotherWindowOfTheLoopEndsEditingAndStillArrives) {
  SCtrlEditEx* name = Edit(L"edit_name");
  SOUI::SWindow* ok = Child(L"btn_ok");
  ASSERT_TRUE(name && ok);
  int commands = 0;
  ok->GetEventSet()->subscribeEvent<SOUI::EventCmd>([&](SOUI::EventArgs*) {
    ++commands;
    return true;
  });
  name->SetFocus();
  PostClick(host_.get(), Centre(ok));
  EXPECT_EQ(commands, 1);  // the filter does not swallow the click
  EXPECT_FALSE(name->IsEditing());
  other_ = OpenHostWindow(L"LAYOUT:wnd_other_input");
  name->SetFocus();
  TakeLog();
  PostClick(other_.get(), CPoint(5, 5));
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"edit_name ends"}));
}

TEST_F(CtrlEditExTest, TheAccelKeyEndsEditingOnlyWhileEditing) {
  SCtrlEditEx* accel = Edit(L"edit_accel");
  SCtrlEditEx* name = Edit(L"edit_name");
  ASSERT_TRUE(accel && name);
  EXPECT_EQ(accel->GetAccelKey(), static_cast<DWORD>(VK_RETURN));
  // Not editing: Return does nothing to this edit.
  name->SetFocus();
  TakeLog();
  driver_->KeyPress(VK_RETURN);
  EXPECT_TRUE(name->IsEditing());
  EXPECT_TRUE(TakeLog().empty());
  // Editing: Return ends it.
  driver_->TypeText(L"edit_accel", L"abc");
  EXPECT_TRUE(accel->IsEditing());
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"edit_name ends", "edit_accel begins"}));
  driver_->KeyPress(VK_RETURN);
  EXPECT_FALSE(accel->IsEditing());
  EXPECT_FALSE(accel->IsFocused());
  EXPECT_EQ(accel->GetWindowText(), L"abc");
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"edit_accel ends"}));
  // A new key set while editing replaces the old one at once.
  accel->SetFocus();
  EXPECT_EQ(accel->SetAttribute(L"ACCEL", L"Esc"), S_FALSE);
  driver_->KeyPress(VK_RETURN);
  EXPECT_TRUE(accel->IsEditing());
  driver_->KeyPress(VK_ESCAPE);
  EXPECT_FALSE(accel->IsEditing());
  // The key is the editing edit's alone: Esc in another edit is that edit's.
  name->SetFocus();
  driver_->KeyPress(VK_ESCAPE);
  EXPECT_TRUE(name->IsEditing());
}

TEST_F(CtrlEditExTest, AttributesAndTheKitEditsRules) {
  SCtrlEditEx* name = Edit(L"edit_name");
  SCtrlEditEx* duration = Edit(L"edit_duration");
  SCtrlEditEx* cue = Edit(L"edit_cue");
  ASSERT_TRUE(name && duration && cue);
  EXPECT_EQ(name->GetCueText(), L"任务名称");
  EXPECT_TRUE(name->IsCueShown());
  EXPECT_EQ(name->GetLimitText(), 20);
  // "cueColor": an empty value is refused and keeps the colour.
  EXPECT_EQ(cue->GetCueColor(), SOUI::RGBA(0xFF, 0, 0, 0xFF));
  EXPECT_EQ(cue->SetAttribute(L"cueColor", L""), E_INVALIDARG);
  EXPECT_EQ(cue->GetCueColor(), SOUI::RGBA(0xFF, 0, 0, 0xFF));
  EXPECT_EQ(cue->SetAttribute(L"cuecolor", L"#00FF00"), S_OK);
  EXPECT_EQ(cue->GetCueColor(), SOUI::RGBA(0, 0xFF, 0, 0xFF));
  // "cueText" resolves string references.
  SOUI::SNamedString::Set(L"input_cue", L"无");
  EXPECT_EQ(cue->SetAttribute(L"cueText", L"@string/input_cue"), S_OK);
  EXPECT_EQ(cue->GetCueText(), L"无");
  EXPECT_EQ(cue->SetAttribute(L"colorTextDisable", L"#123456"), S_OK);
  EXPECT_EQ(cue->GetTextColor(3), SOUI::RGBA(0x12, 0x34, 0x56, 0xFF));
  EXPECT_EQ(cue->SetAttribute(L"colorTextDisable", L"nonsense"), E_INVALIDARG);
  EXPECT_EQ(cue->GetTextColor(3), SOUI::RGBA(0x12, 0x34, 0x56, 0xFF));
  // "number" and "maxBuf" stay the kit edit's.
  driver_->TypeText(L"edit_duration", L"12ab3");
  EXPECT_EQ(duration->GetWindowText(), L"123");
  driver_->TypeText(L"edit_name", L"abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(name->GetWindowText(), L"abcdefghijklmnopqrst");
}

TEST_F(CtrlEditExTest, ADisabledEditDrawsItsCueTextAtSeventyPercentAlpha) {
  SCtrlEditEx* cue = Edit(L"edit_cue");
  ASSERT_NE(cue, nullptr);
  const CRect rc = cue->GetClientRect();
  // Enabled: fully covered glyph pixels are pure red.
  EXPECT_LT(MinGreen(rc), 20);
  cue->EnableWindow(FALSE);
  // Alpha 255 x 0.7 = 178 over white: green 255 - 178 = 77 at most coverage.
  const int g = MinGreen(rc);
  EXPECT_GE(g, 74);
  EXPECT_LE(g, 80);
  EXPECT_EQ(cue->GetCueColor(), SOUI::RGBA(0xFF, 0, 0, 0xFF));  // restored after the paint
  cue->EnableWindow(TRUE);
  EXPECT_LT(MinGreen(rc), 20);
}

TEST_F(CtrlEditExTest, AnEditDestroyedWhileEditingLeavesNothingBehind) {
  SCtrlEditEx* accel = Edit(L"edit_accel");
  ASSERT_NE(accel, nullptr);
  accel->SetFocus();
  ASSERT_TRUE(accel->IsEditing());
  accel->GetParent()->DestroyChild(accel);
  // Neither the key nor a click may reach the freed edit (ASan).
  driver_->KeyPress(VK_RETURN);
  PostClick(host_.get(), Centre(Child(L"txt_label")));
  SUCCEED();
}

TEST_F(CtrlEditExTest, AHandlerMayDestroyTheEditWhenEditingEnds) {
  SCtrlEditEx* name = Edit(L"edit_name");
  ASSERT_NE(name, nullptr);
  name->GetEventSet()->subscribeEvent<SOUI::SEvtEditStateChanged>([name](SOUI::EventArgs* a) {
    if (!static_cast<SOUI::SEvtEditStateChanged*>(a)->bEditing) name->GetParent()->DestroyChild(name);
    return true;
  });
  name->SetFocus();
  PostClick(host_.get(), Centre(Child(L"txt_label")));
  EXPECT_EQ(host_->FindChildByName(L"edit_name"), nullptr);
  PostClick(host_.get(), Centre(Child(L"txt_label")));
}

}  // namespace
