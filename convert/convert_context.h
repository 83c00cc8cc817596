#pragma once
// Runs one conversion job on the caller's thread: owns the state machine and
// its hook, forwards progress to an optional sink, and is cancelled by
// clearing `running` from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/convert_params.h"
#include "convert/state_machine.h"

class IConvertProgress {
 public:
  virtual ~IConvertProgress() = default;
  virtual bool OnReadProgress(const std::wstring& name, int64_t done, int64_t total) = 0;
  virtual bool OnWriteProgress(const std::wstring& name, int64_t done, int64_t total) = 0;
};

class MCConvertContext {
 public:
  MCConvertContext() = default;
  MCConvertContext(const MCConvertContext&) = delete;
  MCConvertContext& operator=(const MCConvertContext&) = delete;
  // Deletes the machine, then the hook.
  ~MCConvertContext();

  // Converts `inputPath` into `outputPath` (UTF-8): 0, or a negative FFmpeg
  // code from the machine's error record. A run that fails or is cancelled
  // (AVERROR_EXIT) leaves no output file behind. A second call on a context
  // that still holds its machine runs that machine on from where it stands.
  int Run(const std::string& inputPath, const std::string& outputPath, const MCConvertParams& job);

  bool ReportWriteProgress(int64_t done, int64_t total, const std::wstring& name);
  bool ReportReadProgress(int64_t done, int64_t total, const std::wstring& name);

  // The last run's result record (code 0 with empty texts after a success).
  MCErrorRecord LastError() const;
  MCStateMachine* Machine() const { return machine.get(); }

  std::atomic<bool> running{true};  // cleared by a canceller on another thread
  IConvertProgress* progress = nullptr;  // not owned
  std::wstring name;                     // progress name; empty: the hook's

 private:
  int64_t lastWriteDone_ = 0, lastWriteTotal_ = 1;
  int64_t lastReadDone_ = 0, lastReadTotal_ = 1;
  std::unique_ptr<MCStateMachine> machine;
  std::unique_ptr<IStateMachineHook> hook;
};
