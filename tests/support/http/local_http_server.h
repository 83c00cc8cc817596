#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the tests of
// the online parts: it records every request and answers through a handler,
// one connection at a time, closing each after its answer. With a test
// certificate it speaks HTTPS (GnuTLS), and an answer can stream a body far
// larger than anything the test holds in memory.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
  // Bytes of 'x' streamed after `body` in blocks (the body is never built
  // whole); the sending stops when the client hangs up.
  std::size_t fill = 0;
  std::vector<std::pair<std::string, std::string>> headers = {};  // further header lines
};

// A self-signed certificate for 127.0.0.1 made for one test run: the
// server's key and certificate, and the certificate as the client's CA file.
class TestCertificate {
 public:
  explicit TestCertificate(const std::filesystem::path& folder);
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;
  bool Made() const { return made_; }
  const std::string& CaFile() const { return caFile_; }
  struct Keys;
  const Keys& Get() const { return *m_keys; }

 private:
  std::unique_ptr<Keys> m_keys;
  std::string caFile_;
  bool made_ = false;
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpTestResponse(const HttpTestRequest&)>;
  // Plain HTTP, or HTTPS with `certificate` (which must outlive the server).
  explicit LocalHttpServer(Handler handler, const TestCertificate* certificate = nullptr);
  ~LocalHttpServer();

  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<HttpTestRequest> Requests();
  // Body bytes sent so far, over all answers.
  std::size_t BytesSent() const { return sent_; }

 private:
  struct Connection;
  void Serve();
  void Answer(Connection& connection);

  Handler handler_;
  const TestCertificate* certificate_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::mutex m_mutex;
  std::vector<HttpTestRequest> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (bound, then closed).
int UnusedLocalPort();
