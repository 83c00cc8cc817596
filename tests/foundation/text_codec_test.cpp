/*
 * Checks conversions between wide text, UTF-8 and legacy bytes, with literals spelled as escapes
 * so the expected bytes are exact. The strict UTF-8 functions refuse malformed input, while the
 * Ansi ones fall back to Windows-1252.
 */
#include "foundation/text_codec.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(TextCodec, Utf8RoundTripsAllPlanes) {
  // The characters take 1, 2, 3, 4 and 1 bytes, so 11 bytes of UTF-8 are expected.
  const std::wstring wide = L"a\u00e9\u4e2d\U0001F600z";
  const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";
  EXPECT_EQ(UnicodeToUtf8Str(wide), utf8);
  EXPECT_EQ(Utf8ToUnicodeStr(utf8), wide);
  std::wstring back;
  ASSERT_TRUE(Utf8ToUnicode(UnicodeToUtf8Str(wide), back));
  EXPECT_EQ(back, wide);
  EXPECT_EQ(back.size(), 5u);  // the emoji is one wide character
}

TEST(TextCodec, InvalidUtf8FailsAndLeavesOutput) {
  const char* invalid[] = {
      "\xC3",              // cut-off sequence
      "a\x80",             // stray continuation
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xE9t\xE9",         // Latin-1 bytes
  };
  for (const char* text : invalid) {
    std::wstring out = L"kept";
    // This form reports failure and leaves out alone; the Str form has no flag and returns empty
    // text.
    EXPECT_FALSE(Utf8ToUnicode(text, out)) << text;
    EXPECT_EQ(out, L"kept");
    EXPECT_EQ(Utf8ToUnicodeStr(text), L"");
  }
  std::string narrow = "kept";
  // A literal may not name a surrogate, so the value is cast.
  EXPECT_FALSE(UnicodeToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800)), narrow));
  EXPECT_FALSE(UnicodeToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000)), narrow));
  EXPECT_EQ(narrow, "kept");
}

TEST(TextCodec, ConversionsStopAtFirstZero) {
  // The explicit length 5 puts the zero inside the string; otherwise construction would already
  // stop there.
  EXPECT_EQ(Utf8BytesToUnicodeStr(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(UnicodeToUtf8Str(std::wstring(L"ab\0cd", 5)), "ab");
  std::wstring out = L"x";
  EXPECT_TRUE(Utf8ToUnicode("", out));
  EXPECT_EQ(out, L"");
}

TEST(TextCodec, AnsiIsUtf8WithLegacyBytesKept) {
  EXPECT_EQ(AnsiToUnicodeStr("\xC3\xA9t\xC3\xA9"), L"\u00e9t\u00e9");
  // Bytes that are not UTF-8 read as Windows-1252.
  EXPECT_EQ(AnsiToUnicodeStr("\xE9t\xE9 \x80"), L"\u00e9t\u00e9 \u20ac");
  EXPECT_EQ(AnsiToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(AnsiToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(UnicodeToOemStr(L"\u4e2d"), "\xE4\xB8\xAD");
  EXPECT_EQ(ExceptionTextW(std::runtime_error("bad \xE4\xB8\xAD")), L"bad \u4e2d");
}
