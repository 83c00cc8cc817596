// The HTTP client against a local HTTPS server with a certificate made for
// the test: unknown to the client it must be refused; given as the CA bundle
// it is accepted.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/curl_http.h"
#include "tests/support/temp_dir.h"

namespace {

const char kServerScript[] = R"(import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"secure"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// python3 running the server script; its first output line is the port.
class TlsServer {
 public:
  TlsServer(const std::string& script, const std::string& cert, const std::string& key) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0 && read(out[0], &c, 1) == 1) line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~TlsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(CurlHttpTls, UnknownCertificateIsRefusedAndGivenBundleIsAccepted) {
  if (!HaveTool("openssl") || !HaveTool("python3")) GTEST_SKIP() << "needs openssl and python3";
  setenv("no_proxy", "127.0.0.1", 1);
  testsupport::TempDir dir;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                           " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" + key +
                           "' -out '" + cert + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  testsupport::WriteFileBytes(dir / "server.py", kServerScript);
  TlsServer server((dir / "server.py").string(), cert, key);
  ASSERT_GT(server.port(), 0) << "the HTTPS test server did not start";
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";

  CCurlHttpQuery untrusted(url.c_str(), 10000, 20000);
  EXPECT_FALSE(untrusted.Perform());
  EXPECT_EQ(untrusted.GetLastResult(), CURLE_PEER_FAILED_VERIFICATION) << untrusted.GetErrorText();
  EXPECT_EQ(untrusted.GetResponse(), "");

  CCurlHttpQuery trusted(url.c_str(), 10000, 20000);
  trusted.m_caInfo = cert;
  ASSERT_TRUE(trusted.Perform()) << trusted.GetErrorText();
  EXPECT_EQ(trusted.GetResponse(), "secure");
}

}  // namespace
