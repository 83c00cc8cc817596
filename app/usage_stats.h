#pragma once
// Usage-statistics events: the start of the program, the outcome of a
// recording, the closing of the settings window and a rename. Each is built
// as a small JSON document and handed to the account-services module, only
// while its statistics switch is exactly "1".
#include <array>
#include <cstdint>
#include <string>

#include "audio/arg_output.h"
#include "audio/output_recorder.h"
#include "foundation/json_cpp.h"

class CFileMoreSetting;

class CCodeData : public CqJsonCpp {
 public:
  void SetWindow(const std::wstring& text) { strings[L"window"] = text; }
  void SetButton(const std::wstring& text) { strings[L"button"] = text; }
  void SetType(const std::wstring& text) { strings[L"type"] = text; }
  void SetExtValue(const std::wstring& key, const std::wstring& text) { ext.strings[key] = text; }
  // "ext_data" becomes a copy of ext, then the compact UTF-8 JSON.
  std::string ToString() override;

  CqJsonCpp ext;
};

void ReportProcessStats();
void ReportRecordStats(const CArgOutput& args, const CFileMoreSetting& more,
                       const IOutputCall::COutputCallInfo& info);
// Adds an empty entry for each of the hot keys 0-3 that is missing.
void ReportSettingsStats(CFileMoreSetting& more, const CArgOutput& args);
void ReportRenameStats();

// {"micro": "denoise"/"mic_enhance"/"denoise,mic_enhance"/"", "speaker": "System _enhance"/""}.
std::wstring BuildEffectsText(const CArgOutput& args);

// 16 bytes read as a GUID (first three fields little-endian) in lower-case
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::wstring UuidToStringW(const std::array<std::uint8_t, 16>& bytes);
// "Ctrl+Shift+Alt+F1" from a virtual-key code and MOD_* flags; "" for no key.
std::wstring HotKeyText(std::uint16_t vk, std::uint16_t mods);
