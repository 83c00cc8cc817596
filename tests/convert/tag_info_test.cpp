// The tag record: merging FFmpeg dictionaries, the year key, and the way
// back to a dictionary.
#include <gtest/gtest.h>

#include "convert/tag_info.h"
#include "platform/ffmpeg/ff_ptr.h"

namespace {

// av_dict_set copies key and value, so the entries may be temporary literals. With flags 0 it
// matches keys without regard to case and replaces, so two entries that differ in case alone would
// end as one. An empty list leaves the pointer null.
ff::DictPtr Dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
  AVDictionary* d = nullptr;
  for (const auto& [k, v] : entries) av_dict_set(&d, k, v, 0);
  return ff::DictPtr(d);
}

TEST(MCTagInfo, MergeDecodesValuesAndUpperCasesKeys) {
  const struct {
    const char* name;
    const char* value;
    std::wstring expected;
  } cases[] = {
      {"ascii", "Plain text", L"Plain text"},
      {"utf8 Chinese", "\xE5\xBD\x95\xE9\x9F\xB3", L"录音"},
      // GBK bytes of 测试 are not UTF-8: read in the legacy code page,
      // byte by byte, so nothing is lost.
      {"gbk", "\xB2\xE2\xCA\xD4", L"\u00B2\u00E2\u00CA\u00D4"},
      {"stray continuation", "a\x80z", L"a\u20ACz"},
      {"cut short", "ab\xE5\xBD", L"ab\u00E5\u00BD"},
  };
  // A fresh record for each case, so no title is left over from the one before.
  for (const auto& c : cases) {
    MCTagInfo info;
    ff::DictPtr d = Dict({{"title", c.value}});
    info.MergeDictionary(d.get(), true);
    // The count comes first because operator[] would itself insert an empty TITLE.
    ASSERT_EQ(info.tags.count(L"TITLE"), 1u) << c.name;
    EXPECT_EQ(info.tags[L"TITLE"], c.expected) << c.name;
  }
}

TEST(MCTagInfo, MergeOverwritesOnlyWhenAsked) {
  MCTagInfo info;
  ff::DictPtr container = Dict({{"title", "Container"}, {"Artist", "Ann"}});
  ff::DictPtr stream = Dict({{"TITLE", "Stream"}, {"album", "Live"}});
  info.MergeDictionary(container.get(), true);
  // With false a key already present keeps its value: "TITLE" meets the upper-cased "title" and
  // loses, while ALBUM is new and goes in.
  info.MergeDictionary(stream.get(), false);
  EXPECT_EQ(info.tags[L"TITLE"], L"Container");
  EXPECT_EQ(info.tags[L"ALBUM"], L"Live");
  // With true the keys of the given dictionary win; ARTIST is not among them and stays.
  info.MergeDictionary(stream.get(), true);
  EXPECT_EQ(info.tags[L"TITLE"], L"Stream");
  EXPECT_EQ(info.tags[L"ARTIST"], L"Ann");
  // A null dictionary is a valid, empty input: TITLE, ARTIST and ALBUM remain.
  info.MergeDictionary(nullptr, true);
  EXPECT_EQ(info.tags.size(), 3u);
}

TEST(MCTagInfo, UtfTagRuleAcceptsLongLeadsAndRejectsBrokenSequences) {
  EXPECT_TRUE(IsUtf8TagText("abc"));
  EXPECT_TRUE(IsUtf8TagText("\xE5\xBD\x95"));
  EXPECT_TRUE(IsUtf8TagText("\xF8\x88\x80\x80\x80"));      // 5-byte form
  EXPECT_TRUE(IsUtf8TagText("\xFC\x84\x80\x80\x80\x80"));  // 6-byte form
  EXPECT_FALSE(IsUtf8TagText("\x80"));
  EXPECT_FALSE(IsUtf8TagText("\xE5\xBD"));
  // The lead E5 asks for two continuation bytes, and 41 is not one.
  EXPECT_FALSE(IsUtf8TagText("\xE5\x41\x95"));
  // Passes the rule but not a strict decoder: still read without loss.
  MCTagInfo info;
  ff::DictPtr d = Dict({{"comment", "\xF8\x88\x80\x80\x80"}});
  info.MergeDictionary(d.get(), true);
  // Five characters from five bytes: the value was read byte by byte.
  EXPECT_EQ(info.tags[L"COMMENT"].size(), 5u);
}

TEST(MCTagInfo, YearKeyFollowsTheContainer) {
  const struct {
    const char* formats;
    const wchar_t* key;
  } cases[] = {
      {"asf", L"WM/YEAR"},       {"wma", L"WM/YEAR"}, {"mp3", L"DATE"},
      {"aiff", L"DATE"},         {"flac", L"DATE"},   {"mov,mp4,m4a,3gp,3g2,mj2", L"DATE"},
      {nullptr, L"DATE"},
  };
  for (const auto& c : cases) {
    MCTagInfo info;
    info.SetFormatNames(c.formats);
    EXPECT_EQ(info.YearKey(), c.key) << (c.formats ? c.formats : "null");
    // The argument is the fallback GetYear returns while no year is stored.
    EXPECT_EQ(info.GetYear(L"无"), L"无");
    info.SetYear(L"2020");
    EXPECT_EQ(info.tags[c.key], L"2020");
    EXPECT_EQ(info.GetYear(L"无"), L"2020");
  }
  MCTagInfo mp4;
  mp4.SetFormatNames("mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(mp4.formats.size(), 6u);
  // Each name of the comma list is stored as both key and value.
  EXPECT_EQ(mp4.formats[L"m4a"], L"m4a");
}

TEST(MCTagInfo, Mp3RecordWithAnOldTyerKeyReadsItAndReplacesIt) {
  MCTagInfo info;
  info.SetFormatNames("mp3");
  info.tags[L"TYER"] = L"2001";
  EXPECT_EQ(info.GetYear(L"无"), L"2001");
  // Setting the year must also drop TYER, or the record would carry two years, 2001 and 2002.
  info.SetYear(L"2002");
  EXPECT_EQ(info.tags.count(L"TYER"), 0u);
  EXPECT_EQ(info.GetYear(L"无"), L"2002");
}

TEST(MCTagInfo, ToDictionaryAndCopies) {
  MCTagInfo empty;
  EXPECT_EQ(empty.ToDictionary(true), nullptr);

  MCTagInfo info;
  info.tags = {{L"TITLE", L"录音"}, {L"ARTIST", L"Ann"}};
  info.formats = {{L"mp3", L"mp3"}};
  // The same UTF-8 bytes are expected for both values of the flag.
  for (bool utf8 : {true, false}) {
    ff::DictPtr d = info.ToDictionary(utf8);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(av_dict_count(d.get()), 2);
    EXPECT_STREQ(av_dict_get(d.get(), "TITLE", nullptr, AV_DICT_MATCH_CASE)->value, "录音");
  }
  MCTagInfo copy;
  copy = info;
  // Self-assignment must not empty the maps.
  copy = copy;
  EXPECT_EQ(copy.tags, info.tags);
  EXPECT_EQ(copy.formats, info.formats);

  EXPECT_FALSE(UsesUtf8Tags(L"/r/take.wav"));
  EXPECT_FALSE(UsesUtf8Tags(L"/r/take.aac"));
  // The extension is compared with its case: ".wav" is an exception, ".WAV" is not.
  EXPECT_TRUE(UsesUtf8Tags(L"/r/take.WAV"));
  EXPECT_TRUE(UsesUtf8Tags(L"/r/take.mp3"));
}

}  // namespace
