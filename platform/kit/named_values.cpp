/*
 * Holds two process-wide maps, colours and strings, whose names are compared without regard to
 * case. Both Init functions feed them through ForEachNamedValue, which takes attributes first and
 * child elements second. Entries are added to what is there, and a later one of the same name
 * replaces the earlier.
 */
#include "platform/kit/named_values.h"

#include <map>

#include "platform/kit/attr_parsers.h"
#include "platform/kit/xml_util.h"

namespace SOUI {
namespace {

struct NoCase {
  bool operator()(const SStringW& a, const SStringW& b) const { return a.CompareNoCase(b) < 0; }
};
std::map<SStringW, COLORREF, NoCase>& Colors() {
  static std::map<SStringW, COLORREF, NoCase> m;
  return m;
}
std::map<SStringW, SStringW, NoCase>& Strings() {
  static std::map<SStringW, SStringW, NoCase> m;
  return m;
}

template <typename F>
int ForEachNamedValue(pugi::xml_node node, F f) {
  int n = 0;
  for (auto a : node.attributes()) {
    f(Utf8ToW(a.name()), Utf8ToW(a.value()));
    ++n;
  }
  for (auto c : node.children()) {
    if (c.type() != pugi::node_element) continue;
    pugi::xml_attribute v = c.attribute("value");
    // A value attribute wins over the element's text, even when it is empty.
    f(Utf8ToW(c.name()), v ? Utf8ToW(v.value()) : Utf8ToW(c.text().get()));
    ++n;
  }
  return n;
}

}  // namespace

int SNamedColor::Init(pugi::xml_node colors) {
  return ForEachNamedValue(colors, [](const SStringW& name, const SStringW& value) {
    COLORREF c;
    // A colour that does not parse is skipped but still counted in Init's result.
    if (attr::ParseColor(value, &c)) Colors()[name] = c;
  });
}
void SNamedColor::Set(const wchar_t* name, COLORREF color) { Colors()[name] = color; }
bool SNamedColor::Get(const wchar_t* name, COLORREF* out) {
  auto it = Colors().find(name);
  if (it == Colors().end()) return false;
  *out = it->second;
  return true;
}
void SNamedColor::Clear() { Colors().clear(); }

int SNamedString::Init(pugi::xml_node strings) {
  return ForEachNamedValue(strings, [](const SStringW& name, const SStringW& value) { Strings()[name] = value; });
}
void SNamedString::Set(const wchar_t* name, const wchar_t* text) { Strings()[name] = text; }
bool SNamedString::Get(const wchar_t* name, SStringW* out) {
  auto it = Strings().find(name);
  if (it == Strings().end()) return false;
  *out = it->second;
  return true;
}
SStringW SNamedString::Resolve(const SStringW& value) {
  // The prefix has 8 characters, so "@string/ok" looks up "ok". An unknown name leaves the
  // reference as it is, and the text found is not resolved again.
  if (value.Left(8).EqualsNoCase(L"@string/")) {
    SStringW text;
    if (Get(value.Mid(8), &text)) return text;
  }
  return value;
}
void SNamedString::Clear() { Strings().clear(); }

}  // namespace SOUI
