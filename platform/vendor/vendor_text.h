#pragma once
// UTF-8 <-> wide text for the vendor stand-ins (GLib's converters; invalid
// input gives an empty text).
#include <string>

namespace vendor {
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
}  // namespace vendor
