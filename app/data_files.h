#pragma once
// The settings files and the recorded-file list store, as the hub holds them.
// Built in this order and destroyed the other way: the list is saved first,
// then "config-more.ini", "config-output.ini" and "config-timer-tasks.ini".
#include "app/file_more_setting.h"
#include "app/file_output_argument.h"
#include "app/record_file_list.h"

class CBllDataFiles {
 public:
  CBllDataFiles();

 private:
  // The program-data folder must exist before the files in it are opened.
  bool folderReady_;

 public:
  CFileOtptionTimertask timerTaskDefaults;  // "config-timer-tasks.ini"
  CFileOutputArgument outputArgument;       // "config-output.ini": the current settings
  CFileMoreSetting moreSetting;             // "config-more.ini"
  CRecordFileList recordFiles;              // "data-file-list.db"
};
