/*
 * Fills the settings of a recording: effect chains whose entries each own their argument object,
 * and the output file name. Copying an entry goes through CopyFrom into an object of its own,
 * while moving hands the pointer over and leaves null behind. The name is made from the local time
 * and formatId; the check for a taken name works on that result, so it comes after MakeFileName
 * and once outputDir is set.
 */
#include "audio/arg_output.h"

#include <time.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "audio/format_catalog.h"
#include "foundation/file_io.h"
#include "foundation/text_format.h"

CEffectArg::CEffectArg(bool isEnabled, int type, const IAEArg* source)
    : enabled(isEnabled), args(QAE::__gnrArg()), effectType(type) {
  if (source) args->CopyFrom(source);
}

CEffectArg::CEffectArg(const CEffectArg& other)
    : CEffectArg(other.enabled, other.effectType, other.args) {}

CEffectArg::CEffectArg(CEffectArg&& other) noexcept
    : enabled(other.enabled), args(std::exchange(other.args, nullptr)),
      effectType(other.effectType) {}

CEffectArg& CEffectArg::operator=(const CEffectArg& other) {
  if (this == &other) return *this;
  effectType = other.effectType;
  // A moved-from or default entry has no object yet and gets one to copy into.
  if (!args) args = QAE::__gnrArg();
  if (other.args) args->CopyFrom(other.args);
  enabled = other.enabled;
  return *this;
}

CEffectArg& CEffectArg::operator=(CEffectArg&& other) noexcept {
  if (this == &other) return *this;
  // The object held so far is released first, as the steps below overwrite the pointer to it.
  ReleaseEffectArg(&args);
  enabled = other.enabled;
  args = std::exchange(other.args, nullptr);
  effectType = other.effectType;
  return *this;
}

CEffectArg::~CEffectArg() { ReleaseEffectArg(&args); }

void ReleaseEffectArg(IAEArg** args) {
  if (args && *args) QAE::__releaseArg(args);
}

CLocalTime ReadLocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  // tm counts years from 1900 and months from 0; 42,500,000 ns becomes 42 ms.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
          parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

CArgOutput::CArgOutput() = default;

void CArgOutput::SetEffectArg(bool systemSound, int effectType, IAEArg* const* args,
                              bool atFront, bool enabled) {
  CEffectArgList& list = systemSound ? speakerEffects : micEffects;
  // For an existing entry that has its object, a null here keeps the stored values and changes
  // only the flag.
  const IAEArg* source = args ? *args : nullptr;
  for (CEffectArg& entry : list) {
    if (entry.effectType != effectType) continue;
    if (!entry.args) entry.args = QAE::__gnrArg();
    if (source) entry.args->CopyFrom(source);
    // Every caller (settings loader, task file, volume, mute, pitch dialog)
    // passes the flag it wants the effect to have, so it is applied here too.
    entry.enabled = enabled;
    return;
  }
  // The deep copy is made here; the moves below only pass the pointer on.
  CEffectArg entry(enabled, effectType, source);
  if (atFront && !list.empty())
    list.insert(list.begin(), std::move(entry));
  else
    list.push_back(std::move(entry));
}

bool CArgOutput::IsEffectEnabled(bool systemSound, int effectType) const {
  const CEffectArgList& list = systemSound ? speakerEffects : micEffects;
  for (const CEffectArg& entry : list)
    if (entry.effectType == effectType) return entry.enabled;
  return false;
}

void CArgOutput::MakeFileName() { MakeFileName(ReadLocalTime()); }

void CArgOutput::MakeFileName(const CLocalTime& t) {
  // 5 March 2024, 07:08:09 and 42 ms gives 2024-03-05__07-08-09-0042.
  std::wstring name = FormatWString(L"%d-%.2d-%.2d__%.2d-%.2d-%.2d-%.4d", t.year, t.month, t.day,
                                    t.hour, t.minute, t.second, t.millisecond);
  // An id with no row gives a name without extension; the encoder then
  // reports that no muxer fits instead of writing a file of the wrong type.
  for (const CFileTypeInfo& row : g_fileTypeTable) {
    if (row.id == formatId) {
      name += L".";
      name += row.ext;
      break;
    }
  }
  fileName = std::move(name);
}

void CArgOutput::AvoidTakenFileName() {
  auto taken = [this](const std::wstring& name) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as taken.
    return std::filesystem::symlink_status(ToFsPath(outputDir + name), ec).type() !=
           std::filesystem::file_type::not_found;
  };
  if (fileName.empty() || !taken(fileName)) return;
  // The split is at the last dot: a.b.mp3 gives a.b and .mp3, so the first name tried is
  // a.b_2.mp3.
  const size_t dot = fileName.rfind(L'.');
  const std::wstring stem = dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
  const std::wstring ext = dot == std::wstring::npos ? L"" : fileName.substr(dot);
  for (int n = 2;; ++n) {
    std::wstring name = stem + L"_" + std::to_wstring(n) + ext;
    if (!taken(name)) {
      fileName = std::move(name);
      return;
    }
  }
}
