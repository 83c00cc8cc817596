#pragma once
// The settings files and the recorded-file list store, as the hub holds them.
// Built in this order and destroyed the other way: the list is saved first,
// then "config-more.ini", "config-output.ini" and "config-timer-tasks.ini".
#include <string>
#include <vector>

#include "app/file_more_setting.h"
#include "app/file_output_argument.h"
#include "app/record_file_list.h"

class CBllDataFiles {
 public:
  CBllDataFiles();

  // Stores the three settings files whose values changed since they were
  // last stored (each with one atomic rewrite); nothing when none did. True
  // when every file that had to be written was.
  bool SaveChangedSettings();
  // Where the settings files that were no text were kept aside at start, for
  // telling the user; empty when every file could be read.
  std::vector<std::wstring> KeptAsideSettings() const;

 private:
  // The program-data folder must exist before the files in it are opened,
  // and what a write cut short by a kill left in it is cleared first.
  bool m_folderReady;

 public:
  CFileOtptionTimertask timerTaskDefaults;  // "config-timer-tasks.ini"
  CFileOutputArgument outputArgument;       // "config-output.ini": the current settings
  CFileMoreSetting moreSetting;             // "config-more.ini"
  CRecordFileList recordFiles;              // "data-file-list.db"
};
