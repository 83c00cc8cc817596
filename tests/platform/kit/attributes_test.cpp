/*
 * Feeds attribute strings, layout XML and texts to the UI kit and checks what windows, parsers and
 * the translator make of them. The named colour, the style class, the button defaults and the
 * dialog layout are not defined in these tests, so the KitTest fixture has to supply them.
 * Translation cases install a language pack first, because layout texts are translated when a
 * window is created.
 */
#include "kit_fixture.h"

using namespace SOUI;

namespace {

struct AttrCase {
  const wchar_t* name;
  const wchar_t* value;
  HRESULT expected;
};

TEST_F(KitTest, AttributeParsingTable) {
  // Accepted values return S_OK or S_FALSE depending on the attribute; both are successes, since
  // only negative codes mean failure. A known name with a bad value gives E_INVALIDARG, an unknown
  // name E_FAIL.
  const AttrCase cases[] = {
      {L"colorBkgnd", L"#AFAFAF", S_OK},
      {L"COLORBKGND", L"#33333388", S_OK},
      {L"colorBkgnd", L"rgba(1,2,3,4)", S_OK},
      {L"colorBkgnd", L"@color/brand", S_OK},
      {L"colorBkgnd", L"#12345", E_INVALIDARG},
      {L"colorBkgnd", L"#GGGGGG", E_INVALIDARG},
      {L"colorBkgnd", L"rgb(1,2,300)", E_INVALIDARG},
      {L"colorBkgnd", L"@color/unknown", E_INVALIDARG},
      {L"pos", L"0,0,-0,-0", S_FALSE},
      {L"pos", L"%50,|-4,@20dp,@10", S_FALSE},
      {L"pos", L"1,2,3", E_INVALIDARG},
      {L"pos", L"a,b", E_INVALIDARG},
      {L"pos", L"@5,0", E_INVALIDARG},
      {L"pos", L"--1,0", E_INVALIDARG},
      {L"size", L"800,-1", S_FALSE},
      {L"size", L"800", E_INVALIDARG},
      {L"size", L"-3,4", E_INVALIDARG},
      {L"margin", L"1,2,3,4", S_FALSE},
      {L"margin", L"1,2,3", E_INVALIDARG},
      {L"id", L"0x1F", S_FALSE},
      {L"id", L"12abc", E_INVALIDARG},
      {L"font", L"face:Sans,size:14,bold:1", S_OK},
      {L"font", L"size:x", E_INVALIDARG},
      {L"align", L"middle", E_INVALIDARG},
      {L"noSuchAttribute", L"1", E_FAIL},
  };
  // One window takes all the rows in turn, so a refused value is tested against state left by
  // accepted ones, and the order of the rows matters.
  SWindow w;
  for (const auto& c : cases) {
    COLORREF before = w.GetBkgndColor();
    SPosition posBefore = w.GetPosition();
    HRESULT hr = w.SetAttribute(c.name, c.value);
    EXPECT_EQ(hr, c.expected) << SStringW(c.name).ToUtf8() << "=" << SStringW(c.value).ToUtf8();
    if (hr < 0) {  // a refused value changes nothing
      EXPECT_EQ(w.GetBkgndColor(), before);
      EXPECT_EQ(w.GetPosition().count, posBefore.count);
    }
    SStringW value(c.value);
    if (value == L"#AFAFAF") {
      EXPECT_EQ(w.GetBkgndColor(), RGBA(0xAF, 0xAF, 0xAF, 0xFF));
    } else if (value == L"#33333388") {
      // The text is in the order red, green, blue, alpha, while COLORREF keeps alpha in the high
      // byte, so the trailing 88 moves to the front.
      EXPECT_EQ(w.GetBkgndColor(), 0x88333333u);
    } else if (value == L"@color/brand") {
      EXPECT_EQ(w.GetBkgndColor(), RGBA(0x1E, 0x6F, 0xD9, 0xFF));
    }
  }
  // The id set by the "0x1F" row must survive the refused "12abc" after it.
  EXPECT_EQ(w.GetID(), 0x1F);
}

TEST_F(KitTest, BooleansAreOffOnlyForZeroAndFalse) {
  struct Case {
    const wchar_t* value;
    bool on;
  };
  // Case and surrounding spaces do not matter for the off values. Anything else turns the
  // attribute on, even an empty string.
  const Case cases[] = {{L"0", false}, {L"false", false}, {L"FALSE", false}, {L"1", true},
                        {L"true", true}, {L"yes", true},  {L"", true},       {L" 0 ", false}};
  for (const auto& c : cases) {
    SWindow w;
    w.SetAttribute(L"visible", c.value);
    EXPECT_EQ(w.IsVisible() != FALSE, c.on) << SStringW(c.value).ToUtf8();
  }
}

TEST_F(KitTest, ColoursAndIntegersParse) {
  COLORREF colour = 0;
  EXPECT_TRUE(attr::ParseColor(L"#FF000080", &colour));
  EXPECT_EQ(colour, 0x800000FFu);  // red in the low byte, alpha high
  int v = 0;
  EXPECT_TRUE(attr::ParseInt(L"-12", &v));
  EXPECT_EQ(v, -12);
  EXPECT_TRUE(attr::ParseInt(L"0xFF", &v));
  EXPECT_EQ(v, 255);
  // The strict reading needs at least one digit after "0x" and refuses trailing text.
  EXPECT_FALSE(attr::ParseInt(L"0x", &v));
  EXPECT_FALSE(attr::ParseInt(L"", &v));
  EXPECT_FALSE(attr::ParseInt(L"12abc", &v));
  // The lenient reading takes the leading number and never refuses.
  struct Lenient {
    const wchar_t* value;
    int number;
  };
  // A hexadecimal prefix is understood here as well, so "0x1F" gives 31, while text without a
  // leading number gives 0.
  for (Lenient c : {Lenient{L" 12abc", 12}, Lenient{L"-7", -7}, Lenient{L"+5", 5}, Lenient{L"0x1F", 31},
                    Lenient{L"abc", 0}, Lenient{L"0x", 0}, Lenient{L"", 0}})
    EXPECT_EQ(attr::LeadingInt(c.value), c.number) << SStringW(c.value).ToUtf8();
  SLayoutSize s;
  EXPECT_TRUE(attr::ParseLayoutSize(L"30dp", &s));
  // The argument is a scale in percent: 30dp at 150 is 30 * 150 / 100 = 45 pixels.
  EXPECT_EQ(s.toPixelSize(150), 45);
  // -2 is not a length but the special value for filling the parent.
  EXPECT_TRUE(attr::ParseLayoutSize(L"-2", &s));
  EXPECT_TRUE(s.isMatchParent());
}

TEST_F(KitTest, StyleClassAndDefaultAttributesApplyBeforeOwnAttributes) {
  SWindow root;
  ASSERT_TRUE(root.CreateChildrenFromXml(
      L"<text name='t' class='cls_title' colorText='#010203'/><button name='b'/>"));
  SWindow* t = root.FindChildByName(L"t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTextColor(0), RGBA(1, 2, 3, 255));  // own attribute wins over the class
  EXPECT_EQ(t->GetFont().size, 20);                   // from the class
  EXPECT_EQ(t->GetTextAlign() & DT_CENTER, static_cast<UINT>(DT_CENTER));
  EXPECT_EQ(root.FindChildByName(L"b")->GetTextColor(1), RGBA(0xFF, 0, 0, 0xFF));  // objattr default
  // A class set at run time applies too.
  EXPECT_GE(root.FindChildByName(L"b")->SetAttribute(L"class", L"cls_title"), 0);
  // The button had no class in the XML, so the size of 20 comes from the class just set.
  EXPECT_EQ(root.FindChildByName(L"b")->GetFont().size, 20);
}

TEST_F(KitTest, TranslatorUsesInstalledPackOfCurrentLanguage) {
  // Stops the test if the pack cannot be installed, since the checks after it would fail for that
  // reason alone.
  ASSERT_NO_FATAL_FAILURE(InstallTranslation(L"en", L"lang", /*select=*/true));
  EXPECT_EQ(SApplication::tr(L"确定", L"text"), L"OK");
  // A text the pack does not know comes back unchanged.
  EXPECT_EQ(SApplication::tr(L"未翻译", L"text"), L"未翻译");
  EXPECT_EQ(SApplication::tr(L"等待", L"text"), L"Wait\nplease");  // from the unnamed context
  // Layout texts are translated when the window is made.
  SHostWnd host(L"LAYOUT:dlg_modal");
  ASSERT_TRUE(host.Create(nullptr));
  EXPECT_EQ(host.FindChildByName(L"btn_no")->GetWindowText(), L"Cancel");
  // The program may put its own translator in front.
  app_->SetTranslator([](const SStringW& text, const SStringW&) { return SStringW(L"[") + text + L"]"; });
  // The pack still has "OK" for this text, so the bracketed answer shows that the program's
  // translator is asked first.
  EXPECT_EQ(SApplication::tr(L"确定", L"text"), L"[确定]");
}

}  // namespace
