/*
 * Decides by a file lock which process of a user is the first, and lets a later one ask it over a
 * Unix socket to raise its window. The constructor picks the folder and tries the lock; after that
 * the first process calls ServeActivation and a later one RequestActivation. On the serving side,
 * main loop callbacks lead a connection from OnConnection through a PendingRequest to
 * OnRequestBytes, which runs the handler and sends one byte back. The list pending_ owns the
 * unfinished requests. No mutex guards this state, so it belongs to the main loop's thread.
 */
#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/os/debug_output.h"
#include "platform/os/descriptor_io.h"
#include "platform/os/private_files.h"
#include "platform/os/utf8_text.h"

namespace {

// GLib gives microseconds. The monotonic clock does not jump when the wall clock is set, so
// intervals measured with it hold.
std::int64_t MonotonicMs() { return g_get_monotonic_time() / 1000; }

// Request record: "QMA1", class length, title length (u32 each, UTF-8 bytes), texts.
constexpr char kMagic[4] = {'Q', 'M', 'A', '1'};
// Counted in UTF-8 bytes for each text; the sender and the reader both check it.
constexpr std::uint32_t kMaxText = 1024;

// The name becomes part of two file names: without '/' and '.' it cannot lead out of the folder.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!g_ascii_isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  const std::string& s = path.native();
  // The terminator needs a byte too: with Linux's 108-byte sun_path the longest path that fits has
  // 107 bytes.
  if (s.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, s.c_str(), s.size() + 1);
  return true;
}

}  // namespace

// Both processes must come to the same folder here. With different ones they would lock different
// files, and each would count as first.
std::filesystem::path SingleInstance::RuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && dir[0] == '/') {
    // The session's folder, which every program of the user's shares: it is
    // taken as it is or not at all, never changed here.
    if (IsPrivateFolder(dir)) return dir;
    OutputDebugStringA(("single instance: XDG_RUNTIME_DIR " + std::string(dir) +
                        " is not a folder of this user's alone (owner and mode 0700); a private one is used\n")
                           .c_str());
  }
  // The user id keeps the folders of several users apart in a shared temporary folder.
  const std::string own = "quillmark-" + std::to_string(geteuid());
  // A private one in the shared temporary folder, unless another user has
  // taken its name there; then one in the user's own cache folder.
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec || temp.empty()) temp = "/tmp";
  if (std::filesystem::path shared = temp / own; EnsurePrivateFolder(shared)) return shared;
  std::filesystem::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    return {};
  }
  if (std::filesystem::path mine = cache / own; EnsurePrivateFolder(mine)) return mine;
  return {};
}

SingleInstance::SingleInstance(const std::string& name) : name_(name) {
  if (!ValidName(name)) {
    error_ = "invalid instance name";
    return;
  }
  std::filesystem::path folder = RuntimeFolder();
  if (folder.empty()) {
    error_ = "no private runtime folder for the instance lock";
    OutputDebugStringA(("single instance: " + error_ + "\n").c_str());
    return;
  }
  // Both paths are set before the lock is tried, because a process that loses it still needs
  // socketPath_ for RequestActivation.
  lockPath_ = folder / (name + ".lock");
  socketPath_ = folder / (name + ".sock");
  // An flock lasts as long as any descriptor of the same open file. O_CLOEXEC keeps a program
  // started from here from inheriting one and holding the lock after this process has ended;
  // O_NOFOLLOW refuses a symbolic link in the file's place.
  lockFd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    error_ = "cannot open " + lockPath_.string() + ": " + std::strerror(errno);
    OutputDebugStringA(("single instance: " + error_ + "\n").c_str());
    return;
  }
  // Only an interrupted call is tried again. A lock held elsewhere clears first_; on another error
  // first_ stays true, but lockFd_ is -1 and ServeActivation then refuses to serve.
  while (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      first_ = false;
    } else {
      error_ = "cannot lock " + lockPath_.string() + ": " + std::strerror(errno);
      OutputDebugStringA(("single instance: " + error_ + "\n").c_str());
    }
    close(lockFd_);
    lockFd_ = -1;
    return;
  }
}

