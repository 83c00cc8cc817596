#include "foundation/url_util.h"

#include <gtest/gtest.h>

TEST(UrlUtil, IsUtf8Text) {
  struct Case { std::string text; bool utf8; } cases[] = {
      {"abc", false},          // pure ASCII counts as not UTF-8
      {"", false},
      {"\xC3\xA9", true},
      {"a\xE4\xB8\xAD", true},
      {"\xC3", false},         // ends inside a sequence
      {"\xE9", false},         // a Latin-1 letter
      {"\xA9", false},         // stray continuation
      {"\xC3\x41", false},
      {"\xF8\x80\x80\x80\x80", true},  // legacy 5-byte form is accepted
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.text;
}

TEST(UrlUtil, EncodeDecodeAndNormalize) {
  const std::string url = "https://example.com/path/file.mp3?a=1&b=x%41y";
  struct Case { std::string in; int mode; std::string out; } encode[] = {
      {"a b+d", 0, "a%20b%2Bd"},
      {url, 1, url},
      {url, 0, "https%3A%2F%2Fexample.com%2Fpath%2Ffile.mp3%3Fa%3D1%26b%3Dx%2541y"},
      {"*-._~!\xC3\xA9", 0, "*-._%7E%21%C3%A9"},
      {"100%", 1, "100%25"},  // a percent sign without two digits
      {"%4", 1, "%254"},
  };
  for (const auto& c : encode) EXPECT_EQ(UrlEncode(c.in, c.mode), c.out) << c.in;

  struct DecodeCase { std::string in, out; } decode[] = {
      {"%41%2F%2B%7E+", "%41%2F%2B~ "},  // %2B stays: a literal plus is not a blank
      {"%e4%b8%ad%25", "\xE4\xB8\xAD%"},
      {"%zz%4", "%zz%4"},
  };
  for (const auto& c : decode) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;

  struct NormalizeCase { std::string in, out; } normalize[] = {
      {"http://h/caf\xE9?q=a b", "http://h/caf%C3%A9?q=a%20b"},  // ANSI text gets UTF-8
      {"http://h/%E4%B8%AD?x=1%2B1", "http://h/%E4%B8%AD?x=1%2B1"},
      {"http://h/a+b", "http://h/a%20b"},
      {url, url},
  };
  for (const auto& c : normalize) EXPECT_EQ(NormalizeUrl(c.in), c.out) << c.in;
}

TEST(UrlUtil, JoinQueryString) {
  EXPECT_EQ(JoinQueryString({}), "");
  EXPECT_EQ(JoinQueryString({{"uid", "7"}, {"exception", "a b&c"}, {"mcode", ""}}), "exception=a b&c&mcode=&uid=7");
}
