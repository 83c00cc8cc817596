/*
 * Checks that option lines are split into a map of keys to values and built back into a line, that
 * a regex wrapper hands out its matches as rows of groups, and that the error and info texts of a
 * common base class can grow and shrink. Parsing keeps the quotes of a value while building adds
 * them, so the round trip needs UnquoteValue as its last step.
 */
#include "foundation/cmd_line_parse.h"
#include "foundation/reg_ex.h"

#include <gtest/gtest.h>

namespace {

using Options = std::map<std::wstring, std::wstring>;

TEST(CmdLineParse, ParsesOptionsFromLines) {
  struct Case { std::wstring line; Options expected; };
  // Keys are folded to lower case, so in "/a=1 /A=2" both name /a and the later value wins. Words
  // outside an option, such as prog.exe and tail, are skipped, and a blank before '=' is accepted.
  const Case cases[] = {
      {LR"(/A=1 /b="x y")", {{L"/a", L"1"}, {L"/b", L"\"x y\""}}},
      {L"/k=", {{L"/k", L""}}},
      {L"/a=1 /A=2", {{L"/a", L"2"}}},
      {LR"(/e="" /f=2)", {{L"/e", L"\"\""}, {L"/f", L"2"}}},
      // A value may hold '=' (a URL with a query).
      {LR"(/u=http://x/?a=b /q="http://y/?c=d&e=f")", {{L"/u", L"http://x/?a=b"}, {L"/q", L"\"http://y/?c=d&e=f\""}}},
      {LR"(prog.exe /PPID ="12" tail)", {{L"/ppid", L"\"12\""}}},
  };
  for (const auto& c : cases) {
    CCmdLineParse parse;
    EXPECT_TRUE(parse.Parse(c.line)) << c.line;
    EXPECT_EQ(parse.GetOptions(), c.expected) << c.line;
  }
}

TEST(CmdLineParse, LineWithoutOptionFailsNamingTheLine) {
  CCmdLineParse parse;
  // An option set beforehand must be gone after the failed parse, or a caller would go on with
  // values of an earlier line.
  parse.SetValue(L"/old", L"1");
  EXPECT_FALSE(parse.Parse(L"no options here"));
  EXPECT_EQ(std::wstring(parse.GetErrorText()), L"Err:无法解析命令行参数\r\nno options here");
  EXPECT_TRUE(parse.GetOptions().empty());
}

TEST(CmdLineParse, BuildsLineInKeyOrderWithoutDoubledQuotes) {
  CCmdLineParse parse;
  parse.SetValue(L"/b", L"\"q\"");
  parse.SetValue(L"/a", L"1");
  std::wstring line = L"stale";
  parse.BuildCommandLine(line);
  // The value "q" already has its quotes and gets no second pair, while the bare 1 gains one.
  EXPECT_EQ(line, LR"(/a="1" /b="q")");

  std::vector<std::wstring> argv;
  parse.BuildArgumentList(argv);
  // In the list form an element is one whole argument, so the values go in without quotes.
  EXPECT_EQ(argv, (std::vector<std::wstring>{L"/a=1", L"/b=q"}));

  CCmdLineParse none;
  none.BuildCommandLine(line);
  EXPECT_EQ(line, L"");
}

TEST(CmdLineParse, BuiltLineParsesBackToTheSameValues) {
  // The trailing backslashes matter most: they land just before the closing quote and must not be
  // read as escaping it.
  const Options values = {
      {L"/appfile", L"/opt/Quillmark Voice Recorder/bin/recorder"},
      {L"/verinfo", L"ver \"3.1\" beta"},
      {L"/dir", L"C:\\Program Files\\"},
      {L"/mixed", L"a\\\"b\\\\c \\"},
      {L"/ppid", L"1234"},
      {L"/urlbasemain", L"https://example.test/a?b=c&d=e"},
      {L"/unicode", L"录音 机"},
      {L"/empty", L""},
  };
  CCmdLineParse build;
  for (const auto& [key, value] : values) build.SetValue(key, value);
  std::wstring line;
  build.BuildCommandLine(line);

  CCmdLineParse parse;
  ASSERT_TRUE(parse.Parse(line)) << line;
  ASSERT_EQ(parse.GetOptions().size(), values.size()) << line;
  for (const auto& [key, value] : values)
    EXPECT_EQ(CCmdLineParse::UnquoteValue(parse.GetValue(key)), value) << key << L" in " << line;
  // The lookup ignores case, and the raw value still has the quotes that the build put around
  // 1234.
  EXPECT_EQ(parse.GetValue(L"/PPID"), L"\"1234\"");
}

TEST(RegEx, ReturnsEveryMatchWithAllGroups) {
  CRegEx<> regex;
  CRegEx<>::MatchList matches;
  ASSERT_TRUE(regex.fetchAll(matches, L"(\\d+)(x)?", L"a12x b3 声4x"));
  const CRegEx<>::MatchList expected = {{L"12x", L"12", L"x"}, {L"3", L"3", L""}, {L"4x", L"4", L"x"}};
  EXPECT_EQ(matches, expected);

  // Empty matches advance by one character and end.
  ASSERT_TRUE(regex.fetchAll(matches, L"x*", L"abc"));
  // One empty match before each of a, b and c and one at the end make 4.
  EXPECT_EQ(matches.size(), 4u);
  EXPECT_FALSE(regex.fetchAll(matches, L"z", L"abc"));
  EXPECT_TRUE(matches.empty());
}

TEST(RegEx, EmptyArgumentsAndBadPatterns) {
  CRegEx<> regex;
  // The filled list shows that empty arguments leave it untouched, whereas a search without a
  // match empties it.
  CRegEx<>::MatchList matches = {{L"kept"}};
  EXPECT_FALSE(regex.fetchAll(matches, L"", L"abc"));
  EXPECT_FALSE(regex.fetchAll(matches, L"a", L""));
  EXPECT_EQ(matches.size(), 1u);
  EXPECT_STREQ(regex.GetErrorText(), L"");

  EXPECT_FALSE(regex.fetchAll(matches, L"(unclosed", L"abc"));
  EXPECT_EQ(std::wstring(regex.GetErrorText()).rfind(L"fetch boost::bad_expression ", 0), 0u) << regex.GetErrorText();
  regex.ClearError();
  EXPECT_STREQ(regex.GetError(), L"");
}

TEST(UniteBase, LongTextsGrowTheBuffer) {
  struct Probe : CUniteBase {
    void Set(const std::wstring& text) { SetText(m_error, text); }
    void SetInfo(int n) { SetTextF(m_info, L"n=%d", n); }
  } probe;
  const std::wstring longText(1000, L'é');
  probe.Set(longText);
  EXPECT_EQ(std::wstring(probe.GetErrorText()), longText);
  // Nothing of the 1000 characters may remain behind the shorter text.
  probe.Set(L"short");
  EXPECT_STREQ(probe.GetError(), L"short");
  probe.SetInfo(7);
  EXPECT_STREQ(probe.GetInfo(), L"n=7");
  probe.ClearInfo();
  EXPECT_STREQ(probe.GetInfoText(), L"");
}

}  // namespace
