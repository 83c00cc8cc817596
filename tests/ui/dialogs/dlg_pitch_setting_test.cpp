/*
 * Checks the voice pitch dialog from its arithmetic up to its window. The two static conversions
 * between slider value and factor are tested as plain functions; the other tests build an effect
 * record with MakeRecord, hand the dialog a pointer to it and run it modally. The callback given
 * to RunModal plays the user, and it reads the slider and the texts before it does what ends the
 * dialog, because the window exists only that long. Afterwards MicEntries turns the record into
 * plain values, which show whether the dialog stored the new factor or left the record alone.
 */
#include "ui/dialogs/dlg_pitch_setting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/language_packs.h"
#include "app/translator.h"
#include "platform/effects/effect_arg_ptr.h"
#include "platform/kit/win_api.h"
#include "tests/ui/dialogs/ui_dialogs_fixture.h"

namespace {

using SOUI::SDlgPitchSetting;
using SOUI::SSliderBarEx;

constexpr const wchar_t* kLayout = L"LAYOUT:dlg_pitch_setting";

// One effect entry as the record holds it.
struct Entry {
  int type;
  bool enabled;
  float value;  // "st_pitch" of the pitch, "volume_ratio" of the volume, 0 else
  // Equality is exact, with no tolerance for the float, so an expected factor must be the very
  // float the dialog stores, such as 1.4f for slider value 40.
  bool operator==(const Entry&) const = default;
};

// Adds one effect to the microphone list. With a null key the argument gets no parameter and
// `value` is ignored, which is how the noise suppression entry is made.
void PutEffect(CArgOutput& arg, int type, bool enabled, const char* key, float value) {
  const EffectArgPtr a = MakeEffectArg();
  if (key) a->SetFloat(key, value);
  IAEArg* const given = a.get();
  // The first false selects the microphone list, the one MicEntries reads back; the last argument
  // is the entry's on/off switch.
  arg.SetEffectArg(false, type, &given, false, enabled);
}

// A microphone list as loaded from the settings file: volume, pitch, noise
// suppression (no pitch entry when `pitch` is NaN and `withPitch` false).
CArgOutput MakeRecord(float pitch, bool pitchOn, bool withPitch = true) {
  CArgOutput arg;
  PutEffect(arg, AE_EFFECT_VOLUME, true, QAE::kArgVolumeRatio, 0.8f);
  // The pitch goes between two other entries on purpose: an update in place keeps it at index 1,
  // while an entry added anew would come last.
  if (withPitch) PutEffect(arg, AE_EFFECT_PITCH, pitchOn, QAE::kArgPitch, pitch);
  PutEffect(arg, AE_EFFECT_NOISE_SUPPRESS, false, nullptr, 0);
  return arg;
}

std::vector<Entry> MicEntries(const CArgOutput& arg) {
  std::vector<Entry> out;
  for (const CEffectArg& e : arg.micEffects) {
    float v = 0;
    // The fallback of -1 lies outside the 0.5 to 2.0 the dialog can store, so a missing key shows
    // up as a mismatch and not as a plausible factor.
    if (e.effectType == AE_EFFECT_PITCH) v = e.args->GetFloat(QAE::kArgPitch, -1.0f);
    if (e.effectType == AE_EFFECT_VOLUME) v = e.args->GetFloat(QAE::kArgVolumeRatio, -1.0f);
    out.push_back({e.effectType, e.enabled, v});
  }
  return out;
}

// NaN compares unequal to itself; compare the stored bits for "unchanged".
bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  // The fields are compared one by one because a memcmp over whole entries would also compare the
  // padding after the bool, whose bytes are not defined.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].enabled != b[i].enabled ||
        std::memcmp(&a[i].value, &b[i].value, sizeof(float)) != 0)
      return false;
  return true;
}

// The scale has a different step on each side of zero: 0.01 for a positive slider step, 0.005 for
// a negative one. So 40 gives 1 + 40/100 = 1.4, and -60 gives 1 - 60/200 = 0.7.
TEST(PitchMapping, SliderValuesToFactors) {
  const std::pair<int, float> cases[] = {
      {-100, 0.5f}, {-60, 0.7f}, {-50, 0.75f}, {-1, 0.995f}, {0, 1.0f},
      {1, 1.01f},   {23, 1.23f}, {40, 1.4f},   {50, 1.5f},   {100, 2.0f},
  };
  for (auto [v, f] : cases) EXPECT_EQ(SDlgPitchSetting::FactorFromSliderValue(v), f) << v;
}

