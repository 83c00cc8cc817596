/*
 * Checks that the builder turns its maps of strings, string arrays, object arrays and child
 * objects into compact JSON, and that the reader turns such text back into a Json::Value. The
 * builder cases fill the public maps directly and compare the exact bytes. The reader case feeds
 * it builder output first, then malformed text, using one reader and one root throughout so that
 * leftovers from an earlier parse would show.
 */
#include "foundation/json_cpp.h"

#include <gtest/gtest.h>

namespace {

CqJsonCpp Strings(std::initializer_list<std::pair<const std::wstring, std::wstring>> items) {
  CqJsonCpp json;
  json.strings = items;
  return json;
}

TEST(JsonBuilder, WritesCompactUtf8Text) {
  CqJsonCpp emptyChild;
  CqJsonCpp withEmptyParts;
  withEmptyParts.stringArrays[L"none"] = {};
  withEmptyParts.objectArrays[L"nothing"] = {};
  withEmptyParts.objects[L"k"] = emptyChild;

  CqJsonCpp nested = Strings({{L"b", L"x"}, {L"a", L"y"}});
  // The explicit length 8 keeps the zero inside the wide string; the expected text has just "cut",
  // so a value ends at its first zero.
  nested.stringArrays[L"list"] = {L"one", L"二", std::wstring(L"cut\0here", 8)};
  nested.objectArrays[L"items"] = {Strings({{L"n", L"1"}}), Strings({{L"n", L"2"}})};
  nested.objects[L"child"] = Strings({{L"deep", L"\"quoted\"\\"}});

  struct Case { const char* name; CqJsonCpp json; std::string text; };
  const Case cases[] = {
      {"empty builder", CqJsonCpp(), "null"},
      {"members in key order", Strings({{L"b", L"x"}, {L"a", L"y"}}), R"({"a":"y","b":"x"})"},
      {"empty lists left out, empty child null", withEmptyParts, R"({"k":null})"},
      {"Chinese as raw UTF-8", Strings({{L"名", L"录音机"}}), "{\"\xE5\x90\x8D\":\"\xE5\xBD\x95\xE9\x9F\xB3\xE6\x9C\xBA\"}"},
      {"arrays in element order, child objects",
       nested,
       R"({"a":"y","b":"x","child":{"deep":"\"quoted\"\\"},"items":[{"n":"1"},{"n":"2"}],)"
       "\"list\":[\"one\",\"\xE4\xBA\x8C\",\"cut\"]}"},
  };
  for (auto c : cases) EXPECT_EQ(c.json.ToString(), c.text) << c.name;
}

// For a shared key the child object wins over the string. A string array is appended element by
// element, and jsoncpp throws LogicError when asked to append to a value that is already a string.
TEST(JsonBuilder, ChildObjectReplacesStringOfSameKeyAndAppendOntoStringThrows) {
  CqJsonCpp json = Strings({{L"k", L"text"}});
  json.objects[L"k"] = Strings({{L"x", L"1"}});
  EXPECT_EQ(json.ToString(), R"({"k":{"x":"1"}})");

  CqJsonCpp clash = Strings({{L"k", L"text"}});
  clash.stringArrays[L"k"] = {L"a"};
  EXPECT_THROW(clash.ToJsonValue(), Json::LogicError);
}

TEST(JsonBuilder, CopyIsDeepAndWideTextMatches) {
  CqJsonCpp source = Strings({{L"a", L"1"}});
  source.objects[L"c"] = Strings({{L"x", L"声音"}});
  CqJsonCpp copy = source;
  // Changing the source after the copy tells a deep copy from a shared child: a shared one would
  // print "changed" here.
  source.objects[L"c"].strings[L"x"] = L"changed";
  source.strings.clear();
  EXPECT_EQ(copy.ToWString(), LR"({"a":"1","c":{"x":"声音"}})");
}

TEST(JsonReader, ParsesBuilderOutputAndRejectsMalformedText) {
  CqJsonCpp json = Strings({{L"title", L"录音 \"1\""}});
  json.stringArrays[L"tags"] = {L"a", L"b"};
  CJsonCppReader reader;
  Json::Value root;
  ASSERT_TRUE(reader.Parse(json.ToString(), root));
  EXPECT_EQ(root["title"].asString(), "\xE5\xBD\x95\xE9\x9F\xB3 \"1\"");
  ASSERT_TRUE(root["tags"].isArray());
  EXPECT_EQ(root["tags"][1].asString(), "b");

  // The last two are nested deeper than jsoncpp reads (it throws for them).
  const std::string deepArray = std::string(1001, '[') + std::string(1001, ']');
  std::string deepObject;
  for (int i = 0; i < 1001; ++i) deepObject += "{\"a\":";
  deepObject += "1" + std::string(1001, '}');
  // The root still holds the parsed object on the first pass, so the null check proves that a
  // failed parse clears the old value.
  for (const std::string& bad : {std::string("{\"a\":"), std::string("{a:1}"), std::string("[1,2"), std::string(),
                                 std::string("\"\\u12\""), deepArray, deepObject}) {
    std::string error;
    EXPECT_FALSE(reader.Parse(bad, root, &error)) << bad.substr(0, 20);
    EXPECT_FALSE(error.empty()) << bad.substr(0, 20);
    EXPECT_TRUE(root.isNull()) << bad.substr(0, 20);
  }
  // Parsing must work again after Release, which therefore doesn't end the reader's use.
  reader.Release();
  EXPECT_TRUE(reader.Parse("[1]", root));
}

}  // namespace
