#pragma once
// The recording settings files. "config-output.ini" (section OUTPUT) holds
// the settings every manual recording starts from; "config-timer-tasks.ini"
// holds what the scheduled-task editor offers for a new task (section OPTION)
// plus a second full set of recording settings (OUTPUT). Both are read when
// built and written back key by key when destroyed. Values that are no number
// or out of range read as the defaults, so a damaged file is written back sane.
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

  // Microphone chain: noise suppression, pitch, volume, AGC; system-sound
  // chain: volume, AGC.
  void LoadEffects();
  void SaveEffects();

  bool migrated = false;  // the file still held a legacy device name
  CArgOutput args;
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