// The way back rounds to the nearest step. 1.234 is 23.4 steps up and gives 23; 1.4999999 is just
// under 50 steps and must still give 50, where cutting off the fraction would give 49.
TEST(PitchMapping, FactorsToSliderValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, int> cases[] = {
      {1.0f, 0},        {2.0f, 100},  {0.5f, -100}, {1.5f, 50},   {1.4999999f, 50}, {0.75f, -50},
      {0.7f, -60},      {1.234f, 23}, {0.995f, -1}, {1.01f, 1},
      // out of the dialog's range: the nearest end; not a number: unchanged
      {5.0f, 100},      {0.0f, -100}, {-3.0f, -100}, {nan, 0},
      {std::numeric_limits<float>::infinity(), 100},
  };
  for (auto [f, v] : cases) EXPECT_EQ(SDlgPitchSetting::SliderValueFromFactor(f), v) << f;
}

TEST(PitchMapping, EverySliderValueComesBackFromItsFactor) {
  // Covers all 201 positions, since a factor such as 0.995 has no exact float and only rounding on
  // the way back recovers -1.
  for (int v = -100; v <= 100; ++v)
    EXPECT_EQ(SDlgPitchSetting::SliderValueFromFactor(SDlgPitchSetting::FactorFromSliderValue(v)), v);
}

class PitchDialogTest : public UiDialogsTest {
 protected:
  // Works only while the dialog is open, so call it from inside the RunModal callback.
  SSliderBarEx* Slider() {
    auto* s = dynamic_cast<SSliderBarEx*>(driver_->Find(L"bar_percentPitch"));
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a pointer cannot do.
    EXPECT_NE(s, nullptr);
    return s;
  }
  std::wstring Text() { return driver_->GetText(L"percentPitch_text"); }
  // As the user does it: focus the slider with a click, then Home and
  // PageDown (a tenth of the range each) and arrow keys.
  void MoveSliderTo(int value) {
    // The click may itself move the thumb; Home then puts it at -100, so the keys below count from
    // a known place.
    ASSERT_TRUE(driver_->Click(Slider()));
    driver_->KeyPress(VK_HOME);
    int at = -100;
    // Whole pages of 20 first, single steps for the rest. For 40, seven PageDowns lead from -100
    // to 40 and no arrow key is needed; 45 would take five more.
    for (; at + 20 <= value; at += 20) driver_->KeyPress(VK_NEXT);
    for (; at < value; ++at) driver_->KeyPress(VK_RIGHT);
    ASSERT_EQ(Slider()->GetValue(), value);
  }
};

TEST_F(PitchDialogTest, OpensAtTheSliderPositionOfTheStoredFactor) {
  struct Case {
    float factor;
    bool withPitch;
    int value;
    const wchar_t* text;
  };
  // The text is the slider value divided by 100, not the factor minus one: the factor 0.75 sits at
  // -50 and reads -0.50.
  const Case cases[] = {
      {1.0f, true, 0, L"0.00"},     {2.0f, true, 100, L"1.00"},  {0.5f, true, -100, L"-1.00"},
      {1.5f, true, 50, L"0.50"},    {0.75f, true, -50, L"-0.50"}, {1.234f, true, 23, L"0.23"},
      {1.4999999f, true, 50, L"0.50"},
      {7.5f, true, 100, L"1.00"},   // a broken file: the slider's end
      {std::numeric_limits<float>::quiet_NaN(), true, 0, L"0.00"},
      {0.0f, false, 0, L"0.00"},    // no pitch entry: unchanged
  };
  for (const Case& c : cases) {
    CArgOutput arg = MakeRecord(c.factor, false, c.withPitch);
    const std::vector<Entry> before = MicEntries(arg);
    SDlgPitchSetting dlg(kLayout, &arg);
    // A value the slider cannot have, so the test fails if the callback never runs.
    int value = 12345;
    std::wstring text;
    INT_PTR code = RunModal(dlg, kLayout, [&] {
      value = Slider()->GetValue();
      text = Text();
      driver_->Click(L"btn_close");
    });
    EXPECT_EQ(code, ID_DLG_CLOSE) << c.factor;
    EXPECT_EQ(value, c.value) << c.factor;
    EXPECT_EQ(text, c.text) << c.factor;
    // Opening rounds or clamps only what is shown. A stored 7.5 puts the slider at 100, yet after
    // closing the record still holds 7.5.
    EXPECT_TRUE(SameEntries(MicEntries(arg), before)) << c.factor;
  }
}

