// Text measured in a kit element's font and format.
#include "ui/controls/text_measure.h"

#include "ui_fixture.h"

using namespace SOUI;

namespace {

// The host is created but not shown, because looking up and measuring elements needs only the
// created layout.
class TextMeasureTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    ASSERT_TRUE(host_.Create(nullptr));
  }
  // EXPECT is used because a gtest ASSERT compiles only in a function returning void. A missing
  // name is reported here and the null still reaches the caller.
  SWindow* Element(const wchar_t* name) {
    SWindow* w = host_.FindChildByName(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  SHostWnd host_{L"LAYOUT:front_test"};
};

TEST_F(TextMeasureTest, EmptyTextOrNoElementMeasuresNothing) {
  EXPECT_EQ(::MeasureTextSize(nullptr, L"Recording"), CSize());
  EXPECT_EQ(::MeasureTextSize(Element(L"txt_plain"), L""), CSize());
}

TEST_F(TextMeasureTest, SizeFollowsTextAndFontButNotAlignment) {
  CSize shortText = ::MeasureTextSize(Element(L"txt_plain"), L"00:01");
  CSize longText = ::MeasureTextSize(Element(L"txt_plain"), L"00:01:23 of 12:00:00");
  ASSERT_GT(shortText.cx, 0);
  ASSERT_GT(shortText.cy, 0);
  EXPECT_GT(longText.cx, shortText.cx);
  // Both texts are a single line in the same font, so only the width may grow with the text.
  EXPECT_EQ(longText.cy, shortText.cy);

  CSize big = ::MeasureTextSize(Element(L"txt_big"), L"00:01");
  EXPECT_GT(big.cy, shortText.cy);
  EXPECT_GT(big.cx, shortText.cx);

  // Placement inside a box is no part of the size.
  for (const wchar_t* name : {L"txt_centre", L"txt_right"})
    EXPECT_EQ(::MeasureTextSize(Element(name), L"00:01"), shortText) << name;
}

}  // namespace
