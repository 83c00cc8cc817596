#pragma once
// A small tree of named wide-text values written as compact UTF-8 JSON
// through jsoncpp, and a holder of a jsoncpp reader for parsing replies.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

class CqJsonCpp {
 public:
  CqJsonCpp() = default;
  CqJsonCpp(const CqJsonCpp&) = default;
  CqJsonCpp& operator=(const CqJsonCpp&) = default;
  virtual ~CqJsonCpp() = default;

  // The JSON text in UTF-8: no blanks or line breaks, members in jsoncpp's
  // key order, non-ASCII characters as raw UTF-8. An empty builder is "null".
  virtual std::string ToString();
  // ToString decoded into wide text.
  std::wstring ToWString();
  // Strings, then string arrays, then child objects, then object arrays go
  // into one value. A later assignment to a key replaces an earlier one;
  // appending to a key that holds a non-array value throws Json::LogicError,
  // so the maps must not share keys that way.
  Json::Value ToJsonValue() const;

  std::map<std::wstring, CqJsonCpp> objects;
  std::map<std::wstring, std::wstring> strings;
  std::map<std::wstring, std::vector<std::wstring>> stringArrays;
  std::map<std::wstring, std::vector<CqJsonCpp>> objectArrays;
};

// A jsoncpp reader with default settings. Parse is a convenience over the
// reader for code that reads JSON replies.
class CJsonCppReader {
 public:
  CJsonCppReader() = default;
  virtual ~CJsonCppReader() = default;
  CJsonCppReader(const CJsonCppReader&) = delete;
  CJsonCppReader& operator=(const CJsonCppReader&) = delete;

  virtual bool Init() { return true; }
  // Frees the reader; the next Parse makes a new one.
  virtual bool Release();
  virtual void Reset() {}

  // Parses UTF-8 JSON text. False with jsoncpp's message in `error` for
  // malformed text or text nested deeper than jsoncpp reads; `root` is then
  // null. Never throws.
  bool Parse(const std::string& text, Json::Value& root, std::string* error = nullptr);

  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader;
};
