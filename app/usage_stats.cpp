/*
 * Builds JSON events about the program start, a finished recording, the settings window and a
 * rename, and hands them to the account module's statistics service. The report functions first
 * ask StatisticsOn and return before gathering anything when it is off. Otherwise they fill a
 * CCodeData and pass it to Send. Nested groups are put in the event's ext object, which is
 * attached to the event only when it is turned into text.
 */
#include "app/usage_stats.h"

#include "app/file_more_setting.h"
#include "audio/format_catalog.h"
#include "foundation/os_info.h"
#include "foundation/smbios.h"
#include "foundation/text_format.h"
#include "platform/effects/qae.h"
#include "platform/vendor/account_services.h"

namespace {

std::wstring Flag(bool value) { return value ? L"1" : L"0"; }

// Nothing is built unless the module's switch is exactly "1".
bool StatisticsOn() {
  const wchar_t* value = GetAccountServices()->GetConfig()->GetStatisticsSwitch();
  // A missing switch counts as off, as does a value such as "true" or "01".
  return value && std::wstring(value) == L"1";
}

void Send(const wchar_t* kind, CCodeData& event) {
  GetAccountServices()->GetStatistics()->SendEvent(kind, event.ToWString().c_str());
}

}  // namespace

std::string CCodeData::ToString() {
  // Attached here, so whatever was put into ext before this call is included. Assigning by key
  // means a second call replaces the entry with the current state.
  objects[L"ext_data"] = ext;
  return CqJsonCpp::ToString();
}

