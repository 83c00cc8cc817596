// The platform's one UTF-8 converter: every character round-trips, and a bad
// byte costs one U+FFFD, never the rest of the text.
#include "platform/os/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, EveryEncodingLengthRoundTrips) {
  const std::wstring text = L"a\u00e9\u5f55\u97f3\U0001F3A4z";  // 1, 2, 3, 3, 4, 1 bytes
  const std::string utf8 = WideToUtf8Lenient(text);
  EXPECT_EQ(utf8, "a\xC3\xA9\xE5\xBD\x95\xE9\x9F\xB3\xF0\x9F\x8E\xA4z");
  EXPECT_EQ(Utf8ToWideLenient(utf8), text);
  // An embedded NUL is a character like any other.
  EXPECT_EQ(Utf8ToWideLenient(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(Utf8Text, InvalidBytesBecomeOneReplacementEach) {
  struct Case {
    const char* what;
    std::string utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"stray continuation byte", "a\x80z", L"a\uFFFDz"},
      {"lead byte past F4", "a\xF8z", L"a\uFFFDz"},
      {"sequence cut by an ASCII byte", "\xE5\xBDz", L"\uFFFD\uFFFDz"},
      {"sequence cut by the end", "a\xE5\xBD", L"a\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"overlong three-byte form", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWideLenient(c.utf8), c.wide) << c.what;
}

TEST(Utf8Text, WideValuesThatAreNoCharactersBecomeReplacements) {
  const std::string replacement = "\xEF\xBF\xBD";
  std::wstring text = L"a";
  text += static_cast<wchar_t>(0xD800);
  text += static_cast<wchar_t>(0x110000);
  text += L'z';
  EXPECT_EQ(WideToUtf8Lenient(text), "a" + replacement + replacement + "z");
}

}  // namespace
