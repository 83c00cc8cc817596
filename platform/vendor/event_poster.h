#pragma once
// Posts JSON documents to one https address from a worker thread of its own,
// one after the other, so the caller never waits for the network. Servers are
// verified, redirects are not followed, every request has a connect and a
// total time-out, and a reply is read up to a few KiB (a longer one fails the
// post). Events still queued when the poster goes away are dropped.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CEventPoster {
 public:
  // `caBundle`: the only certificates the server is checked against (empty: the system's).
  explicit CEventPoster(std::string url, std::string caBundle = {}, long connectTimeoutMs = 10000,
                        long totalTimeoutMs = 30000);
  ~CEventPoster();
  CEventPoster(const CEventPoster&) = delete;
  CEventPoster& operator=(const CEventPoster&) = delete;

  void Post(std::string json);
  // Returns once the queue is empty and no request runs.
  void Flush();

  // One synchronous POST of a JSON body to an https address; false with the
  // reason in `error`.
  static bool PostJson(const std::string& url, const std::string& caBundle, const std::string& json,
                       long connectTimeoutMs, long totalTimeoutMs, long* status, std::string* error);

  // The service answers with a status; more is refused.
  static constexpr std::size_t kMaxReplySize = 4 * 1024;

 private:
  void Run();

  const std::string url_;
  const std::string caBundle_;
  const long connectTimeoutMs_;
  const long totalTimeoutMs_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};