TEST_F(PitchDialogTest, OkStoresTheSlidersFactorInPlaceAndSwitchesThePitchOn) {
  struct Case {
    const char* what;
    float stored;
    int moveTo;  // 999: left where it opened
    bool byEnter;
    const wchar_t* text;
    float expected;
  };
  // The last case shows that OK writes the slider's factor even if nothing was touched: 1.234
  // opens at 23, and 23 is stored as 1.23.
  const Case cases[] = {
      {"moved up to 40", 1.0f, 40, false, L"0.40", 1.4f},
      {"moved down to -60", 1.0f, -60, false, L"-0.60", 0.7f},
      {"moved to the top, Enter", 0.5f, 100, true, L"1.00", 2.0f},
      {"not moved: the slider's step", 1.234f, 999, false, L"0.23", 1.23f},
  };
  for (const Case& c : cases) {
    // The pitch starts switched off, so the enabled entry expected below can only come from OK.
    CArgOutput arg = MakeRecord(c.stored, false);
    SDlgPitchSetting dlg(kLayout, &arg);
    std::wstring text;
    INT_PTR code = RunModal(dlg, kLayout, [&] {
      if (c.moveTo != 999) MoveSliderTo(c.moveTo);
      text = Text();
      if (c.byEnter)
        driver_->KeyPress(VK_RETURN);
      else
        driver_->Click(L"btn_ok");
    });
    EXPECT_EQ(code, ID_DLG_CLOSE) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    // Same order as MakeRecord, with the pitch still in the middle: the entry was changed where it
    // stood and its neighbours were left alone.
    const std::vector<Entry> want = {
        {AE_EFFECT_VOLUME, true, 0.8f}, {AE_EFFECT_PITCH, true, c.expected}, {AE_EFFECT_NOISE_SUPPRESS, false, 0}};
    EXPECT_EQ(MicEntries(arg), want) << c.what;
    EXPECT_TRUE(arg.speakerEffects.empty()) << c.what;
  }
}

TEST_F(PitchDialogTest, OkOnARecordWithoutPitchAppendsAnEnabledEntry) {
  CArgOutput arg = MakeRecord(0, false, /*withPitch=*/false);
  SDlgPitchSetting dlg(kLayout, &arg);
  EXPECT_EQ(RunModal(dlg, kLayout,
                     [&] {
                       MoveSliderTo(-60);
                       driver_->Click(L"btn_ok");
                     }),
            ID_DLG_CLOSE);
  // The new entry comes after the existing ones, and slider value -60 is stored as 0.7.
  const std::vector<Entry> want = {
      {AE_EFFECT_VOLUME, true, 0.8f}, {AE_EFFECT_NOISE_SUPPRESS, false, 0}, {AE_EFFECT_PITCH, true, 0.7f}};
  EXPECT_EQ(MicEntries(arg), want);
}

