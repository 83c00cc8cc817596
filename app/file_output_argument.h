#pragma once
// The recording settings files. "config-output.ini" (section OUTPUT) holds
// the settings every manual recording starts from; "config-timer-tasks.ini"
// holds what the scheduled-task editor offers for a new task (section OPTION)
// plus a second full set of recording settings (OUTPUT). Both are read when
// built, stored whenever they changed (SaveIfChanged) and when destroyed, all
// keys of a file with one atomic rewrite. Values that are no number or out of
// range read as the defaults, so a damaged file is written back sane; a file
// that is no text at all is kept aside and the defaults used.
#include <string>

#include "audio/arg_output.h"
#include "foundation/ini_file.h"

// The product folder appended to the desktop for the default output folder.
inline constexpr const wchar_t* kProductFolderName = L"Quillmark Voice Recorder";

class CFileOutputArgument : public CFileIni {
 public:
  // open: use <program data>/config-output.ini (created when missing) and
  // load it; otherwise no file: Save writes nothing.
  explicit CFileOutputArgument(bool open);
  ~CFileOutputArgument() override;

  // Always 1. Starts from a default CArgOutput, rewrites the legacy pseudo
  // device names, fills in the default output folder and the test-clip path,
  // and rebuilds the effect lists.
  virtual int Load();
  // 0 (nothing written) without a file, else 1.
  virtual int Save();
  // Save, but the file is written only when a value differs from what this
  // object stored last (always the first time). True when the values are on
  // disk; false without a file or when it could not be written.
  bool SaveIfChanged();

  // Microphone chain: noise suppression, pitch, volume, AGC; system-sound
  // chain: volume, AGC.
  void LoadEffects();
  void SaveEffects();

  bool migrated = false;  // the file still held a legacy device name
  CArgOutput args;

 protected:
  // Writes section OUTPUT from `args`.
  void WriteOutputValues();
  bool m_onlyIfChanged = false;
};

class CFileOtptionTimertask : public CFileOutputArgument {
 public:
  // Opens <program data>/config-timer-tasks.ini and loads it.
  CFileOtptionTimertask();
  ~CFileOtptionTimertask() override;

  int Load() override;
  int Save() override;

  bool everyday = false;  // new tasks repeat every day
  int durationMs = 0;     // duration of a new task; 0: none stored
};

// The folder recordings go to when none is set: <desktop>/Quillmark Voice
// Recorder/, or the same under the home folder (or the temporary folder) when
// there is no desktop folder.
std::wstring DefaultOutputDir();
