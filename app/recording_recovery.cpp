#include "app/recording_recovery.h"

#include <filesystem>

#include "app/file_list_adapter.h"
#include "app/recording_journal.h"
#include "audio/ff_audio_presence.h"
#include "audio/ff_length_repair.h"
#include "audio/ff_mp4_rewrite.h"
#include "foundation/file_io.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"

namespace {

void Report(const std::wstring& text) { OutputDebugStringW((L"recovery: " + text + L"\n").c_str()); }

// The hidden files a write cut short beside the recording left: the
// ordinary file of an MP4 rewrite at stop, a length repair of an earlier
// start. The recording itself is always whole without them.
void RemoveLeftovers(const std::wstring& file) {
  std::error_code ec;
  std::filesystem::remove(ToFsPath(LengthRepairTempPath(file)), ec);
  std::filesystem::remove(Mp4RewritePartPath(UnicodeToUtf8Str(file)), ec);
}

}  // namespace

std::vector<std::wstring> RecoverCutRecordings(CRecordingJournal& journal, CAdpaterFilelist& list) {
  return RecoverCutRecordings(journal, journal.Files(), list);
}

std::vector<std::wstring> RecoverCutRecordings(CRecordingJournal& journal, const std::vector<std::wstring>& files,
                                               CAdpaterFilelist& list) {
  std::vector<std::wstring> recovered;
  CRecordFileList* store = list.GetStore();
  if (!store) return recovered;
  for (const std::wstring& file : files) {
    std::error_code ec;
    if (store->Find(file) >= 0 || !std::filesystem::is_regular_file(ToFsPath(file), ec)) {
      journal.Remove(file);
      continue;
    }
    RemoveLeftovers(file);
    // The date the recording was made, before a repair writes a new file.
    const std::wstring date = FileDateText(file);
    const CLengthRepair repair = RepairRecordingLength(file);
    Report(file + L": " + repair.detail);
    CMediaFacts facts;
    if (ProbeMediaFacts(file, &facts) && facts.durationSeconds > 0 && list.AddFile(file, date)) {
      recovered.push_back(file);
      Report(L"listed " + file);
    } else if (repair.outcome != CLengthRepair::kFailed && !RecordingHoldsAudio(file)) {
      // Cut before any of its audio reached the disk: the recorder's own
      // file holds nothing anybody could play, and would stay unlisted.
      std::error_code removeError;
      const bool removed = std::filesystem::remove(ToFsPath(file), removeError);
      Report((removed ? L"removed (no audio): " : L"not listed (no audio), not removed: ") + file);
    } else {
      // It may hold sound that its header does not tell: kept as it is.
      Report(L"not listed (unreadable): " + file);
    }
    journal.Remove(file);
  }
  return recovered;
}
