/*
 * Checks wide formatting, conversion of Windows format strings, time text, random strings and
 * trimming. FormatWString follows the platform's rules, where %s takes narrow text, so
 * Windows-style formats pass through WidePrintfFormat first.
 */
#include "foundation/text_format.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

TEST(TextFormat, FormatsWideAndLongTexts) {
  EXPECT_EQ(FormatWString(L"Error:%d,%ls", -53, L"\u4e2d\U0001F600"), L"Error:-53,\u4e2d\U0001F600");
  EXPECT_EQ(FormatWString(L"%s=%.2f", "rate", 1.5), L"rate=1.50");
  // Long enough to need far more room than a typical fixed buffer.
  std::wstring longArg(5000, L'x');
  EXPECT_EQ(FormatWString(L"[%ls]", longArg.c_str()), L"[" + longArg + L"]");
  EXPECT_EQ(FormatWString(L""), L"");
}

TEST(TextFormat, WindowsWideFormatsTakeWideStrings) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"录制声道：%s     采样率：%dHz ", L"录制声道：%ls     采样率：%dHz "},
      {L"%-8s|%ls|100%%s|%.2f", L"%-8ls|%ls|100%%s|%.2f"},
      {L"停止\n%s", L"停止\n%ls"},
      {L"%", L"%"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(WidePrintfFormat(in), want);
  EXPECT_EQ(FormatWString(WidePrintfFormat(L"%s: %d").c_str(), L"双声道", 2), L"双声道: 2");
}

TEST(TextFormat, LocalTimeTextHasAllParts) {
  // The seven integer slots run from year to milliseconds, padded with zeros to fixed widths.
  std::wstring text = GetLocalTimeText(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d");
  EXPECT_TRUE(std::regex_match(text, std::wregex(L"20[0-9]{6} [0-2][0-9]-[0-5][0-9]-[0-6][0-9]\\.[0-9]{3}")))
      << std::string(text.begin(), text.end());
}

TEST(TextFormat, RandomStringIs32Alphanumerics) {
  std::wstring a = MakeRandomString(), b = MakeRandomString();
  EXPECT_TRUE(std::regex_match(a, std::wregex(L"[A-Za-z0-9]{32}")));
  EXPECT_NE(a, b);
}

TEST(TextFormat, Trimming) {
  // The set is a list of single characters, not a prefix: "yx" strips "xy" from both ends.
  struct Case { std::wstring text, set, trimmed; } cases[] = {
      {L"--a-b--", L"-", L"a-b"},
      {L"xyaxy", L"yx", L"a"},
      {L"----", L"-", L""},
      {L"", L"-", L""},
      {L"abc", L"", L"abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimChars(c.text, c.set), c.trimmed);

  // For "x\r\n" the CR pass finds LF last and removes nothing, then the LF pass leaves "x\r". For
  // "x\n\r" both passes succeed.
  struct WsCase { std::wstring text, trimmed; } ws[] = {
      {L" \t x", L" x"},    // the blank behind the tab stays
      {L"x\n\r", L"x"},
      {L"x\r\n", L"x\r"},  // one pass per character, in the order blank, tab, CR, LF
      {L" \t\r\n", L""},
  };
  for (const auto& c : ws) EXPECT_EQ(TrimWhitespace(c.text), c.trimmed);
}
