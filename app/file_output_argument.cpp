/*
 * Moves the recording settings between the settings files and the args structure. Load resets
 * args, reads section OUTPUT with a fallback for each bad or missing value, then rebuilds the
 * effect lists from flat keys; saving runs the other way, looking the effects up in the lists
 * again. The timer-task class reuses both halves for a file of its own and puts a section OPTION
 * in front. m_onlyIfChanged is shared by the save paths and decides whether unchanged values are
 * written again.
 */
#include "app/file_output_argument.h"

#include <filesystem>
#include <limits>

#include "app/ini_values.h"
#include "audio/format_catalog.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"
#include "platform/effects/effect_arg_ptr.h"

namespace {

constexpr const wchar_t* kCaptureDefault = L"__device_in_capture_default";
constexpr const wchar_t* kRenderDefault = L"__device_in_render_default";
constexpr const wchar_t* kLegacyOutDefault = L"__device_out_default";
constexpr const wchar_t* kLegacyInDefault = L"__device_in_default";

// These limits guard against damaged or hand-edited files: a stored rate of 4000 is ignored and
// the fallback stays.
constexpr int kMinSampleRate = 8000;
constexpr int kMaxSampleRate = 384000;
constexpr double kMaxQuality = 100000.0;
constexpr double kMaxVolume = 10.0;
constexpr double kMinPitch = 0.5;  // the range the pitch dialog offers
constexpr double kMaxPitch = 2.0;
constexpr int kNsLevel = 2;

// A file type the recorder can write: a catalogue row with an encoder.
bool IsWritableFormat(int id) {
  // Ids outside 1 to 999 are refused before the table is searched. Inside that range the first row
  // with the id decides, and it needs both the output flag and at least one audio output.
  if (id <= 0 || id >= 1000) return false;
  for (const CFileTypeInfo& row : g_fileTypeTable) {
    if (row.id == id) return row.canOutput && !row.audioOutputs.empty();
  }
  return false;
}

// Gives the first entry of that type, or null when the list has none; SaveEffects counts on the
// null.
const CEffectArg* FindEffect(const CEffectArgList& list, int type) {
  for (const CEffectArg& entry : list) {
    if (entry.effectType == type) return &entry;
  }
  return nullptr;
}

// One entry through SetEffectArg with a temporary argument object.
template <typename Fill>
void PutEffect(CArgOutput& args, bool systemSound, int type, bool atFront, bool enabled,
               Fill fill) {
  const EffectArgPtr arg = MakeEffectArg();
  fill(arg.get());
  // SetEffectArg takes the address of an interface pointer, and the result of get() has no
  // address, so it needs a named variable.
  IAEArg* const given = arg.get();
  args.SetEffectArg(systemSound, type, &given, atFront, enabled);
}

}  // namespace

std::wstring DefaultOutputDir() {
  std::wstring base = GetDesktopDir();
  // Without a desktop folder the recordings go under the temporary folder. The error-code form is
  // used so that a failed lookup does not throw.
  if (base.empty()) {
    std::error_code ec;
    base = FromFsPath(std::filesystem::temp_directory_path(ec));
  }
  // The slash is added only when missing, since the product folder name is appended directly: "/a"
  // and "/a/" give the same result.
  if (!base.empty() && base.back() != L'/') base += L'/';
  return base + kProductFolderName + L"/";
}

CFileOutputArgument::CFileOutputArgument(bool open) {
  // The timer-task class passes false, so its base part neither opens nor loads the file of the
  // current settings.
  if (!open) return;
  OpenSettingsFile(GetProgramDataDir() + L"config-output.ini");
  // Named with its class because, during construction, a virtual call would not reach a derived
  // Load anyway.
  CFileOutputArgument::Load();
}

// What the last save stored is on disk already: the file is written only
// when something changed since.
CFileOutputArgument::~CFileOutputArgument() {
  m_onlyIfChanged = true;
  CFileOutputArgument::Save();
}

bool CFileOutputArgument::SaveIfChanged() {
  m_onlyIfChanged = true;
  const bool stored = Save() == 1 && LastStoreOk();
  // Save takes no argument, so the wish travels in this member; it is cleared again so that a
  // later plain Save writes unconditionally.
  m_onlyIfChanged = false;
  return stored;
}

