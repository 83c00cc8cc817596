#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the HTTP client
// tests: it records every request and answers through a handler, one
// connection at a time, closing each after its answer.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpTestRequest {
  std::string method;
  std::string target;  // as sent, still percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int Count(const std::string& line) const;  // how often "Name: value" was sent
};

struct HttpTestResponse {
  int status = 200;
  std::string body;
  bool chunked = false;  // send the body in a few chunks
  std::chrono::milliseconds delay{0};  // wait before answering
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;
  explicit LocalHttpServer(Handler handler);
  ~LocalHttpServer();

  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<HttpTestRequest> Requests();

 private:
  void Serve();
  void Answer(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<HttpTestRequest> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (bound, then closed).
int UnusedLocalPort();