SingleInstance::~SingleInstance() {
  pending_.clear();
  // The report timer holds a pointer to this object, so it goes first; drops it had not told yet
  // are told now.
  if (dropReportSource_) g_source_remove(dropReportSource_);
  TellDroppedCount();
  if (sourceId_) g_source_remove(sourceId_);
  // The socket file is removed while the lock is still held. After the lock is released a new
  // first instance could have bound its own socket there, and the unlink would take that one away.
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(socketPath_.c_str());
  }
  if (lockFd_ >= 0) close(lockFd_);  // releases the lock; the file stays for the next one
}

bool SingleInstance::ServeActivation(ActivateHandler handler, int requestTimeoutMs) {
  if (!first_ || lockFd_ < 0) return false;
  handler_ = std::move(handler);
  requestTimeoutMs_ = requestTimeoutMs;
  // A repeated call only replaces the handler and the timeout. Requests already pending keep the
  // timeout they started with.
  if (listenFd_ >= 0) return true;
  sockaddr_un addr;
  if (!FillAddress(socketPath_, &addr)) {
    error_ = "socket path too long: " + socketPath_.string();
    OutputDebugStringA(("single instance: " + error_ + "\n").c_str());
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // bind fails on a path that exists, so the old socket file has to go first.
  unlink(socketPath_.c_str());  // a socket left by a crashed instance; we hold the lock
  // Gives the socket file mode 0600 from the moment it exists. The mask belongs to the whole
  // process, hence it is put back right after bind.
  mode_t old = umask(0177);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  umask(old);
  if (rc != 0 || listen(fd, 8) != 0) {
    error_ = "cannot listen on " + socketPath_.string() + ": " + std::strerror(errno);
    OutputDebugStringA(("single instance: " + error_ + "\n").c_str());
    close(fd);
    return false;
  }
  listenFd_ = fd;
  sourceId_ = g_unix_fd_add(fd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::OnReadable), this);
  return true;
}

int SingleInstance::OnReadable(int, unsigned, void* self) {
  static_cast<SingleInstance*>(self)->OnConnection();
  return G_SOURCE_CONTINUE;
}

// One connection whose request is still coming in. Its bytes are read as
// the main loop sees them arrive, without waiting; the request is dropped
// when it is not all there in time.
class SingleInstance::PendingRequest {
 public:
  enum class State { Incomplete, Complete, Broken };