int CFileOutputArgument::Load() {
  const ReadScope scope(*this);
  // Starts from fresh defaults, so a second Load does not carry over values whose keys are gone
  // from the file.
  args = CArgOutput();
  SetSection(L"OUTPUT");

  args.sourceMode = ReadIniIntIn(*this, L"output_device", SOURCE_MODE_BOTH, SOURCE_MODE_MIC,
                                 SOURCE_MODE_BOTH);
  const auto format = ReadIniInt(*this, L"output_format");
  if (format && *format == 0) {
    // Format 0 ("same as source") cannot be recorded: repaired to MP3.
    args.formatId = 1;
    // This and the sample rate serve as the fallbacks of the reads further down, so a valid stored
    // rate of 48000 still replaces 44100.
    args.quality = 256.0;
    args.sampleRate = 44100;
  } else if (format && IsWritableFormat(*format)) {
    // A format that is missing or cannot be written falls through both branches and leaves the
    // default format in place.
    args.formatId = *format;
  }

  args.speakerId = ReadString(L"output_speaker_id", L"");
  args.speakerName = ReadString(L"output_speaker_name", kRenderDefault);
  // Any placeholder, even the one meant for the microphone, becomes the render default. The id is
  // cleared with it, so the name of the default device never stands beside the id of a particular
  // one. Only the legacy name sets migrated.
  if (args.speakerName == kLegacyOutDefault || args.speakerName == kCaptureDefault ||
      args.speakerName == kRenderDefault) {
    if (args.speakerName == kLegacyOutDefault) migrated = true;
    args.speakerId.clear();
    args.speakerName = kRenderDefault;
  }

  args.micId = ReadString(L"output_mic_id", L"");
  args.micName = ReadString(L"output_mic_name", kCaptureDefault);
  // The mirror image of the speaker case: a render placeholder found here turns into the capture
  // default.
  if (args.micName == kLegacyInDefault || args.micName == kCaptureDefault ||
      args.micName == kRenderDefault) {
    if (args.micName == kLegacyInDefault) migrated = true;
    args.micId.clear();
    args.micName = kCaptureDefault;
  }

  args.outputDir = ReadString(L"output_dir", args.outputDir);
  args.splitOn = ReadBool(L"output_open_split", args.splitOn);
  // Read with 64 bits, as it is written, so every stored length reads back.
  const auto split = ReadIniInt64(*this, L"output_split_time");
  // Zero and negative lengths are dropped, keeping the default, so splitting is never switched on
  // with no length.
  if (split && *split > 0) args.splitMs = *split;
  args.sampleRate =
      ReadIniIntIn(*this, L"output_samplerate", args.sampleRate, kMinSampleRate, kMaxSampleRate);
  args.channels = ReadIniIntIn(*this, L"output_channel", args.channels, 1, 2);
  args.quality = ReadIniDoubleIn(*this, L"output_quality", args.quality, 0.0, kMaxQuality);
  args.id3Title = ReadString(L"output_id3_title", args.id3Title);
  args.id3Artist = ReadString(L"output_id3_artist", args.id3Artist);
  args.id3Year = ReadString(L"output_id3_date", args.id3Year);
  args.id3Album = ReadString(L"output_id3_album", args.id3Album);
  args.id3Genre = ReadString(L"output_id3_genre", args.id3Genre);

  // Not among the values written to the file, so it has to be set afresh at each load.
  args.testClipPath = GetTestClipPath();
  // Catches both a missing key and one stored empty.
  if (args.outputDir.empty()) args.outputDir = DefaultOutputDir();

  // Reads its keys from section OUTPUT, which is still selected here; it must not run after a
  // switch to another section.
  LoadEffects();
  return 1;
}

void CFileOutputArgument::LoadEffects() {
  const float micVolume =
      static_cast<float>(ReadIniDoubleIn(*this, L"output_mic_volume", 1.0, 0.0, kMaxVolume));
  const float speakerVolume =
      static_cast<float>(ReadIniDoubleIn(*this, L"output_speaker_volume", 1.0, 0.0, kMaxVolume));
  const bool pitchOn = ReadBool(L"output_micro_pitch_set_dlg", false);
  // An older version stored 0 for "unchanged"; any pitch outside the range
  // the pitch dialog offers reads as unchanged too.
  const float pitch = static_cast<float>(
      ReadIniDoubleIn(*this, L"output_micro_pitch_value", 1.0, kMinPitch, kMaxPitch));
  const bool nsOn = ReadBool(L"output_micro_webrtcNs", false);
  const bool micAgcOn = ReadBool(L"output_micro_agc", false);
  const bool speakerAgcOn = ReadBool(L"output_speaker_agc", false);

  // The first flag picks the side: false for the microphone, true for the system sound. Volume
  // entries are always enabled, with a ratio of 1.0 when nothing valid is stored; the others carry
  // their stored switch, so a switched-off pitch still keeps its value for the next save.
  PutEffect(args, false, AE_EFFECT_PITCH, false, pitchOn,
            [&](IAEArg* a) { a->SetFloat(QAE::kArgPitch, pitch); });
  PutEffect(args, false, AE_EFFECT_VOLUME, false, true,
            [&](IAEArg* a) { a->SetFloat(QAE::kArgVolumeRatio, micVolume); });
  PutEffect(args, true, AE_EFFECT_VOLUME, false, true,
            [&](IAEArg* a) { a->SetFloat(QAE::kArgVolumeRatio, speakerVolume); });
  PutEffect(args, true, AE_EFFECT_AGC, false, speakerAgcOn,
            [&](IAEArg* a) { a->SetInt(QAE::kArgAgcType, 1); });
  PutEffect(args, false, AE_EFFECT_AGC, false, micAgcOn,
            [&](IAEArg* a) { a->SetInt(QAE::kArgAgcType, 1); });
  // The stored level is not used: noise suppression always runs at level 2.
  PutEffect(args, false, AE_EFFECT_NOISE_SUPPRESS, true, nsOn,
            [&](IAEArg* a) { a->SetInt(QAE::kArgNsLevel, kNsLevel); });
}

