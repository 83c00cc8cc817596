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
  write_ = write ? std::move(write) : WriteFn([](int fd, const void* data, size_t size) {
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
  fd_ = fd;
  avio_ = std::move(avio);
  position_ = end_ = wholeEnd_ = 0;
  kept_ = {};
  markCount_ = 0;
  writeError_ = 0;
  return 0;
}

int CqFFOutputIO::WritePacket(void* opaque, uint8_t* data, int size) {
  return static_cast<CqFFOutputIO*>(opaque)->Write(data, size);
}

int CqFFOutputIO::Write(const uint8_t* data, int size) {
  if (writeError_ != 0) return AVERROR(writeError_);
  for (int done = 0; done < size;) {
    const ssize_t n = write_(fd_, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      writeError_ = n < 0 ? errno : ENOSPC;
      // What did not fit is cut off, so the file ends whole; the next writes
      // are refused by the context.
      if (::ftruncate(fd_, wholeEnd_) == 0) end_ = wholeEnd_;
      markCount_ = 0;
      return AVERROR(writeError_);
    }
    done += static_cast<int>(n);
    position_ += n;
    if (position_ > end_) end_ = position_;
    // A write cut short by a full disk still brought these packets in whole.
    KeepMarksOnDisk();
  }
  return size;
}

void CqFFOutputIO::KeepMarksOnDisk() {
  int taken = 0;
  while (taken < markCount_ && marks_[taken].at <= end_) {
    wholeEnd_ = marks_[taken].at;
    kept_ = marks_[taken].progress;
    ++taken;
  }
  if (taken == 0) return;
  std::copy(marks_ + taken, marks_ + markCount_, marks_);
  markCount_ -= taken;
}

int CqFFOutputIO::MarkWhole(const Progress& progress) {
  if (!avio_ || writeError_ != 0) return 0;
  // Where the buffered bytes will end once they are in the file.
  const int64_t at = position_ + (avio_->buf_ptr - avio_->buffer);
  if (at <= wholeEnd_) return 0;
  if (markCount_ == kMarkCapacity) return Flush(progress);
  if (markCount_ > 0 && marks_[markCount_ - 1].at == at) {
    marks_[markCount_ - 1].progress = progress;
    return 0;
  }
  marks_[markCount_++] = {at, progress};
  return 0;
}

int64_t CqFFOutputIO::Seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<CqFFOutputIO*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(self->fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t to = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  if (to < 0) return AVERROR(errno);
  self->position_ = to;
  return to;
}

int CqFFOutputIO::Flush(const Progress& progress) {
  if (!avio_) return AVERROR(EBADF);
  avio_flush(avio_.get());
  if (writeError_ != 0) return AVERROR(writeError_);
  if (avio_->error < 0) return avio_->error;
  wholeEnd_ = end_;
  kept_ = progress;
  markCount_ = 0;
  return 0;
}

bool CqFFOutputIO::Patch(int64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || offset < 0 || offset + static_cast<int64_t>(size) > wholeEnd_) return false;
  return ::pwrite(fd_, data, size, offset) == static_cast<ssize_t>(size);
}

bool CqFFOutputIO::Read(int64_t offset, void* data, size_t size) const {
  return fd_ >= 0 && ::pread(fd_, data, size, offset) == static_cast<ssize_t>(size);
}

void CqFFOutputIO::Close() {
  if (avio_) {
    // Bytes still buffered go out unless a write already failed.
    if (writeError_ == 0) avio_flush(avio_.get());
    avio_.reset();
  }
  if (fd_ >= 0) {
    if (writeError_ != 0) (void)::ftruncate(fd_, wholeEnd_);
    ::close(fd_);
    fd_ = -1;
  }
}