TEST_F(PitchDialogTest, EveryOtherWayOutLeavesTheRecordAsItWas) {
  struct Case {
    const char* what;
    // Receives the dialog because posting WM_CLOSE and recalling go to the dialog object, while
    // the button and key cases need only the driver.
    std::function<void(SDlgPitchSetting&)> leave;
    INT_PTR code;
  };
  const Case cases[] = {
      {"cancel", [&](SDlgPitchSetting&) { EXPECT_TRUE(driver_->Click(L"btn_no")); }, ID_DLG_CLOSE},
      {"the caption's close", [&](SDlgPitchSetting&) { EXPECT_TRUE(driver_->Click(L"btn_close")); }, ID_DLG_CLOSE},
      {"Esc", [&](SDlgPitchSetting&) { driver_->KeyPress(VK_ESCAPE); }, ID_DLG_CLOSE},
      {"WM_CLOSE (shut-down)", [](SDlgPitchSetting& d) { d.PostMessage(WM_CLOSE); }, ID_DLG_CLOSE},
      {"recalled", [](SDlgPitchSetting& d) { EXPECT_EQ(d.Recall(), ID_DLG_RECALLED); }, ID_DLG_RECALLED},
  };
  for (const Case& c : cases) {
    // The record opens at slider value 50 and is then moved to -40. Had that been stored, the
    // factor would be 1 - 40/200 = 0.8 and the comparison with `before` would fail.
    CArgOutput arg = MakeRecord(1.5f, true);
    const std::vector<Entry> before = MicEntries(arg);
    SDlgPitchSetting dlg(kLayout, &arg);
    std::wstring text;
    INT_PTR code = RunModal(dlg, kLayout, [&] {
      MoveSliderTo(-40);
      text = Text();
      c.leave(dlg);
    });
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(text, L"-0.40") << c.what;  // the slider did move
    EXPECT_EQ(MicEntries(arg), before) << c.what;
    // The window must be gone once the modal run returns, whichever way it ended.
    EXPECT_EQ(dlg.m_hWnd, nullptr) << c.what;
  }
}

TEST_F(PitchDialogTest, DraggingTheThumbFollowsInTheText) {
  CArgOutput arg = MakeRecord(1.0f, false);
  SDlgPitchSetting dlg(kLayout, &arg);
  std::wstring atRight, atLeft;
  int right = 0, left = 0;
  RunModal(dlg, kLayout, [&] {
    SSliderBarEx* s = Slider();
    SOUI::SHostWnd* host = driver_->FindHost(kLayout);
    SOUI::CRect thumb = s->GetPartRect(SOUI::SSliderBar::SC_THUMB), rc = s->GetWindowRect();
    SOUI::CPoint from = thumb.CenterPoint();
    // The drop point lies 30 pixels past the slider's right edge, so the value has to stop at 100.
    ASSERT_TRUE(driver_->Drag(host, from, SOUI::CPoint(rc.right + 30, from.y)));
    right = s->GetValue();
    atRight = Text();
    // The thumb's rectangle is asked for again because the first drag moved it; the old centre
    // would no longer hit it.
    ASSERT_TRUE(driver_->Drag(host, s->GetPartRect(SOUI::SSliderBar::SC_THUMB).CenterPoint(),
                              SOUI::CPoint(rc.left - 30, from.y)));
    left = s->GetValue();
    atLeft = Text();
    driver_->Click(L"btn_ok");
  });
  EXPECT_EQ(right, 100);
  EXPECT_EQ(atRight, L"1.00");
  EXPECT_EQ(left, -100);
  EXPECT_EQ(atLeft, L"-1.00");
  // Index 1 is the pitch entry of MakeRecord. The last drag left the slider at -100, which OK
  // stores as 0.5.
  EXPECT_EQ(MicEntries(arg)[1], (Entry{AE_EFFECT_PITCH, true, 0.5f}));
}

TEST_F(PitchDialogTest, TextsComeOutOfTheEnglishPacks) {
  CTranslatorMgr mgr;
  CAppLanguageHost languages(mgr);
  languages.AddResProvider(CreateTranslatorResProvider());
  ASSERT_TRUE(LoadLanguagePacks(languages, L"en", L"lang", L"en", L"LANGGLOBAL"));
  // The translator holds `mgr` by reference and the application keeps the translator, so it may
  // stay set only while `mgr` exists.
  app_->SetTranslator([&mgr](const SOUI::SStringW& text, const SOUI::SStringW& ctx) -> SOUI::SStringW {
    return mgr.tr(text, ctx);
  });
  CArgOutput arg = MakeRecord(1.0f, false);
  SDlgPitchSetting dlg(kLayout, &arg);
  std::wstring title, cancel, ok;
  RunModal(dlg, kLayout, [&] {
    title = dlg.GetWindowText();
    cancel = driver_->GetText(L"btn_no");
    ok = driver_->GetText(L"btn_ok");
    driver_->Click(L"btn_no");
  });
  // Taken out before the checks and before `mgr` leaves scope, so the application is not left with
  // a reference to a destroyed object.
  app_->SetTranslator(nullptr);
  EXPECT_EQ(title, L"Voice Changer");
  EXPECT_EQ(cancel, L"Cancel");
  EXPECT_EQ(ok, L"OK");
}

}  // namespace
