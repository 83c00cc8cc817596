/*
 * Runs a small HTTP or HTTPS server on its own thread inside the test process. The constructor
 * binds and listens before it starts that thread, so a client can connect as soon as the object
 * exists. The thread takes one connection at a time: handshake if there is a certificate, one
 * request read and recorded under the mutex, the handler called, the answer sent. The atomic stop
 * flag, checked in the waits, ends the thread when the server is destroyed.
 */
#include "tests/support/http/local_http_server.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace {

// A proxy from the environment must not carry loopback requests away. Set
// while the process loads, before any thread: a setenv that adds a name
// moves the environment, and a GLib or fontconfig thread reading it at that
// moment reads freed memory.
[[maybe_unused]] const bool kLoopbackBypassesProxies = [] {
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  return true;
}();

// The zeroed address leaves the port 0, which asks the kernel for a free one; getsockname then
// tells which it gave. The caller owns the descriptor, which is bound but not yet listening.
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

// Polls in slices of 50 ms, so a raised stop flag is noticed soon even when the peer stays silent.
// A hang-up also counts as readable; the read that follows reports it.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, 50);
    if (n > 0) return true;
    if (n < 0) return false;
  }
  return false;
}

std::string Lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// GnuTLS's own sending would raise SIGPIPE when the client has hung up.
ssize_t Push(gnutls_transport_ptr_t fd, const void* data, size_t size) {
  // The transport pointer is the descriptor's number itself, not an address.
  return send(static_cast<int>(reinterpret_cast<intptr_t>(fd)), data, size, MSG_NOSIGNAL);
}

}  // namespace

// ---- the certificate

struct TestCertificate::Keys {
  // Null marks what was never created, which the destructor relies on after an early return of the
  // constructor.
  gnutls_x509_privkey_t key = nullptr;
  gnutls_x509_crt_t certificate = nullptr;
  gnutls_certificate_credentials_t credentials = nullptr;
};

// A failing step returns early instead of throwing, and Made() stays false. The CA file may exist
// by then, so Made() is the sign of success, not CaFile().
TestCertificate::TestCertificate(const std::filesystem::path& folder) : m_keys(std::make_unique<Keys>()) {
  gnutls_global_init();
  Keys& k = *m_keys;
  if (gnutls_x509_privkey_init(&k.key) < 0 ||
      gnutls_x509_privkey_generate(k.key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0) < 0 ||
      gnutls_x509_crt_init(&k.certificate) < 0)
    return;
  const unsigned char serial[8] = {0x11, 2, 3, 4, 5, 6, 7, 8};
  const unsigned char loopback[4] = {127, 0, 0, 1};
  const std::time_t now = std::time(nullptr);
  // Clients match an IP address in the URL against the alternative name, here its four raw bytes.
  // The certificate is marked as a CA and signed with its own key, so it can serve as its own
  // trust anchor. It is valid from an hour ago for two days ahead (2 * 86400 s).
  if (gnutls_x509_crt_set_version(k.certificate, 3) < 0 ||
      gnutls_x509_crt_set_serial(k.certificate, serial, sizeof serial) < 0 ||
      gnutls_x509_crt_set_activation_time(k.certificate, now - 3600) < 0 ||
      gnutls_x509_crt_set_expiration_time(k.certificate, now + 2 * 86400) < 0 ||
      gnutls_x509_crt_set_dn(k.certificate, "CN=127.0.0.1", nullptr) < 0 ||
      gnutls_x509_crt_set_subject_alt_name(k.certificate, GNUTLS_SAN_IPADDRESS, loopback, sizeof loopback,
                                           GNUTLS_FSAN_SET) < 0 ||
      gnutls_x509_crt_set_basic_constraints(k.certificate, 1, -1) < 0 ||
      gnutls_x509_crt_set_key_usage(k.certificate, GNUTLS_KEY_DIGITAL_SIGNATURE | GNUTLS_KEY_KEY_CERT_SIGN) < 0 ||
      gnutls_x509_crt_set_key_purpose_oid(k.certificate, GNUTLS_KP_TLS_WWW_SERVER, 0) < 0 ||
      gnutls_x509_crt_set_key(k.certificate, k.key) < 0 ||
      gnutls_x509_crt_sign2(k.certificate, k.certificate, k.key, GNUTLS_DIG_SHA256, 0) < 0)
    return;
  gnutls_datum_t pem{};
  if (gnutls_x509_crt_export2(k.certificate, GNUTLS_X509_FMT_PEM, &pem) < 0) return;
  caFile_ = (folder / "test-ca.pem").string();
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // client reads it.
  std::ofstream(caFile_, std::ios::binary).write(reinterpret_cast<const char*>(pem.data), pem.size);
  gnutls_free(pem.data);
  if (gnutls_certificate_allocate_credentials(&k.credentials) < 0 ||
      gnutls_certificate_set_x509_key(k.credentials, &k.certificate, 1, k.key) < 0)
    return;
  made_ = true;
}

