// The program's classes in the kit's factory, as start-up registers them.
#include "ui/controls/control_registration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/kit/sapplication.h"
#include "platform/kit/sgif_player.h"
#include "tests/ui/controls/ui_fixture.h"

namespace {

using namespace SOUI;

// Stands in for the shell's tray icon class.
class STrayStandIn : public SWindow {
  DEF_SOBJECT(SWindow, L"shellnotifyicon")
};

// Each test starts with both registration steps already done on the application's own factory
// manager, so the tests only query it or try to add to it.
class ControlRegistrationTest : public UiControlsTest {
 protected:
  void SetUp() override {
    // Must run before the registrations: Factories() goes through app_, which belongs to the base
    // fixture.
    UiControlsTest::SetUp();
    RegisterEarlyControls(Factories());
    // The tray class comes in as a factory argument, so the shellnotifyicon row below is met by
    // STrayStandIn and its SWindow base.
    RegisterLateControls(Factories(), TplSObjectFactory<STrayStandIn>());
  }
  SObjectFactoryMgr& Factories() { return app_->GetObjectFactoryMgr(); }
};

TEST_F(ControlRegistrationTest, EveryNameWithItsKindAndBaseClass) {
  // A name is looked up together with its kind, Window or Skin. The base is the immediate parent,
  // not the root: part expects captionex, and captionex in turn expects caption.
  struct Row {
    const wchar_t* name;
    int type;
    const wchar_t* base;
  };
  const Row rows[] = {
      {L"listviewex", Window, L"listview"},     {L"mclistviewex", Window, L"div"},
      {L"header2", Window, L"header"},          {L"part", Window, L"captionex"},
      {L"captionex", Window, L"caption"},       {L"comboboxEx", Window, L"combobase"},
      {L"listboxEx", Window, L"listbox"},       {L"timerWnd", Window, L"window"},
      {L"iconex", Window, L"icon"},             {L"audioWave", Window, L"window"},
      {L"sliderbarEx", Window, L"sliderbar"},   {L"tabctrlex", Window, L"tabctrl"},
      {L"pageex", Window, L"page"},             {L"edit2", Window, L"edit"},
      {L"hotkeyex", Window, L"hotkey"},         {L"dateTimePickerEx", Window, L"window"},
      {L"calendarex2", Window, L"window"},      {L"starsrating", Window, L"window"},
      {L"wkeWebkit", Window, L"window"},        {L"shellnotifyicon", Window, L"window"},
      {L"imgex", Window, L"img"},               {L"gifplayer", Window, L"window"},
      {L"gif", Skin, L"skinani"},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(Factories().HasFactory(r.name, r.type)) << r.name;
    // Wrapping the expected name in SStringW compares text, not pointers.
    EXPECT_EQ(Factories().BaseClassOf(r.name, r.type), SStringW(r.base)) << r.name;
  }
}

TEST_F(ControlRegistrationTest, TagsInAnyCaseMakeTheProgramsControls) {
  struct Case {
    const wchar_t* tag;
    const wchar_t* cls;
  };
  const Case cases[] = {
      {L"audioWave", L"audioWave"},     {L"AUDIOWAVE", L"audioWave"},
      {L"sliderbarEx", L"sliderbarEx"}, {L"comboboxEx", L"comboboxEx"},
      {L"DateTimePickerEx", L"dateTimePickerEx"},
  };
  for (const Case& c : cases) {
    // The caller owns the created window, so unique_ptr deletes it at the end of each pass.
    std::unique_ptr<SWindow> w(Factories().CreateWindowByName(c.tag));
    ASSERT_NE(w, nullptr) << c.tag;
    // IsClass also accepts the name of a base class, so cls names the derived one: a plain
    // sliderbar would fail the sliderbarEx row.
    EXPECT_TRUE(w->IsClass(c.cls)) << c.tag;
  }
}

TEST_F(ControlRegistrationTest, TheFirstFactoryOfANameStays) {
  // Registered again, here with the tray name taken by another class: the
  // first factory stays, and the temporary factory is not needed afterwards.
  {
    // Held by pointer so that it is destroyed at the closing brace, before the lookup below.
    auto other = std::make_unique<TplSObjectFactory<SGifPlayer>>();
    EXPECT_FALSE(Factories().RegisterFactory(*other));
    // Claims a name that SetUp has already registered, so RegisterFactory has to return false.
    struct SOther : public SWindow {
      DEF_SOBJECT(SWindow, L"audioWave")
    };
    EXPECT_FALSE(Factories().RegisterFactory(TplSObjectFactory<SOther>()));
  }
  // Repeats names that are all taken by now; creation by name must still work afterwards.
  RegisterEarlyControls(Factories());
  std::unique_ptr<SWindow> wave(Factories().CreateWindowByName(L"audiowave"));
  ASSERT_NE(wave, nullptr);
  EXPECT_TRUE(wave->IsClass(L"audioWave"));
  EXPECT_FALSE(wave->IsClass(L"gifplayer"));
}

}  // namespace
