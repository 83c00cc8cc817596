/*
 * Finds the settings file under the user's data folder and turns it into a COnlineSettings.
 * LoadOnlineSettings reads the whole file, brings its bytes to UTF-8, lets GLib parse them and
 * fills the fields through ReadText, which trims, or ReadFlag, which reads a number. Nothing is
 * cached here, so each load reads the file afresh, and an early return hands back the struct's
 * defaults.
 */
#include "platform/vendor/online_settings.h"

#include <cstdlib>

#include <glib.h>

#include "platform/os/debug_output.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/utf8_text.h"

std::string GetOnlineDataFolder() {
  std::string base;
  // A variable that is set but empty counts as unset, so the search goes on to HOME; a HOME of
  // /home/a gives /home/a/.local/share as the base.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  return base + "/RIRirurOdadudez";
}

std::string GetOnlineSettingsPath() {
  const std::string folder = GetOnlineDataFolder();
  return folder.empty() ? std::string() : folder + "/config-online.ini";
}

namespace {

// UTF-16LE with its mark becomes UTF-8; a UTF-8 mark is dropped.
std::string ToUtf8Text(const std::string& bytes) {
  // Without the casts a signed char would hold FF as -1 and the comparison would fail.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    gsize written = 0;
    gchar* utf8 = g_convert(bytes.data() + 2, static_cast<gssize>(bytes.size() - 2), "UTF-8", "UTF-16LE",
                            nullptr, &written, nullptr);
    // A failed conversion, such as one of an odd number of bytes, gives an empty text, and the
    // settings keep their defaults.
    if (!utf8) return {};
    std::string out(utf8, written);
    g_free(utf8);
    return out;
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
  return bytes;
}

// A missing group, a missing key and a blank value all give an empty text, so callers cannot tell
// them apart.
std::wstring ReadText(GKeyFile* file, const char* group, const char* key) {
  gchar* value = g_key_file_get_string(file, group, key, nullptr);
  if (!value) return {};
  std::wstring out = Utf8ToWideLenient(value);
  g_free(value);
  // Values are single-line; surrounding blanks are never meant.
  const auto first = out.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  // The last search must succeed, as a non-blank was just found. For two blanks, "ab" and a blank,
  // first is 2 and last is 3, so the length is 3 - 2 + 1 = 2.
  return out.substr(first, out.find_last_not_of(L" \t") - first + 1);
}

bool ReadFlag(GKeyFile* file, const char* group, const char* key, bool def) {
  const std::wstring text = ReadText(file, group, key);
  if (text.empty()) return def;
  // Only a leading number above 0 is on: "1" and "2x" are, while "0", "-1" and "true" are off even
  // when def is true.
  return std::wcstol(text.c_str(), nullptr, 10) > 0;
}

}  // namespace

COnlineSettings LoadOnlineSettings(const std::string& path) {
  COnlineSettings settings;
  if (path.empty()) return settings;
  const FileReadResult read = ReadWholeFile(path);
  if (!read.ok) return settings;
  const std::string text = ToUtf8Text(read.bytes);

  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
    const std::wstring message = L"online settings: cannot read " + Utf8ToWideLenient(path) + L": " +
                                 Utf8ToWideLenient(error ? error->message : "unknown error") +
                                 L"; every online service stays off";
    OutputDebugStringW((message + L"\n").c_str());
    if (error) g_error_free(error);
    g_key_file_free(file);
    return settings;
  }

  gsize count = 0;
  if (gchar** keys = g_key_file_get_keys(file, "Account", &count, nullptr)) {
    // A key with a blank value still enters the map, as an empty text.
    for (gsize i = 0; i < count; ++i) settings.account[Utf8ToWideLenient(keys[i])] = ReadText(file, "Account", keys[i]);
    g_strfreev(keys);
  }
  settings.siteUrl = ReadText(file, "Web", "SiteUrl");
  settings.helpUrl = ReadText(file, "Web", "HelpUrl");
  settings.productUrl = ReadText(file, "Web", "ProductUrl");
  settings.contactUrl = ReadText(file, "Web", "ContactUrl");
  settings.adEnabled = ReadFlag(file, "Advertising", "Enabled", false);
  settings.eventUrl = ReadText(file, "Statistics", "EventUrl");
  settings.eventLog = ReadFlag(file, "Statistics", "EventLog", true);
  settings.crashLogServiceUrl = ReadText(file, "CrashReport", "LogServiceUrl");
  settings.caBundle = ReadText(file, "Network", "CaBundle");
  settings.updaterPath = ReadText(file, "Updater", "Path");
  settings.updateBaseUrl = ReadText(file, "Updater", "BaseUrl");
  g_key_file_free(file);
  return settings;
}
