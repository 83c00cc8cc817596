/*
 * Rewrites a media file with new tags through a temporary copy. Run calls Write, stores its code
 * and posts it to the dialog; Write probes the original, converts into a reserved file beside it,
 * compares the streams of both, syncs the copy and renames it over the original. Stop may come
 * from another thread: it sets a flag that Write reads between its steps and halts a conversion
 * under way through the shared context, both under the mutex.
 */
#include "ui/dialogs/task_id3.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "convert/media_probe.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

namespace {

void Report(const std::wstring& text) { OutputDebugStringW((L"tags: " + text + L"\n").c_str()); }

std::wstring ErrnoText() { return Utf8ToUnicodeStr(std::strerror(errno)); }

// A copy of the streams: the same kinds, codecs and formats, and a duration
// within what a container's rounding may move (50 ms, or 0.5 % of a long file).
bool SameStreams(const MCMediaInfo& a, const MCMediaInfo& b) {
  // Streams are compared pairwise by position, so the copy must keep their order within each kind.
  if (a.audioStreams.size() != b.audioStreams.size() || a.videoStreams.size() != b.videoStreams.size()) return false;
  for (size_t i = 0; i < a.audioStreams.size(); ++i) {
    const MCAudioStreamInfo &x = a.audioStreams[i], &y = b.audioStreams[i];
    if (x.codecId != y.codecId || x.sampleRate != y.sampleRate || x.channels != y.channels) return false;
  }
  for (size_t i = 0; i < a.videoStreams.size(); ++i) {
    if (a.videoStreams[i].codecId != b.videoStreams[i].codecId) return false;
  }
  if ((a.duration < 0) != (b.duration < 0)) return false;
  // Two negative durations count as equal. A 60 s file may differ by 0.3 s; below 10 s the 0.05 s
  // floor applies.
  return a.duration < 0 || std::fabs(a.duration - b.duration) <= std::max(0.05, a.duration * 0.005);
}

// Makes the written file durable and gives it the original's permissions.
bool PrepareReplacement(const std::string& original, const std::string& replacement) {
  struct stat st {};
  if (::stat(original.c_str(), &st) != 0) return false;
  const int fd = ::open(replacement.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The data must reach the disk before the rename, or a power loss could leave the original's
  // name on an incomplete file.
  const bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// A rename is a change to the folder, so the folder is synced to make it last. A failure is
// ignored, since the file is already replaced by then.
void SyncFolder(const std::string& file) {
  const std::string folder = UnicodeToUtf8Str(GetDirOfPath(Utf8ToUnicodeStr(file)));
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

CTaskId3::CTaskId3(std::wstring path, MCTagInfo tags, HWND dialog, FileTypeId fileType)
    : m_tags(std::move(tags)), m_path(std::move(path)), m_hDialog(dialog), m_fileType(fileType) {}

bool CTaskId3::IsCancelled() {
  std::lock_guard lock(m_mutex);
  return m_bCancelled;
}

bool CTaskId3::Stop() {
  std::lock_guard lock(m_mutex);
  m_bCancelled = true;
  if (m_context) m_context->running = false;
  return true;
}

bool CTaskId3::Run() {
  const int code = Write();
  // Stored before the message is posted, so the dialog finds it in GetResult.
  m_result = code;
  if (m_hDialog) ::PostMessage(m_hDialog, WM_ID3_TASK_DONE, static_cast<WPARAM>(code), 0);
  return true;
}

int CTaskId3::Write() {
  const std::string original = UnicodeToUtf8Str(m_path);
  MCMediaProbe probe;
  const std::unique_ptr<MCMediaInfo> before = probe.Open(original.c_str());
  if (!before) {
    Report(L"not a readable media file: " + m_path);
    return ID3_TASK_FAILED;
  }

  MCConvertParams job;
  job.allowStreamCopy = 1;
  job.tags = m_tags;
  job.container = m_fileType == FILE_TYPE_M4R ? "ipod" : "";

  // A free name beside the file, reserved at once. Where nothing can be
  // created no conversion starts: the name handed back would not be ours.
  const std::wstring temp = MakeUniqueOutputPath(m_path, false);
  const std::string written = UnicodeToUtf8Str(temp);
  struct stat st {};
  // Getting m_path itself back must end here, or the conversion would write onto the original and
  // the cleanup below would delete it.
  if (temp == m_path || ::stat(written.c_str(), &st) != 0 || st.st_size != 0) {
    Report(L"cannot create a file beside " + m_path);
    return ID3_TASK_FAILED;
  }

  int rc = -1;
  {
    // The lock covers creating and destroying the context but not the long Run, so Stop can get in
    // to halt it and cannot meet a freed context. A Stop that came earlier leaves rc at -1.
    std::unique_lock lock(m_mutex);
    if (!m_bCancelled) {
      m_context = std::make_unique<MCConvertContext>();
      m_context->progress = m_pProgress;
      MCConvertContext* context = m_context.get();
      lock.unlock();
      rc = context->Run(original, written, job);
      lock.lock();
      if (rc != 0) Report(L"writing " + temp + L" failed: " + Utf8ToUnicodeStr(context->LastError().text));
      m_context.reset();
    }
  }

  bool replaced = false;
  if (rc == 0 && !IsCancelled()) {
    MCMediaProbe check;
    const std::unique_ptr<MCMediaInfo> after = check.Open(written.c_str());
    if (!after || !SameStreams(*before, *after)) {
      Report(L"the written file differs from " + m_path + L" in its streams; the file is kept as it was");
    } else if (!PrepareReplacement(original, written)) {
      Report(L"cannot make " + temp + L" durable: " + ErrnoText());
    } else if (!IsCancelled()) {
      // rename() replaces in one step: at every moment the path names either
      // the old file or the new one.
      replaced = ::rename(written.c_str(), original.c_str()) == 0;
      if (replaced) {
        SyncFolder(original);
      } else {
        Report(L"cannot replace " + m_path + L": " + ErrnoText());
      }
    }
  }
  // After a successful rename the temporary name is gone; in the other cases the copy is removed.
  if (replaced) return ID3_TASK_WRITTEN;
  ::unlink(written.c_str());
  return IsCancelled() ? ID3_TASK_CANCELLED : ID3_TASK_FAILED;
}
