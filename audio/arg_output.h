#pragma once
// The settings of one recording: sources and devices, output format and file
// naming, split length, tags, the effect chain of each source and the status
// receiver. A plain value type: copies are deep, so a running recording never
// shares effect arguments with the user interface.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/effects/qae.h"

class IOutputCall;

enum SourceMode : int {
  SOURCE_MODE_MIC = 0,     // the microphone only
  SOURCE_MODE_SYSTEM = 1,  // the system sound only (loopback of an output)
  SOURCE_MODE_BOTH = 2,    // both, mixed
};

// One effect of a source's chain. Owns its argument object: every copy gets
// its own (made with QAE::__gnrArg and filled with CopyFrom), every
// destruction releases it with QAE::__releaseArg.
struct CEffectArg {
  bool enabled = false;             // off: kept in the list, left out of the chain
  IAEArg* args = nullptr;      // owned
  int effectType = 0;               // AEEffectType

  CEffectArg() = default;
  // A new entry with its own copy of `source` (which the caller keeps).
  CEffectArg(bool isEnabled, int type, const IAEArg* source);
  CEffectArg(const CEffectArg& other);
  CEffectArg(CEffectArg&& other) noexcept;
  CEffectArg& operator=(const CEffectArg& other);
  CEffectArg& operator=(CEffectArg&& other) noexcept;
  ~CEffectArg();
};

// The effects of one source in chain order; at most one entry per type.
using CEffectArgList = std::vector<CEffectArg>;

// Releases a held argument object and nulls the pointer; null is accepted.
void ReleaseEffectArg(IAEArg** args);

// Broken-down local time, as the file name uses it.
struct CLocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
CLocalTime ReadLocalTime();

class CArgOutput {
 public:
  CArgOutput();
  CArgOutput(const CArgOutput& other) = default;
  CArgOutput& operator=(const CArgOutput& other) = default;
  ~CArgOutput() = default;

  // Puts one effect's arguments into the system-sound (true) or microphone
  // list. An existing entry of that type keeps its position and takes the new
  // values and flag; a new one goes to the front when `atFront` and the list
  // is not empty, else to the end. The caller keeps its own argument object.
  void SetEffectArg(bool systemSound, int effectType, IAEArg* const* args, bool atFront,
                    bool enabled);
  // The flag of the first entry of that type; false when there is none.
  bool IsEffectEnabled(bool systemSound, int effectType) const;

  // fileName := "Y-MM-DD__HH-MM-SS-mmmm.ext" from the local time now (or the
  // given one); the extension is that of the file type `formatId`.
  void MakeFileName();
  void MakeFileName(const CLocalTime& time);
  // When a file of fileName is in outputDir already (names made within one
  // clock step are alike), fileName gets "_2", "_3", ... before its
  // extension: the first that is free.
  void AvoidTakenFileName();

  int sourceMode = SOURCE_MODE_BOTH;
  int formatId = 1;  // FILE_TYPE_MP3
  std::wstring outputDir;
  std::wstring fileName;
  std::wstring testClipPath;
  std::wstring speakerName = L"__device_in_render_default";
  std::wstring speakerId;
  std::wstring micName = L"__device_in_capture_default";
  std::wstring micId;
  bool splitOn = false;
  bool byTimerTask = false;
  int32_t fileIndex = 0;
  int64_t splitMs = 60000;
  int32_t sampleRate = 44100;
  int32_t channels = 2;
  double quality = 256.0;
  CEffectArgList speakerEffects;
  CEffectArgList micEffects;
  CEffectArgList outputEffects;  // after the mixer
  std::wstring id3Title;
  std::wstring id3Artist;
  std::wstring id3Year;
  std::wstring id3Album;
  std::wstring id3Genre;
  IOutputCall* outputCall = nullptr;  // not owned
  void* userData = nullptr;           // not owned, handed back in every status
};
