/*
 * Converts whole texts between UTF-8 and wide characters by way of GLib's UCS-4 functions, copying
 * each result into a string before freeing GLib's buffer.
 */
#include "platform/vendor/vendor_text.h"

#include <glib.h>

namespace vendor {

std::wstring Utf8ToWide(const std::string& text) {
  // The casts below treat wchar_t and gunichar as one layout; where wchar_t has 2 bytes, the build
  // stops here.
  static_assert(sizeof(wchar_t) == sizeof(gunichar));
  glong count = 0;
  gunichar* chars = g_utf8_to_ucs4(text.data(), static_cast<glong>(text.size()), nullptr, &count, nullptr);
  if (!chars) return {};
  std::wstring out(reinterpret_cast<const wchar_t*>(chars), static_cast<size_t>(count));
  g_free(chars);
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  glong count = 0;
  gchar* bytes = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()), static_cast<glong>(text.size()),
                                nullptr, &count, nullptr);
  if (!bytes) return {};
  std::string out(bytes, static_cast<size_t>(count));
  g_free(bytes);
  return out;
}

}  // namespace vendor