std::wstring UuidToStringW(const std::array<std::uint8_t, 16>& b) {
  // The first three groups are stored with their low byte first, as SMBIOS does, so their bytes
  // are swapped; the last eight bytes keep their order. Bytes 00 11 22 ... ff give
  // "33221100-5544-7766-8899-aabbccddeeff".
  return FormatWString(L"%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3], b[2], b[1],
                       b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// `vk` is a Windows virtual-key code and the modifier bits are those of RegisterHotKey: Alt 1,
// Ctrl 2, Shift 4, Win 8. The names come out in a fixed order, so vk 0x41 with mods 3 gives
// "Ctrl+Alt+A". Without a key the text is empty, even if modifiers are set.
std::wstring HotKeyText(std::uint16_t vk, std::uint16_t mods) {
  if (vk == 0) return {};
  std::wstring text;
  if (mods & 0x0002) text += L"Ctrl+";
  if (mods & 0x0004) text += L"Shift+";
  if (mods & 0x0001) text += L"Alt+";
  if (mods & 0x0008) text += L"Win+";
  // 112 is F1 and 135 is F24.
  if (vk >= 112 && vk <= 135) return text + FormatWString(L"F%d", vk - 111);
  // The virtual-key codes of digits and letters equal their character codes, so the code can be
  // appended as the character.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return text + static_cast<wchar_t>(vk);
  if (vk >= 0x60 && vk <= 0x69) return text + FormatWString(L"Num %d", vk - 0x60);
  switch (vk) {
    case 0x08: return text + L"Backspace";
    case 0x09: return text + L"Tab";
    case 0x0D: return text + L"Enter";
    case 0x1B: return text + L"Esc";
    case 0x20: return text + L"Space";
    case 0x21: return text + L"PageUp";
    case 0x22: return text + L"PageDown";
    case 0x23: return text + L"End";
    case 0x24: return text + L"Home";
    case 0x25: return text + L"Left";
    case 0x26: return text + L"Up";
    case 0x27: return text + L"Right";
    case 0x28: return text + L"Down";
    case 0x2D: return text + L"Insert";
    case 0x2E: return text + L"Delete";
    // Keys without a name here, such as punctuation, go out as their code, for example "0xBA".
    default: return text + FormatWString(L"0x%02X", vk);
  }
}

// The first argument of IsEffectEnabled picks the side: false for the microphone, true for the
// speaker. Both microphone effects together give "denoise,mic_enhance"; the comma is added only
// when something precedes it. The result is JSON text, which ReportRecordStats sends as a plain
// string value and not as a nested object.
std::wstring BuildEffectsText(const CArgOutput& args) {
  CqJsonCpp effects;
  std::wstring micro;
  if (args.IsEffectEnabled(false, AE_EFFECT_NOISE_SUPPRESS)) micro = L"denoise";
  if (args.IsEffectEnabled(false, AE_EFFECT_AGC)) micro += micro.empty() ? L"mic_enhance" : L",mic_enhance";
  effects.strings[L"micro"] = micro;
  effects.strings[L"speaker"] = args.IsEffectEnabled(true, AE_EFFECT_AGC) ? L"System _enhance" : L"";
  return effects.ToWString();
}

void ReportProcessStats() {
  if (!StatisticsOn()) return;
  CCodeData event;
  event.SetType(L"process");
  event.SetExtValue(L"system_bits", GetOsBits() == 32 ? L"x32" : L"x64");
  SMBIOS& smbios = SMBIOS::GetInstance();
  // The firmware tables are read only if nothing has loaded them yet.
  if (!smbios.loaded) smbios.Load();
  event.SetExtValue(L"machine_id", UuidToStringW(smbios.systemUuid));
  LoadOsVersionInfo();
  event.SetExtValue(L"system_ver", GetOsName());
  Send(L"2", event);
}

void ReportRecordStats(const CArgOutput& args, const CFileMoreSetting& more,
                       const IOutputCall::COutputCallInfo& info) {
  if (!StatisticsOn()) return;
  CCodeData event;
  event.SetType(L"process");
  event.SetExtValue(L"export_format", GetFileTypeById(args.formatId).ext);
  static const wchar_t* const kDevices[] = {L"microphone", L"System", L"all"};
  event.SetExtValue(L"output_device",
                    args.sourceMode >= 0 && args.sourceMode <= 2 ? kDevices[args.sourceMode] : L"");
  event.SetExtValue(L"soundtrack", std::to_wstring(args.channels));
  // "%f" prints six decimals, so a quality of 128 goes out as "128.000000kbps".
  event.SetExtValue(L"quality", FormatWString(L"%fkbps", args.quality));
  event.SetExtValue(L"sampling_rate", std::to_wstring(args.sampleRate));
  event.SetExtValue(L"Sound_optimization", BuildEffectsText(args));
  event.SetExtValue(L"operate_timer_task", Flag(args.byTimerTask));
  // Here the key tells whether the microphone's pitch effect is on; ReportSettingsStats uses the
  // same key for whether a microphone name is set.
  event.SetExtValue(L"setting_microphone", Flag(args.IsEffectEnabled(false, AE_EFFECT_PITCH)));
  event.SetExtValue(L"create_folder", Flag(more.newFolder != 0));
  event.SetExtValue(L"flow_desktop", Flag(more.showFlowDesktop != 0));
  event.SetExtValue(L"record_desktop", Flag(more.showFlowRecording != 0));
  // With splitting off the event says "0 ms", whatever length is still stored in the settings.
  const int split = args.splitOn ? static_cast<int>(static_cast<std::uint32_t>(args.splitMs)) : 0;
  event.SetExtValue(L"setting_split", FormatWString(L"%d ms", split));
  // One flag covers the five tags: a single filled one sets it, and their texts are not sent.
  const bool tags = !args.id3Title.empty() || !args.id3Artist.empty() || !args.id3Year.empty() ||
                    !args.id3Album.empty() || !args.id3Genre.empty();
  event.SetExtValue(L"operate_id3", Flag(tags));
  CqJsonCpp result;
  result.strings[L"success_count"] = std::to_wstring(info.fileIndex);
  result.strings[L"failures_count"] = L"0";
  event.ext.objects[L"result"] = result;
  Send(L"1", event);
}

void ReportSettingsStats(CFileMoreSetting& more, const CArgOutput& args) {
  if (!StatisticsOn()) return;
  CCodeData event;
  event.SetWindow(L"MoreOptionWindow");
  event.SetButton(L"<关闭>按钮");
  event.SetType(L"click");
  // What the user typed or chose by name stays on the machine: only whether
  // it is set goes out.
  event.SetExtValue(L"setting_microphone", Flag(!args.micName.empty()));
  event.SetExtValue(L"setting_split", Flag(args.splitOn));
  event.SetExtValue(L"setting_flow_desktop", Flag(more.showFlowDesktop != 0));
  event.SetExtValue(L"setting_recording_desktop", Flag(more.showFlowRecording != 0));
  event.SetExtValue(L"setting_auto_open", Flag(more.autoOpen != 0));

  static const wchar_t* const kHotKeyNames[] = {L"hotkey_open_main", L"hotkey_start_stop", L"hotkey_pause_continue",
                                                L"hotkey_show_flow"};
  CqJsonCpp hotKeys;
  // The id is also the index into kHotKeyNames, so the order of the names has to follow the
  // hot-key ids.
  for (int id = 0; id < 4; ++id) {
    // A hot key missing from the settings is added to the caller's map with its id filled in,
    // which is why `more` is not const. Existing entries stay as they are. With statistics off
    // this is not reached, so callers cannot count on the entries being there afterwards.
    auto [it, added] = more.hotKeys.try_emplace(id);
    if (added) it->second.id = id;
    hotKeys.strings[kHotKeyNames[id]] = HotKeyText(it->second.vk, it->second.mods);
  }
  event.ext.objects[L"setting_hotkey"] = hotKeys;

  // Unlike the recording report, this one sends a flag for each tag, still without its text.
  CqJsonCpp tags;
  tags.strings[L"id3_title"] = Flag(!args.id3Title.empty());
  tags.strings[L"id3_artist"] = Flag(!args.id3Artist.empty());
  tags.strings[L"id3_date"] = Flag(!args.id3Year.empty());
  tags.strings[L"id3_album"] = Flag(!args.id3Album.empty());
  tags.strings[L"id3_style"] = Flag(!args.id3Genre.empty());
  event.ext.objects[L"operate_id3"] = tags;
  Send(L"1", event);
}

// Reports only that the rename was used; it takes no arguments, so neither the old nor the new
// file name can go out.
void ReportRenameStats() {
  if (!StatisticsOn()) return;
  CCodeData event;
  event.SetWindow(L"RenameFileWindow");
  event.SetButton(L"<重命名>icon");
  event.SetType(L"click");
  event.SetExtValue(L"operate_rename", L"1");
  Send(L"1", event);
}