int CFileOutputArgument::Save() {
  // SaveIfChanged turns this 0 into false.
  if (m_path.empty()) return 0;
  StoreValues([this] { WriteOutputValues(); }, m_onlyIfChanged);
  return 1;
}

// Kept apart from Save so that the timer-task class can write its own section and this one within
// a single StoreValues call.
void CFileOutputArgument::WriteOutputValues() {
  SetSection(L"OUTPUT");
  WriteInt(L"output_device", args.sourceMode);
  WriteInt(L"output_format", args.formatId);
  WriteString(L"output_speaker_name", args.speakerName);
  WriteString(L"output_speaker_id", args.speakerId);
  WriteString(L"output_mic_name", args.micName);
  WriteString(L"output_mic_id", args.micId);
  WriteString(L"output_dir", args.outputDir);
  WriteBool(L"output_open_split", args.splitOn);
  WriteInt64(L"output_split_time", args.splitMs);
  WriteInt(L"output_samplerate", args.sampleRate);
  WriteInt(L"output_channel", args.channels);
  WriteDouble(L"output_quality", args.quality);
  WriteString(L"output_id3_title", args.id3Title);
  WriteString(L"output_id3_artist", args.id3Artist);
  WriteString(L"output_id3_date", args.id3Year);
  WriteString(L"output_id3_album", args.id3Album);
  WriteString(L"output_id3_genre", args.id3Genre);
  SaveEffects();
}

// An effect missing from its list is stored as switched off with the same neutral value
// LoadEffects falls back to, 1.0 for pitch and volume, so it reads back without altering the
// sound.
void CFileOutputArgument::SaveEffects() {
  const CEffectArg* ns = FindEffect(args.micEffects, AE_EFFECT_NOISE_SUPPRESS);
  const CEffectArg* pitch = FindEffect(args.micEffects, AE_EFFECT_PITCH);
  const CEffectArg* micVolume = FindEffect(args.micEffects, AE_EFFECT_VOLUME);
  const CEffectArg* speakerVolume = FindEffect(args.speakerEffects, AE_EFFECT_VOLUME);
  const CEffectArg* micAgc = FindEffect(args.micEffects, AE_EFFECT_AGC);
  const CEffectArg* speakerAgc = FindEffect(args.speakerEffects, AE_EFFECT_AGC);

  auto enabled = [](const CEffectArg* e) { return e != nullptr && e->enabled; };
  // The entry and its argument object are tested separately, as either may be null.
  auto getInt = [](const CEffectArg* e, const char* key, int def) {
    return e && e->args ? e->args->GetInt(key, def) : def;
  };
  auto getFloat = [](const CEffectArg* e, const char* key, float def) {
    return e && e->args ? e->args->GetFloat(key, def) : def;
  };

  WriteBool(L"output_micro_webrtcNs", enabled(ns));
  WriteDouble(L"output_micro_NsLevel", getInt(ns, QAE::kArgNsLevel, kNsLevel));
  WriteBool(L"output_micro_pitch_set_dlg", enabled(pitch));
  WriteDouble(L"output_micro_pitch_value", getFloat(pitch, QAE::kArgPitch, 1.0f));
  WriteDouble(L"output_mic_volume", getFloat(micVolume, QAE::kArgVolumeRatio, 1.0f));
  WriteDouble(L"output_speaker_volume", getFloat(speakerVolume, QAE::kArgVolumeRatio, 1.0f));
  WriteBool(L"output_micro_agc", enabled(micAgc));
  WriteBool(L"output_speaker_agc", enabled(speakerAgc));
}

CFileOtptionTimertask::CFileOtptionTimertask() : CFileOutputArgument(false) {
  // Has to come before Load, which reads from the file opened here.
  OpenSettingsFile(GetProgramDataDir() + L"config-timer-tasks.ini");
  CFileOtptionTimertask::Load();
}

// The base destructor then stores section OUTPUT once more, with the same
// content (which, being stored already, writes nothing).
CFileOtptionTimertask::~CFileOtptionTimertask() {
  m_onlyIfChanged = true;
  CFileOtptionTimertask::Save();
}

int CFileOtptionTimertask::Load() {
  const ReadScope scope(*this);
  SetSection(L"OPTION");
  // Unlike args, these two fields are not reset first: a missing key leaves the value they hold.
  everyday = ReadBool(L"option_everyday", everyday);
  durationMs = ReadIniIntIn(*this, L"option_duration", durationMs, 0,
                            std::numeric_limits<int>::max());
  // Comes last because it selects section OUTPUT; the option keys above need OPTION.
  return CFileOutputArgument::Load();
}

int CFileOtptionTimertask::Save() {
  if (m_path.empty()) return 0;
  StoreValues(
      [this] {
        SetSection(L"OPTION");
        WriteBool(L"option_everyday", everyday);
        WriteInt(L"option_duration", durationMs);
        // Switches to section OUTPUT itself, so the option values have to be written before it.
        WriteOutputValues();
      },
      m_onlyIfChanged);
  return 1;
}