  PendingRequest(SingleInstance* owner, int fd, int timeoutMs) : owner_(owner), fd_(fd) {
    // G_IO_HUP and G_IO_ERR wake the reader too, so a client that hangs up early is noticed at
    // once and not only at the timeout.
    readSource_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &OnBytes, this);
    // The time runs from the accept, and arriving bytes do not restart it: a client sending one
    // byte now and then is still cut off.
    timeoutSource_ = g_timeout_add(static_cast<guint>(timeoutMs), &OnTimeOut, this);
  }
  ~PendingRequest() {
    // The sources go before the descriptor is closed, since its number may be given to another
    // file while a source still watches it.
    StopWatching();
    close(fd_);
  }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  int Fd() const { return fd_; }
  const std::string& WindowClass() const { return class_; }
  const std::string& Title() const { return title_; }

  void StopWatching() {
    if (readSource_) g_source_remove(readSource_);
    if (timeoutSource_) g_source_remove(timeoutSource_);
    // With the ids at zero a second call does nothing: OnRequestBytes stops the watching early,
    // and the destructor calls this again.
    readSource_ = timeoutSource_ = 0;
  }

  // Takes what has come so far, and no byte past the request.
  State Read() {
    // Reads the 12-byte head first, then the texts whose lengths it gives. A class of 4 bytes and
    // a title of 3 make need 12 + 4 + 3 = 19, so after the head at most 7 more bytes are asked
    // for. With both lengths zero the request is complete after the head.
    for (;;) {
      size_t need = kHeadSize;
      if (bytes_.size() >= kHeadSize) {
        std::uint32_t classLength, titleLength;
        std::memcpy(&classLength, bytes_.data() + 4, 4);
        std::memcpy(&titleLength, bytes_.data() + 8, 4);
        // Checked before the lengths are used, which bounds a request to 12 + 2 * 1024 = 2060
        // bytes.
        if (std::memcmp(bytes_.data(), kMagic, 4) != 0 || classLength > kMaxText || titleLength > kMaxText)
          return State::Broken;
        need = kHeadSize + classLength + titleLength;
        if (bytes_.size() == need) {
          class_ = bytes_.substr(kHeadSize, classLength);
          title_ = bytes_.substr(kHeadSize + classLength);
          return State::Complete;
        }
      }
      char chunk[512];
      const ssize_t n = read(fd_, chunk, std::min(sizeof chunk, need - bytes_.size()));
      if (n > 0) {
        bytes_.append(chunk, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return State::Incomplete;
      } else {
        return State::Broken;  // closed before the whole request came, or failed
      }
    }
  }

 private:
  static constexpr size_t kHeadSize = 12;

  // Both hand the request to its owner, which may end it; the owner removes
  // the sources then.
  static gboolean OnBytes(gint, GIOCondition, gpointer self) {
    auto* request = static_cast<PendingRequest*>(self);
    request->owner_->OnRequestBytes(request);
    return G_SOURCE_CONTINUE;
  }
  static gboolean OnTimeOut(gpointer self) {
    auto* request = static_cast<PendingRequest*>(self);
    // DropRequest destroys the request and with it this very source, so nothing of the request may
    // be used afterwards. GLib accepts G_SOURCE_CONTINUE from a source already removed.
    request->owner_->DropRequest(request, "a request that did not come in time");
    return G_SOURCE_CONTINUE;
  }

  SingleInstance* owner_;
  int fd_;
  unsigned readSource_ = 0;
  unsigned timeoutSource_ = 0;
  std::string bytes_;
  std::string class_, title_;
};

void SingleInstance::OnConnection() {
  // What is waiting now, a bounded number at a time: the loop goes on
  // between them.
  for (size_t taken = 0; taken < kMaxPendingRequests; ++taken) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // An interrupted accept uses up one of the turns. Connections still queued when the turns
      // are over keep the listening socket readable, so the loop calls again.
      if (errno == EINTR) continue;
      return;
    }
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The kernel supplies the peer's user id, and it is checked before a byte of the request is
    // read.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
      TellDropped("a request from another user");
      close(fd);
      continue;
    }
    // New requests join at the back, so the front is the oldest. Dropping it first keeps the list
    // at kMaxPendingRequests or fewer.
    if (pending_.size() >= kMaxPendingRequests)
      DropRequest(pending_.front().get(), "the oldest unfinished request, for a newer one");
    pending_.push_back(std::make_unique<PendingRequest>(this, fd, requestTimeoutMs_));
  }
}

