/*
 * Turns one scheduled recording into a "dataRec" element and back, and checks such an element's
 * raw text. Writing puts down the window, the recording settings and the switch or ratio of the
 * effects; reading looks names up without regard to case and puts a default where a value is
 * missing or out of range. Because reading replaces bad values silently, UnreadableValue looks at
 * the same element on its own and names the first value that does not parse, and IsWindowValue
 * tells whether that value belongs to the time window. LoadTasks calls all three and skips a task
 * whose window value is bad.
 */
#include "app/timertask_info.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <cstring>
#include <strings.h>

#include "audio/format_catalog.h"
#include "foundation/text_codec.h"
#include "platform/effects/effect_arg_ptr.h"

namespace {

// The first match wins. Without one the node is empty, and lookups on an empty pugixml node find
// nothing, so callers can go on to AttrNoCase without a test.
pugi::xml_node ChildNoCase(pugi::xml_node node, const char* name) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element && strcasecmp(child.name(), name) == 0) return child;
  }
  return {};
}

pugi::xml_attribute AttrNoCase(pugi::xml_node node, const char* name) {
  for (pugi::xml_attribute attr : node.attributes()) {
    if (strcasecmp(attr.name(), name) == 0) return attr;
  }
  return {};
}

// Shortest form with six significant digits, in the C locale ("%g").
std::string FormatG(double value) {
  char buffer[64];
  // to_chars writes no terminating zero, so the string's length comes from result.ptr. Six digits
  // also hide the float's widening: 0.1f is 0.10000000149 as a double and is written as 0.1.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ptr);
}

double ReadDouble(pugi::xml_attribute attr, double fallback) {
  const char* text = attr.value();
  while (*text == ' ' || *text == '\t') ++text;
  // from_chars takes neither leading blanks nor a plus sign, so both are skipped by hand. A
  // missing attribute has an empty text, which fails to parse and gives the fallback.
  if (*text == '+') ++text;
  double value = 0;
  auto result = std::from_chars(text, text + std::strlen(text), value);
  return result.ec == std::errc() ? value : fallback;
}

bool ReadBool(pugi::xml_attribute attr) { return attr.as_bool(false); }

void SetBool(pugi::xml_node node, const char* name, bool value) {
  node.append_attribute(name).set_value(value ? "true" : "false");
}

void SetNumber(pugi::xml_node node, const char* name, double value) {
  node.append_attribute(name).set_value(FormatG(value).c_str());
}

const CEffectArg* FindEffect(const CEffectArgList& list, int type) {
  for (const CEffectArg& entry : list) {
    if (entry.effectType == type) return &entry;
  }
  return nullptr;
}

float EffectFloat(const CEffectArgList& list, int type, const char* key) {
  const CEffectArg* entry = FindEffect(list, type);
  // A missing entry, argument object or key gives 1, the ratio that changes nothing.
  return entry && entry->args ? entry->args->GetFloat(key, 1.0f) : 1.0f;
}

// Puts one effect entry with a single argument into a source's list.
template <class Fill>
void PutEffect(CArgOutput& args, bool systemSound, int type, bool enabled, Fill fill) {
  const EffectArgPtr arg = MakeEffectArg();
  if (!arg) return;
  fill(arg.get());
  IAEArg* const given = arg.get();
  args.SetEffectArg(systemSound, type, &given, false, enabled);
}

}  // namespace

bool CTimertaskInfo::WriteXml(pugi::xml_node parent) {
  pugi::xml_node rec = parent.append_child("dataRec");
  rec.append_attribute("name").set_value(UnicodeToUtf8Str(name).c_str());

  pugi::xml_node date = rec.append_child("date");
  date.append_attribute("year").set_value(window.start.wYear);
  date.append_attribute("month").set_value(window.start.wMonth);
  date.append_attribute("day").set_value(window.start.wDay);
  date.append_attribute("hour").set_value(window.start.wHour);
  date.append_attribute("minute").set_value(window.start.wMinute);
  date.append_attribute("second").set_value(window.start.wSecond);
  // The stored length is 32 bits wide, at most 4294967295 ms or about 49.7 days. UnreadableValue
  // holds the same upper limit, so the two must change together.
  date.append_attribute("duration").set_value(static_cast<unsigned>(static_cast<std::uint64_t>(window.durationMs)));
  SetBool(date, "everyday", window.everyday != 0);

  // The attribute names do not match the sources they carry: "setSpeakAgc"
  // and "sVolumeValue" are the microphone's, "setMicroAgc" and
  // "mVolumeValue" the system sound's. Stored files depend on it.
  pugi::xml_node out = rec.append_child("outputArgument");
  out.append_attribute("type").set_value(args.sourceMode);
  out.append_attribute("format").set_value(args.formatId);
  SetNumber(out, "quality", args.quality);
  out.append_attribute("samplerate").set_value(args.sampleRate);
  out.append_attribute("channelNum").set_value(args.channels);
  SetBool(out, "setPitchDlg", args.IsEffectEnabled(false, AE_EFFECT_PITCH));
  // The ratio is written even when the pitch effect is off, so switching it on again later finds
  // the user's value.
  SetNumber(out, "pitchValue", EffectFloat(args.micEffects, AE_EFFECT_PITCH, "st_pitch"));
  SetBool(out, "setNs", args.IsEffectEnabled(false, AE_EFFECT_NOISE_SUPPRESS));
  SetBool(out, "setSpeakAgc", args.IsEffectEnabled(false, AE_EFFECT_AGC));
  SetBool(out, "setMicroAgc", args.IsEffectEnabled(true, AE_EFFECT_AGC));
  SetNumber(out, "mVolumeValue", EffectFloat(args.speakerEffects, AE_EFFECT_VOLUME, "volume_ratio"));
  SetNumber(out, "sVolumeValue", EffectFloat(args.micEffects, AE_EFFECT_VOLUME, "volume_ratio"));
  return true;
}

