#pragma once
// Writes new tags into a recorded file without putting the recording at
// risk: the conversion engine copies the file's streams with the tags into a
// new file beside it, and only when that succeeded and the new file probes
// with the same streams and duration does it take the original's place, in
// one rename. A failed or cancelled write leaves the original as it was.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "audio/format_catalog.h"
#include "convert/convert_context.h"
#include "convert/tag_info.h"
#include "foundation/task_pool.h"
#include "platform/os/win_types.h"

// Posted to the tag dialog when a write ends; wParam is the result.
constexpr UINT WM_ID3_TASK_DONE = 12043;
enum : int { ID3_TASK_WRITTEN = 0, ID3_TASK_CANCELLED = -1, ID3_TASK_FAILED = -2 };

class CTaskId3 : public ITask {
 public:
  // `dialog` gets WM_ID3_TASK_DONE (may be null); `fileType` is the file's
  // catalogue type (FILE_TYPE_M4R writes the "ipod" container).
  CTaskId3(std::wstring path, MCTagInfo tags, HWND dialog, FileTypeId fileType);

  bool Run() override;
  // Cancels a write that has not replaced the file yet (any thread).
  bool Stop() override;

  // The result of the last run (ID3_TASK_*); ID3_TASK_FAILED before one.
  int GetResult() const { return m_result.load(); }
  // Told of the conversion's progress while it runs (not owned; tests).
  IConvertProgress* m_pProgress = nullptr;

 private:
  int Write();
  bool IsCancelled();

  std::mutex m_mutex;  // the context and the cancel flag
  std::unique_ptr<MCConvertContext> m_context;
  bool m_bCancelled = false;
  const MCTagInfo m_tags;
  const std::wstring m_path;
  const HWND m_hDialog;
  const FileTypeId m_fileType;
  std::atomic<int> m_result{ID3_TASK_FAILED};
};
