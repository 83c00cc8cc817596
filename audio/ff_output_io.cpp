#include "audio/ff_output_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "foundation/text_codec.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace {

// avio_open's own buffer size for files.
constexpr int kBufferSize = 32768;

}  // namespace

std::wstring SystemErrorCause(int error, const std::wstring& path) {
  return Utf8ToUnicodeStr(std::generic_category().message(error)) + L": " + path;
}

CqFFOutputIO::~CqFFOutputIO() { Close(); }

int CqFFOutputIO::Open(const std::string& utf8Path, WriteFn write) {
  Close();
  m_write = write ? std::move(write) : WriteFn([](int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
  });
  // Read access lets headers be read back; a file that may only be written
  // is written all the same.
  int fd = ::open(utf8Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return AVERROR(errno);
  ff::BufferPtr buffer(static_cast<uint8_t*>(av_malloc(kBufferSize)));
  ff::IoContextPtr avio(
      buffer ? avio_alloc_context(buffer.get(), kBufferSize, 1, this, nullptr, &WritePacket, &Seek) : nullptr);
  if (!avio) {
    ::close(fd);
    return AVERROR(ENOMEM);
  }
  buffer.release();  // the context's now
  m_fd = fd;
  m_avio = std::move(avio);
  m_position = m_end = m_wholeEnd = 0;
  m_kept = {};
  m_markCount = 0;
  m_writeError = 0;
  return 0;
}

int CqFFOutputIO::WritePacket(void* opaque, uint8_t* data, int size) {
  return static_cast<CqFFOutputIO*>(opaque)->Write(data, size);
}

int CqFFOutputIO::Write(const uint8_t* data, int size) {
  if (m_writeError != 0) return AVERROR(m_writeError);
  for (int done = 0; done < size;) {
    const ssize_t n = m_write(m_fd, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_writeError = n < 0 ? errno : ENOSPC;
      // What did not fit is cut off, so the file ends whole; the next writes
      // are refused by the context.
      if (::ftruncate(m_fd, m_wholeEnd) == 0) m_end = m_wholeEnd;
      m_markCount = 0;
      return AVERROR(m_writeError);
    }
    done += static_cast<int>(n);
    m_position += n;
    if (m_position > m_end) m_end = m_position;
    // A write cut short by a full disk still brought these packets in whole.
    KeepMarksOnDisk();
  }
  return size;
}

void CqFFOutputIO::KeepMarksOnDisk() {
  int taken = 0;
  while (taken < m_markCount && m_marks[taken].at <= m_end) {
    m_wholeEnd = m_marks[taken].at;
    m_kept = m_marks[taken].progress;
    ++taken;
  }
  if (taken == 0) return;
  std::copy(m_marks + taken, m_marks + m_markCount, m_marks);
  m_markCount -= taken;
}

int CqFFOutputIO::MarkWhole(const Progress& progress) {
  if (!m_avio || m_writeError != 0) return 0;
  // Where the buffered bytes will end once they are in the file.
  const int64_t at = m_position + (m_avio->buf_ptr - m_avio->buffer);
  if (at <= m_wholeEnd) return 0;
  if (m_markCount == kMarkCapacity) return Flush(progress);
  if (m_markCount > 0 && m_marks[m_markCount - 1].at == at) {
    m_marks[m_markCount - 1].progress = progress;
    return 0;
  }
  m_marks[m_markCount++] = {at, progress};
  return 0;
}

int64_t CqFFOutputIO::Seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<CqFFOutputIO*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(self->m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t to = ::lseek(self->m_fd, offset, whence & ~AVSEEK_FORCE);
  if (to < 0) return AVERROR(errno);
  self->m_position = to;
  return to;
}

int CqFFOutputIO::Flush(const Progress& progress) {
  if (!m_avio) return AVERROR(EBADF);
  avio_flush(m_avio.get());
  if (m_writeError != 0) return AVERROR(m_writeError);
  if (m_avio->error < 0) return m_avio->error;
  m_wholeEnd = m_end;
  m_kept = progress;
  m_markCount = 0;
  return 0;
}

bool CqFFOutputIO::Patch(int64_t offset, const void* data, size_t size) {
  if (m_fd < 0 || offset < 0 || offset + static_cast<int64_t>(size) > m_wholeEnd) return false;
  return ::pwrite(m_fd, data, size, offset) == static_cast<ssize_t>(size);
}

bool CqFFOutputIO::Read(int64_t offset, void* data, size_t size) const {
  return m_fd >= 0 && ::pread(m_fd, data, size, offset) == static_cast<ssize_t>(size);
}

void CqFFOutputIO::Close() {
  if (m_avio) {
    // Bytes still buffered go out unless a write already failed.
    if (m_writeError == 0) avio_flush(m_avio.get());
    m_avio.reset();
  }
  if (m_fd >= 0) {
    if (m_writeError != 0) (void)::ftruncate(m_fd, m_wholeEnd);
    ::close(m_fd);
    m_fd = -1;
  }
}
