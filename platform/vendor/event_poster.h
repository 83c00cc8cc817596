#pragma once
// Posts JSON documents to one address from a worker thread of its own, one
// after the other, so the caller never waits for the network. Only http and
// https are spoken, servers are verified, redirects are not followed, and
// every request has a connect and a total time-out. Events still queued when
// the poster goes away are dropped.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CEventPoster {
 public:
  explicit CEventPoster(std::string url, long connectTimeoutMs = 10000, long totalTimeoutMs = 30000);
  ~CEventPoster();
  CEventPoster(const CEventPoster&) = delete;
  CEventPoster& operator=(const CEventPoster&) = delete;

  void Post(std::string json);
  // Returns once the queue is empty and no request runs.
  void Flush();

  // One synchronous POST of a JSON body; false with the reason in `error`.
  static bool PostJson(const std::string& url, const std::string& json, long connectTimeoutMs,
                       long totalTimeoutMs, long* status, std::string* error);

 private:
  void Run();

  const std::string url_;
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