// Once DropRequest or TakeRequest has been called, pending no longer belongs to the list; after a
// drop it points to a destroyed object.
void SingleInstance::OnRequestBytes(PendingRequest* pending) {
  switch (pending->Read()) {
    case PendingRequest::State::Incomplete:
      return;
    case PendingRequest::State::Broken:
      DropRequest(pending, "a malformed request");
      return;
    case PendingRequest::State::Complete:
      break;
  }
  // Off the list and unwatched before the handler runs: a loop it runs
  // meanwhile sees the request no more.
  std::unique_ptr<PendingRequest> request = TakeRequest(pending);
  if (!request) return;
  request->StopWatching();
  // Without a handler the answer is '0', as for a window not found.
  const bool found =
      handler_ ? handler_(Utf8ToWideLenient(request->WindowClass()), Utf8ToWideLenient(request->Title())) : false;
  // One byte into a fresh connection's empty buffer: never a wait.
  const char answer = found ? '1' : '0';
  send(request->Fd(), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void SingleInstance::DropRequest(PendingRequest* request, const char* why) {
  TellDropped(why);
  // The returned owner is not kept, so the request is destroyed here, which removes its sources
  // and closes its connection.
  TakeRequest(request);
}

void SingleInstance::TellDropped(const char* why) {
  ++droppedUntold_;
  lastDropped_ = why;
  const std::int64_t now = MonotonicMs();
  // Zero means nothing was told yet. A first drop at 50000 ms is told at once; one at 53000 starts
  // a timer for the remaining 7000 ms, and further drops until then only raise the count.
  if (droppedToldMs_ == 0 || now - droppedToldMs_ >= kDropReportIntervalMs) {
    droppedToldMs_ = now;
    TellDroppedCount();
    return;
  }
  // Told as a count when the interval is over, whether more come or not.
  if (dropReportSource_) return;
  const auto left = static_cast<guint>(kDropReportIntervalMs - (now - droppedToldMs_));
  dropReportSource_ = g_timeout_add(left, [](gpointer self) -> gboolean {
    auto* instance = static_cast<SingleInstance*>(self);
    instance->dropReportSource_ = 0;
    // The report starts a new interval, so a drop right after it waits again.
    instance->droppedToldMs_ = MonotonicMs();
    instance->TellDroppedCount();
    return G_SOURCE_REMOVE;
  }, this);
}

void SingleInstance::TellDroppedCount() {
  if (droppedUntold_ == 0) return;
  const std::string line =
      droppedUntold_ == 1 ? "single instance: dropped " + lastDropped_ + "\n"
                          : "single instance: dropped " + std::to_string(droppedUntold_) +
                                " requests since the last line (the last: " + lastDropped_ + ")\n";
  droppedUntold_ = 0;
  OutputDebugStringA(line.c_str());
}

std::unique_ptr<SingleInstance::PendingRequest> SingleInstance::TakeRequest(PendingRequest* request) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->get() != request) continue;
    // Ownership moves out before the erase, which would otherwise destroy the request.
    std::unique_ptr<PendingRequest> taken = std::move(*it);
    pending_.erase(it);
    return taken;
  }
  return nullptr;
}

bool SingleInstance::RequestActivation(const std::wstring& windowClass, const std::wstring& title, int timeoutMs) {
  if (socketPath_.empty()) return false;
  sockaddr_un addr;
  if (!FillAddress(socketPath_, &addr)) return false;
  std::string cls = WideToUtf8Lenient(windowClass), ttl = WideToUtf8Lenient(title);
  // Too long a text is refused here rather than cut, as the other side would drop the request as
  // malformed.
  if (cls.size() > kMaxText || ttl.size() > kMaxText) return false;
  std::string request(kMagic, 4);
  // The lengths go in host byte order, which both ends share because a Unix socket stays on one
  // machine.
  std::uint32_t lens[2] = {static_cast<std::uint32_t>(cls.size()), static_cast<std::uint32_t>(ttl.size())};
  request.append(reinterpret_cast<const char*>(lens), sizeof(lens));
  request += cls;
  request += ttl;

  // One deadline covers the connection attempts, the sending and the wait for the answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The first instance may have taken the lock and not be listening yet.
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      ucred cred{};
      socklen_t len = sizeof(cred);
      // Only our own first instance is told anything.
      bool ours = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
      char answer = 0;
      bool ok = ours && SendAll(fd, request.data(), request.size(), deadline) &&
                ReceiveAll(fd, &answer, 1, deadline);
      close(fd);
      return ok && answer == '1';
    }
    close(fd);
    // Gives up when the next attempt would fall on or after the deadline; a timeout of 50 ms or
    // less therefore allows a single attempt.
    if (std::chrono::steady_clock::now() + std::chrono::milliseconds(50) >= deadline) return false;
    g_usleep(50 * 1000);
  }
}