TestCertificate::~TestCertificate() {
  if (m_keys->credentials) gnutls_certificate_free_credentials(m_keys->credentials);
  if (m_keys->certificate) gnutls_x509_crt_deinit(m_keys->certificate);
  if (m_keys->key) gnutls_x509_privkey_deinit(m_keys->key);
  gnutls_global_deinit();
}

// ---- one connection, plain or TLS

struct LocalHttpServer::Connection {
  int fd = -1;
  gnutls_session_t tls = nullptr;
  const std::atomic<bool>& stop;

  Connection(int socket, const std::atomic<bool>& stopFlag) : fd(socket), stop(stopFlag) {}
  // Sends the closing alert without waiting for the client's. The socket must still be open here,
  // so Serve closes it only afterwards.
  ~Connection() {
    if (tls) {
      gnutls_bye(tls, GNUTLS_SHUT_WR);
      gnutls_deinit(tls);
    }
  }

  bool StartTls(const TestCertificate& certificate) {
    if (gnutls_init(&tls, GNUTLS_SERVER) < 0) return false;
    gnutls_set_default_priority(tls);
    gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, certificate.Get().credentials);
    gnutls_transport_set_int(tls, fd);
    gnutls_transport_set_push_function(tls, Push);
    gnutls_handshake_set_timeout(tls, 60000);  // far beyond a loaded machine's need
    int r;
    // Non-fatal results only ask for another call; the timeout above bounds the repetition.
    do {
      r = gnutls_handshake(tls);
    } while (r < 0 && !gnutls_error_is_fatal(r));
    return r >= 0;
  }

  // Some bytes into `out`; false at the end or on an error.
  bool Receive(std::string& out) {
    char buffer[4096];
    for (;;) {
      // GnuTLS may hold decrypted bytes already taken off the socket, which poll cannot see. After
      // 4096 bytes of a 16384-byte record, 12288 are still pending, and waiting for the socket
      // could stall.
      if (!(tls && gnutls_record_check_pending(tls) > 0) && !WaitReadable(fd, stop)) return false;
      const ssize_t n = tls ? gnutls_record_recv(tls, buffer, sizeof buffer) : recv(fd, buffer, sizeof buffer, 0);
      if (tls && (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED)) continue;
      if (n <= 0) return false;
      out.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
  }

  // One call may take only part of the data, so the loop advances by what was taken. A retry after
  // an interrupted TLS send repeats the same pointer and size, as GnuTLS requires.
  bool Send(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = tls ? gnutls_record_send(tls, data, size) : send(fd, data, size, MSG_NOSIGNAL);
      if (tls && (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED)) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Send(const std::string& bytes) { return Send(bytes.data(), bytes.size()); }
};

// ---- the server

int HttpTestRequest::Count(const std::string& line) const {
  int count = 0;
  for (const auto& [name, value] : headers) {
    // Case is ignored in the value too. Answer strips the spaces before a value, so a header sent
    // as "X:1" matches "X: 1".
    if (Lower(name + ": " + value) == Lower(line)) ++count;
  }
  return count;
}

LocalHttpServer::LocalHttpServer(Handler handler, const TestCertificate* certificate)
    : handler_(std::move(handler)), certificate_(certificate) {
  listenFd_ = BindLoopback(port_);
  if (listen(listenFd_, 16) != 0) throw std::runtime_error("listen failed");
  // Started last, when the socket listens. The handler runs on this thread, not on the test's.
  thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The thread polls the listening socket, so it must have ended before the descriptor is closed.
  // The join also waits for a handler still running.
  stop_ = true;
  thread_.join();
  close(listenFd_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return std::string(certificate_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpTestRequest> LocalHttpServer::Requests() {
  // The copy is made under the lock, so the caller can read it while the server records more.
  std::lock_guard lock(m_mutex);
  return requests_;
}

void LocalHttpServer::Serve() {
  while (WaitReadable(listenFd_, stop_)) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      // The inner block destroys the connection, with its TLS goodbye, before the socket is
      // closed. A failed handshake records no request.
      Connection connection(fd, stop_);
      if (!certificate_ || connection.StartTls(*certificate_)) Answer(connection);
    }
    close(fd);
  }
}

void LocalHttpServer::Answer(Connection& connection) {
  std::string data;
  std::size_t headEnd;
  // The head may come in several reads, and the last of them may already hold part of the body.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (!connection.Receive(data)) return;
  }
  HttpTestRequest request;
  std::size_t lineStart = 0;
  std::size_t contentLength = 0;
  for (bool first = true; lineStart < headEnd; first = false) {
    const std::size_t lineEnd = data.find("\r\n", lineStart);
    const std::string line = data.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 2;
    if (first) {
      // The target lies between the first and last space: "GET /a?b=1 HTTP/1.1" has them at 3 and
      // 10, giving the 6 characters "/a?b=1".
      const auto a = line.find(' '), b = line.rfind(' ');
      request.method = line.substr(0, a);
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
  // The 4 is the length of the blank-line mark. Without a Content-Length the body is taken as
  // empty.
  while (data.size() < headEnd + 4 + contentLength) {
    if (!connection.Receive(data)) return;
  }
  request.body = data.substr(headEnd + 4, contentLength);
  {
    // Recorded before the answer, so a test sees a request that is still being delayed. The lock
    // is released before the handler runs, so the handler may call Requests().
    std::lock_guard lock(m_mutex);
    requests_.push_back(request);
  }

  const HttpTestResponse response = handler_(request);
  // Sleeps in short steps so that stopping need not wait out a long delay; 50 ms becomes three
  // steps, 60 ms.
  for (auto waited = std::chrono::milliseconds(0); waited < response.delay && !stop_;
       waited += std::chrono::milliseconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\nConnection: close\r\n";
  bool typed = false;
  for (const auto& [name, value] : response.headers) {
    head += name + ": " + value + "\r\n";
    typed = typed || Lower(name) == "content-type";
  }
  if (!typed) head += "Content-Type: text/plain; charset=utf-8\r\n";
  const std::size_t total = response.body.size() + response.fill;
  // A chunk is its size in hex, a line break, the bytes and a line break: 255 bytes follow "ff".
  // The size must not be 0, which would end the body.
  auto body = [&](const char* bytes, std::size_t size) {
    if (!response.chunked) return connection.Send(bytes, size);
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    return connection.Send(line, std::strlen(line)) && connection.Send(bytes, size) && connection.Send("\r\n", 2);
  };
  if (!connection.Send(head + (response.chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                                                : "Content-Length: " + std::to_string(total) + "\r\n\r\n")))
    return;
  // The given body in a few pieces, then the fill in blocks.
  const std::size_t piece = response.chunked ? response.body.size() / 3 + 1 : response.body.size() + 1;
  for (std::size_t at = 0; at < response.body.size(); at += piece) {
    const std::size_t size = std::min(piece, response.body.size() - at);
    if (!body(response.body.data() + at, size)) return;
    // Counts body bytes only, without the head or the chunk framing.
    sent_ += size;
    if (response.chunked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  static const std::string block(64 * 1024, 'x');
  // A fill of 150000 goes out as 65536, 65536 and 18928 bytes from the one shared block.
  for (std::size_t left = response.fill; left > 0 && !stop_;) {
    const std::size_t size = std::min(left, block.size());
    if (!body(block.data(), size)) return;
    sent_ += size;
    left -= size;
  }
  // The chunk of size 0 tells the client that the body is complete.
  if (response.chunked) connection.Send("0\r\n\r\n", 5);
}

int UnusedLocalPort() {
  int port = 0;
  // Nothing reserves the port after the close; it stays unused only until the system gives it to
  // another socket.
  close(BindLoopback(port));
  return port;
}
