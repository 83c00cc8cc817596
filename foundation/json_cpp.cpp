#include "foundation/json_cpp.h"

#include <sstream>

#include "foundation/text_codec.h"

namespace {

// Wide text up to its first zero character, in UTF-8 ("" when it cannot be
// converted).
std::string ToUtf8(const std::wstring& text) { return UnicodeToUtf8Str(text); }

}  // namespace

Json::Value CqJsonCpp::ToJsonValue() const {
  Json::Value value;  // null until the first key
  for (const auto& [key, text] : strings) value[ToUtf8(key)] = ToUtf8(text);
  for (const auto& [key, list] : stringArrays) {
    for (const auto& text : list) value[ToUtf8(key)].append(ToUtf8(text));
  }
  for (const auto& [key, child] : objects) value[ToUtf8(key)] = child.ToJsonValue();
  for (const auto& [key, list] : objectArrays) {
    for (const auto& child : list) value[ToUtf8(key)].append(child.ToJsonValue());
  }
  return value;
}

std::string CqJsonCpp::ToString() {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  std::ostringstream out;
  std::unique_ptr<Json::StreamWriter>(writer.newStreamWriter())->write(ToJsonValue(), &out);
  return out.str();
}

std::wstring CqJsonCpp::ToWString() { return Utf8ToUnicodeStr(ToString()); }

bool CJsonCppReader::Release() {
  reader.reset();
  return true;
}

bool CJsonCppReader::Parse(const std::string& text, Json::Value& root, std::string* error) {
  if (!reader) reader.reset(builder.newCharReader());
  std::string message;
  root = Json::Value();
  bool ok = false;
  // jsoncpp throws for input nested deeper than it reads: bad input too.
  try {
    ok = reader->parse(text.data(), text.data() + text.size(), &root, &message);
  } catch (const std::exception& e) {
    message = e.what();
  }
  if (!ok) root = Json::Value();
  if (error) *error = message;
  return ok;
}
