#pragma once
// One running instance per user: the named mutex of the program becomes an
// exclusive flock on "<name>.lock" in $XDG_RUNTIME_DIR. The first instance
// listens on the Unix socket "<name>.sock" in the same folder; a later one
// asks it there to bring its main window (by class and title) to the front.
// A request from another user is refused (the peer's uid is checked).
//
// The folder is used only when it is the user's alone (IsPrivateFolder: the
// user's, mode 0700), and is never changed; otherwise "quillmark-<uid>" in
// the temporary folder ($TMPDIR, else /tmp), or in the user's cache folder
// when another user holds that name there, is made private
// (EnsurePrivateFolder) and used.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>

class SingleInstance {
 public:
  // Tries to take the lock of `name` (letters, digits, '_' and '-').
  explicit SingleInstance(const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another process of this user holds the lock. When the lock
  // cannot be made at all (Error() says why) the process counts as first.
  bool IsFirst() const { return first_; }
  bool AlreadyExists() const { return !first_; }
  const std::string& Error() const { return error_; }

  // First instance: serves bring-to-front requests on the UI thread's main
  // loop; the handler answers whether it found the window. Requests are read
  // as their bytes come, never waited for, so no client can hold the loop;
  // one that has not sent its whole request within `requestTimeoutMs` is
  // dropped, and of more than kMaxPendingRequests unfinished ones the oldest.
  // The debug output tells the first request dropped or refused at once and
  // the later ones as a count, at most once every kDropReportIntervalMs: a
  // flood of requests does not flood it.
  using ActivateHandler = std::function<bool(const std::wstring& windowClass, const std::wstring& title)>;
  static constexpr int kRequestTimeoutMs = 1000;
  static constexpr std::size_t kMaxPendingRequests = 8;
  static constexpr int kDropReportIntervalMs = 10000;
  bool ServeActivation(ActivateHandler handler, int requestTimeoutMs = kRequestTimeoutMs);

  // Later instance: asks the first to bring its window up; true when the
  // first instance answered that it did. Waits at most `timeoutMs`.
  bool RequestActivation(const std::wstring& windowClass, const std::wstring& title, int timeoutMs = 3000);

  // The folder of the lock and the socket; empty when no private one can be had.
  static std::filesystem::path RuntimeFolder();

 private:
  class PendingRequest;
  void OnConnection();
  void OnRequestBytes(PendingRequest* request);
  void DropRequest(PendingRequest* request, const char* why);
  // Tells a dropped or refused request (see ServeActivation).
  void TellDropped(const char* why);
  void TellDroppedCount();
  std::unique_ptr<PendingRequest> TakeRequest(PendingRequest* request);
  static int OnReadable(int fd, unsigned condition, void* self);

  std::string name_;
  std::filesystem::path lockPath_, socketPath_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  unsigned sourceId_ = 0;
  bool first_ = true;
  std::string error_;
  ActivateHandler handler_;
  int requestTimeoutMs_ = kRequestTimeoutMs;
  std::list<std::unique_ptr<PendingRequest>> pending_;  // oldest first
  std::int64_t droppedToldMs_ = 0;     // when a drop was last told
  std::uint64_t droppedUntold_ = 0;    // drops since then
  std::string lastDropped_;            // why the last of them was
  unsigned dropReportSource_ = 0;      // tells the count once the interval is over
};
