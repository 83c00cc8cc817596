// The HTTP client against a local HTTPS server with a certificate made for
// the test: unknown to the client it must be refused; given as the CA bundle
// it is accepted.
#include <gtest/gtest.h>

#include <string>

#include "foundation/curl_http.h"
#include "tests/support/http/local_http_server.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CurlHttpTls, UnknownCertificateIsRefusedAndGivenBundleIsAccepted) {
  testsupport::TempDir dir;
  TestCertificate certificate(dir.path());
  ASSERT_TRUE(certificate.Made());
  LocalHttpServer server([](const HttpTestRequest&) { return HttpTestResponse{200, "secure"}; }, &certificate);
  const std::string url = server.Url("/");
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u);

  CCurlHttpQuery untrusted(url.c_str(), 10000, 20000);
  EXPECT_FALSE(untrusted.Perform());
  EXPECT_EQ(untrusted.GetLastResult(), CURLE_PEER_FAILED_VERIFICATION) << untrusted.GetErrorText();
  EXPECT_EQ(untrusted.GetResponse(), "");

  CCurlHttpQuery trusted(url.c_str(), 10000, 20000);
  trusted.m_caInfo = certificate.CaFile();
  ASSERT_TRUE(trusted.Perform()) << trusted.GetErrorText();
  EXPECT_EQ(trusted.GetResponse(), "secure");
}

}  // namespace