namespace {

// Blanks around digits only; a value that does not fit is no number.
std::optional<unsigned long long> WholeNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const char* end = text + std::strlen(text);
  while (end > text && (end[-1] == ' ' || end[-1] == '\t')) --end;
  unsigned long long value = 0;
  const auto result = std::from_chars(text, end, value);
  // The parse must use up the whole trimmed text: " 07 " gives 7, while "12a" stops at the a and
  // "-5" fails at its sign, since an unsigned parse takes none.
  if (text == end || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

bool IsNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+' || *text == '-') ++text;
  const char* end = text + std::strlen(text);
  while (end > text && (end[-1] == ' ' || end[-1] == '\t')) --end;
  double value = 0;
  const auto result = std::from_chars(text, end, value);
  // Unlike ReadDouble, this refuses trailing text such as "1.5x". The isfinite test is needed
  // because from_chars also accepts "inf" and "nan".
  return text != end && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// The month must be 1 to 12, as it indexes the table; the caller tests that first. February has 29
// days in 2000 but 28 in 1900.
int DaysInMonth(unsigned long long year, unsigned long long month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string Quoted(pugi::xml_attribute attr) { return std::string(attr.name()) + "=\"" + attr.value() + "\""; }

// These must stay the names in the field table of UnreadableValue. One left out here would let
// LoadTasks arm a task whose time was not read.
const char* const kWindowValues[] = {"year", "month", "day", "hour", "minute", "second", "duration"};

}  // namespace

std::string CTimertaskInfo::UnreadableValue(pugi::xml_node node) {
  if (pugi::xml_node date = ChildNoCase(node, "date")) {
    struct Field {
      const char* name;
      unsigned long long low, high;
    };
    // A start all zero is no task (skipped as the file has always had it);
    // its fields are checked once any is set.
    const Field fields[] = {{"year", 1601, 30827}, {"month", 1, 12}, {"day", 1, 31}, {"hour", 0, 23},
                            {"minute", 0, 59},    {"second", 0, 59}, {"duration", 0, 0xFFFFFFFFULL}};
    bool allZero = true;
    for (const Field& f : fields) {
      const pugi::xml_attribute attr = AttrNoCase(date, f.name);
      // A missing attribute counts as 0 here, while an unreadable one ends the all-zero case, so
      // the ranges then apply to the other fields.
      const auto value = attr ? WholeNumber(attr.value()) : std::optional<unsigned long long>(0);
      if (!value || *value != 0) allZero = false;
    }
    unsigned long long year = 0, month = 0;
    // The order of the table matters: year and month must be read before day is checked against
    // them.
    for (const Field& f : fields) {
      const pugi::xml_attribute attr = AttrNoCase(date, f.name);
      if (!attr) continue;
      const auto value = WholeNumber(attr.value());
      const bool timeField = std::strcmp(f.name, "duration") != 0;
      // The last test holds in the all-zero case too and is the one that limits the duration:
      // 4294967296 is reported. A month of 0 is reported only when some other field is set.
      if (!value || (!allZero && timeField && (*value < f.low || *value > f.high)) || *value > f.high)
        return Quoted(attr);
      if (std::strcmp(f.name, "year") == 0) year = *value;
      if (std::strcmp(f.name, "month") == 0) month = *value;
      // With year 2023 and month 2, day 29 exceeds 28 and is returned. A missing month stays 0, so
      // the day is then held only to 31.
      if (std::strcmp(f.name, "day") == 0 && !allZero && month >= 1 && month <= 12 &&
          *value > static_cast<unsigned long long>(DaysInMonth(year, month)))
        return Quoted(attr);
    }
  }
  pugi::xml_node out = ChildNoCase(node, "outputArgument");
  for (const char* name :
       {"type", "format", "quality", "samplerate", "channelNum", "pitchValue", "mVolumeValue", "sVolumeValue"}) {
    const pugi::xml_attribute attr = AttrNoCase(out, name);
    // Only the form is checked. A channelNum of 9 passes, and ReadXml replaces it with the
    // default.
    if (attr && !IsNumber(attr.value())) return Quoted(attr);
  }
  return {};
}

bool CTimertaskInfo::IsWindowValue(const std::string& unreadable) {
  for (const char* name : kWindowValues) {
    const size_t n = std::strlen(name);
    // The name must be followed directly by the equals sign that Quoted puts there, so "yearly"
    // does not pass for "year". Case is ignored because Quoted keeps the file's own spelling.
    if (unreadable.size() > n && strncasecmp(unreadable.c_str(), name, n) == 0 && unreadable[n] == '=') return true;
  }
  return false;
}

bool CTimertaskInfo::ReadXml(pugi::xml_node node) {
  name = Utf8ToUnicodeStr(AttrNoCase(node, "name").value());

  // Clears what an earlier read left, as an element without a date sets no field below.
  window = CTimerDate();
  if (pugi::xml_node date = ChildNoCase(node, "date")) {
    // The cast keeps the low 16 bits, so a year of 67556 would become 2020. UnreadableValue
    // catches this because it reads the text, not the field.
    auto field = [&](const char* attr) { return static_cast<WORD>(AttrNoCase(date, attr).as_uint(0)); };
    window.start.wYear = field("year");
    window.start.wMonth = field("month");
    window.start.wDay = field("day");
    window.start.wHour = field("hour");
    window.start.wMinute = field("minute");
    window.start.wSecond = field("second");
    window.durationMs = AttrNoCase(date, "duration").as_uint(0);
    window.everyday = ReadBool(AttrNoCase(date, "everyday")) ? 1 : 0;
  }

  pugi::xml_node out = ChildNoCase(node, "outputArgument");
  const CArgOutput defaults;
  args.sourceMode = AttrNoCase(out, "type").as_int(SOURCE_MODE_BOTH);
  if (args.sourceMode < SOURCE_MODE_MIC || args.sourceMode > SOURCE_MODE_BOTH) args.sourceMode = SOURCE_MODE_BOTH;
  args.formatId = AttrNoCase(out, "format").as_int(defaults.formatId);
  if (!GetEncoderNameByType(args.formatId)) args.formatId = defaults.formatId;
  args.quality = ReadDouble(AttrNoCase(out, "quality"), defaults.quality);
  // A missing rate reads as 0 and so meets the same test as a bad one; the channel count works
  // likewise.
  args.sampleRate = AttrNoCase(out, "samplerate").as_int(0);
  if (args.sampleRate <= 0 || args.sampleRate > 384000) args.sampleRate = defaults.sampleRate;
  args.channels = AttrNoCase(out, "channelNum").as_int(0);
  if (args.channels < 1 || args.channels > 2) args.channels = defaults.channels;

  // A missing pitch or volume is ratio 1 (no change), as the writer and the
  // settings have it, not 0 (silence, or a broken pitch shift).
  float pitch = static_cast<float>(ReadDouble(AttrNoCase(out, "pitchValue"), 1.0));
  float systemVolume = static_cast<float>(ReadDouble(AttrNoCase(out, "mVolumeValue"), 1.0));
  float micVolume = static_cast<float>(ReadDouble(AttrNoCase(out, "sVolumeValue"), 1.0));

  // The file holds only the switch for noise suppression and gain control; their settings are
  // fixed here. An entry is put in even when it is switched off.
  PutEffect(args, false, AE_EFFECT_NOISE_SUPPRESS, ReadBool(AttrNoCase(out, "setNs")),
            [](IAEArg* a) { a->SetInt("webrtc_ns_level", 2); });
  PutEffect(args, false, AE_EFFECT_PITCH, ReadBool(AttrNoCase(out, "setPitchDlg")),
            [pitch](IAEArg* a) { a->SetFloat("st_pitch", pitch); });
  // Volume has no switch in the file, so it is always enabled, and a ratio of 1 leaves the sound
  // as it is.
  PutEffect(args, true, AE_EFFECT_VOLUME, true, [systemVolume](IAEArg* a) { a->SetFloat("volume_ratio", systemVolume); });
  PutEffect(args, false, AE_EFFECT_VOLUME, true, [micVolume](IAEArg* a) { a->SetFloat("volume_ratio", micVolume); });
  // False selects the microphone's list, so this name and the next are crossed just as WriteXml
  // crosses them. Changing one side alone would swap the two sources' settings.
  PutEffect(args, false, AE_EFFECT_AGC, ReadBool(AttrNoCase(out, "setSpeakAgc")),
            [](IAEArg* a) { a->SetInt("agc_type", 1); });
  PutEffect(args, true, AE_EFFECT_AGC, ReadBool(AttrNoCase(out, "setMicroAgc")),
            [](IAEArg* a) { a->SetInt("agc_type", 1); });
  return true;
}
