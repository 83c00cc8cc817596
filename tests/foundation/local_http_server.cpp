/*
 * Runs a small HTTP server on a background thread so that client tests can talk to a real socket.
 * The constructor binds and listens before starting the thread, so a client can connect as soon as
 * it returns. Serve accepts a connection, and Answer reads one request, records it, asks the
 * handler and sends the reply. The stop flag is polled in the waits, and the mutex guards the
 * recorded requests, which the test thread reads by copy.
 */
#include "tests/foundation/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// The port is left at 0 in the zeroed address, so the kernel picks a free one and getsockname
// reads it back. The socket is bound but not yet listening, and the caller must close it.
int BindLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind failed");
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    // The 50 ms timeout bounds how long a raised stop flag goes unnoticed. A closed peer also
    // counts as readable; recv then reports the end.
    const int n = poll(&p, 1, 50);
    if (n > 0) return true;
    if (n < 0) return false;
  }
  return false;
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
    // would end the test process. A send may take just part of the bytes, hence the loop.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

int HttpTestRequest::Count(const std::string& line) const {
  int count = 0;
  for (const auto& [name, value] : headers) {
    // Case is ignored in the value as well as in the name.
    if (Lower(name + ": " + value) == Lower(line)) ++count;
  }
  return count;
}

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
  // A proxy from the environment must not carry loopback requests away.
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  listenFd_ = BindLoopback(port_);
  if (listen(listenFd_, 16) != 0) throw std::runtime_error("listen failed");
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  stop_ = true;
  // Join before closing: the thread still polls and accepts on this descriptor until it ends.
  thread_.join();
  close(listenFd_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpTestRequest> LocalHttpServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::Serve() {
  while (WaitReadable(listenFd_, stop_)) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
    close(fd);
  }
}

void LocalHttpServer::Answer(int fd) {
  std::string data;
  char buffer[4096];
  auto receive = [&] {
    if (!WaitReadable(fd, stop_)) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t headEnd;
  // headEnd is where the last header line ends, so the body starts four bytes later. Body bytes
  // that arrived along with the head stay in data.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (!receive()) return;
  }
  HttpTestRequest request;
  std::size_t lineStart = 0;
  std::size_t contentLength = 0;
  for (bool first = true; lineStart < headEnd; first = false) {
    const std::size_t lineEnd = data.find("\r\n", lineStart);
    const std::string line = data.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 2;
    if (first) {
      const auto a = line.find(' '), b = line.rfind(' ');
      request.method = line.substr(0, a);
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4,
      // "/a".
      request.target = line.substr(a + 1, b - a - 1);
      continue;
    }
    const auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    if (Lower(name) == "content-length") contentLength = std::stoul(value);
    request.headers.emplace_back(name, value);
  }
  // Without a Content-Length header the length stays 0 and the body is empty.
  while (data.size() < headEnd + 4 + contentLength) {
    if (!receive()) return;
  }
  request.body = data.substr(headEnd + 4, contentLength);
  {
    // Recorded before the handler and the delay, so a test can see a request whose answer is still
    // pending. The lock ends with this block, which lets the handler call Requests without
    // deadlock.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }

  const HttpTestResponse response = handler_(request);
  // Sleeps in 20 ms steps so that shutdown can cut the delay short; a delay of 50 ms is rounded up
  // to 60.
  for (auto waited = std::chrono::milliseconds(0); waited < response.delay && !stop_;
       waited += std::chrono::milliseconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\nConnection: close\r\n"
                     "Content-Type: text/plain; charset=utf-8\r\n";
  if (!response.chunked) {
    SendAll(fd, head + "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n" + response.body);
    return;
  }
  SendAll(fd, head + "Transfer-Encoding: chunked\r\n\r\n");
  // The added 1 keeps the step above zero and the count at three or less: 10 bytes give a step of
  // 4 and chunks of 4, 4 and 2. An empty body sends just the closing zero chunk.
  const std::size_t piece = response.body.size() / 3 + 1;
  for (std::size_t at = 0; at < response.body.size(); at += piece) {
    const std::string chunk = response.body.substr(at, piece);
    char size[32];
    // Chunk sizes are hexadecimal, so 10 bytes are announced as "a".
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    SendAll(fd, size + chunk + "\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SendAll(fd, "0\r\n\r\n");
}

int UnusedLocalPort() {
  int port = 0;
  close(BindLoopback(port));
  return port;
}
