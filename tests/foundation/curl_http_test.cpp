/*
 * Runs GET and POST requests against a small local HTTP server and compares what the server
 * received with what the request object reports. The handler given to the server fixes the reply,
 * Perform does the whole transfer, and Requests then lists what arrived, in order. Perform returns
 * true for any completed exchange, whatever its status code; false means that the transfer itself
 * failed, with the libcurl code in GetLastResult. The server has to exist before the query,
 * because the query's URL comes from it.
 */
#include "foundation/curl_http.h"

#include <gtest/gtest.h>

#include "tests/support/alloc_counter.h"
#include "tests/support/http/local_http_server.h"

namespace {

using namespace std::chrono_literals;

// Sends the method, target and body back in the reply, so one string comparison covers the request
// as the server saw it.
HttpTestResponse Echo(const HttpTestRequest& request) {
  return {200, request.method + " " + request.target + "\n" + request.body};
}

TEST(CurlHttp, GetReceivesChunkedBodyWholeAndReusesItsHeaders) {
  // The "end" added behind 20000 equal bytes shows that the tail arrived, which a run of z alone
  // would tell only by its length.
  const std::string body(20000, 'z');
  LocalHttpServer server([&](const HttpTestRequest&) { return HttpTestResponse{200, body + "end", true}; });
  CCurlHttpQuery query(server.Url("/data").c_str(), 5000, 20000);
  ASSERT_TRUE(query.Perform()) << query.GetErrorText();
  EXPECT_EQ(query.GetResponse(), body + "end");
  EXPECT_EQ(query.GetResponseCode(), 200);
  EXPECT_TRUE(query.IsCompleted());
  ASSERT_TRUE(query.Perform()) << query.GetErrorText();
  EXPECT_EQ(query.GetResponse(), body + "end");  // not appended to the first

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Both requests carry the default headers exactly once. A header list that grew with each
  // Perform would give a count of 2 on the second.
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.Count("Connection: keep-alive"), 1);
    EXPECT_EQ(r.Count("Cache-Control: no-cache"), 1);
  }
}

TEST(CurlHttp, OwnHeadersReplaceTheDefaultsAndEmptyBodyIsSuccess) {
  LocalHttpServer server([](const HttpTestRequest&) { return HttpTestResponse{204, ""}; });
  CCurlHttpQuery query(server.Url("/").c_str(), 0, 0);
  query.AppendHeader("X-Probe: 1");
  ASSERT_TRUE(query.Perform()) << query.GetErrorText();
  EXPECT_EQ(query.GetResponse(), "");
  const auto request = server.Requests().at(0);
  EXPECT_EQ(request.Count("X-Probe: 1"), 1);
  // A single header of the caller's own turns off the default set as a whole; it is not merged
  // with it.
  EXPECT_EQ(request.Count("Cache-Control: no-cache"), 0);
}

TEST(CurlHttp, UrlIsNormalisedAndOverrideUrlIsRequestedInstead) {
  LocalHttpServer server(Echo);
  // "é" as one ANSI (Windows-1252) byte, a blank, and a literal plus kept as %2B.
  CCurlHttpQuery query((server.Url("/a b/") + "\xE9?sig=a%2Bb").c_str(), 5000, 20000);
  ASSERT_TRUE(query.Perform()) << query.GetErrorText();
  // The blank becomes %20, and byte E9 is first converted to U+00E9, whose UTF-8 form is C3 A9.
  // The %2B must not be escaped again to %252B, as that would change the signature the server
  // reads.
  EXPECT_EQ(server.Requests().at(0).target, "/a%20b/%C3%A9?sig=a%2Bb");

  query.m_overrideUrl = server.Url("/other");
  ASSERT_TRUE(query.Perform()) << query.GetErrorText();
  EXPECT_EQ(server.Requests().at(1).target, "/other");
  // GetUrl still gives the text passed to the constructor, neither normalised nor replaced by the
  // override.
  EXPECT_EQ(query.GetUrl(), server.Url("/a b/") + "\xE9?sig=a%2Bb");
}

TEST(CurlHttp, PostSendsBodyUnchangedAndFormFieldsEncoded) {
  LocalHttpServer server(Echo);
  CCurlHttpPost post(server.Url("/DoLoadLog.php").c_str(), 0, 0);
  // A body set directly goes out as it is, so the caller must have escaped it already; here '&'
  // and '=' stay separators.
  post.m_body = "a=1&b=2";
  ASSERT_TRUE(post.Perform()) << post.GetErrorText();
  EXPECT_EQ(post.GetResponse(), "POST /DoLoadLog.php\na=1&b=2");

  // The fields replace the earlier body. Names and values are escaped one by one before they are
  // joined, so the '&', '=' and '+' inside a value cannot be taken for form syntax.
  post.SetFormFields({{"exception", "dump 1.dmp\nCode:0x1&x=y+z"}, {"uid", "用户"}});
  ASSERT_TRUE(post.Perform()) << post.GetErrorText();
  const auto request = server.Requests().at(1);
  EXPECT_EQ(request.body, "exception=dump%201.dmp%0ACode%3A0x1%26x%3Dy%2Bz&uid=%E7%94%A8%E6%88%B7");
  EXPECT_EQ(request.Count("Content-Type: application/x-www-form-urlencoded"), 1);
}

TEST(CurlHttp, ErrorStatusCompletesWithTheServersReply) {
  LocalHttpServer server([](const HttpTestRequest&) { return HttpTestResponse{404, "not here"}; });
  CCurlHttpQuery query(server.Url("/missing").c_str(), 5000, 20000);
  // Callers that need a good status must look at GetResponseCode as well, since a 404 also returns
  // true.
  EXPECT_TRUE(query.Perform());
  EXPECT_EQ(query.GetResponseCode(), 404);
  EXPECT_EQ(query.GetResponse(), "not here");
}

TEST(CurlHttp, FailuresGiveFalseWithLibcurlText) {
  {
    const int port = UnusedLocalPort();
    CCurlHttpQuery query(("http://127.0.0.1:" + std::to_string(port) + "/").c_str(), 5000, 20000);
    EXPECT_FALSE(query.Perform());
    EXPECT_EQ(query.GetLastResult(), CURLE_COULDNT_CONNECT);
    const std::wstring text = query.GetErrorText();
    EXPECT_NE(text.find(L"Couldn't connect to server"), std::wstring::npos) << text;
    // The message has to name the port too, which the fixed libcurl text for the code does not
    // hold.
    EXPECT_NE(text.find(std::to_wstring(port)), std::wstring::npos) << text;
    EXPECT_FALSE(query.IsCompleted());
  }
  {
    LocalHttpServer slow([](const HttpTestRequest&) { return HttpTestResponse{200, "late", false, 5s}; });
    // The total limit of 300 ms runs out long before the handler's delay of 5 s, while the
    // connection itself succeeds at once.
    CCurlHttpQuery query(slow.Url("/slow").c_str(), 5000, 300);
    EXPECT_FALSE(query.Perform());
    EXPECT_EQ(query.GetLastResult(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_NE(std::wstring(query.GetErrorText()).find(L"Timeout"), std::wstring::npos) << query.GetErrorText();
  }
  {
    LocalHttpServer big([](const HttpTestRequest&) { return HttpTestResponse{200, std::string(5000, 'b')}; });
    CCurlHttpQuery query(big.Url("/big").c_str(), 5000, 20000);
    query.m_maxResponseSize = 1000;
    EXPECT_FALSE(query.Perform());
    EXPECT_EQ(query.GetLastResult(), CURLE_FILESIZE_EXCEEDED);  // refused by its announced length
    EXPECT_LE(query.GetResponse().size(), 1000u);
  }
  // Both schemes are ones libcurl can be built to support, so the refusal has to come from the
  // protocols the request allows.
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x"}) {
    CCurlHttpQuery query(url, 1000, 2000);
    EXPECT_FALSE(query.Perform()) << url;
    EXPECT_EQ(query.GetLastResult(), CURLE_UNSUPPORTED_PROTOCOL) << url;
  }
}

// A server cannot make a request hold more than its limit: a 64 MiB reply,
// announced by its length or sent in chunks, fails at the limit (the default
// one, or the request's own) while it arrives, and the process's memory does
// not grow by it.
TEST(CurlHttp, AReplyOverItsLimitFailsAtTheLimitWithMemoryUnchanged) {
  constexpr std::size_t kReply = 64u << 20;
  const struct {
    bool chunked;
    std::size_t limit;  // 0: the default
  } cases[] = {{false, 0}, {true, 0}, {false, 8192}, {true, 8192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.chunked ? "chunked" : "announced") << ", limit " << c.limit);
    LocalHttpServer server([&](const HttpTestRequest&) {
      HttpTestResponse response;
      response.fill = kReply;
      response.chunked = c.chunked;
      return response;
    });
    CCurlHttpQuery query(server.Url("/huge").c_str(), 5000, 60000);
    if (c.limit) query.m_maxResponseSize = c.limit;
    // Read back from the query, so the checks below hold for the default as well as for a limit
    // set by the case.
    const std::size_t limit = query.m_maxResponseSize;
    EXPECT_LE(limit, CCurlHttpBase::kDefaultMaxResponseSize);
    bool ok = true;
    const auto growth = testsupport::PeakHeapGrowth([&] { ok = query.Perform(); });
    EXPECT_FALSE(ok);
    // A length announced up front can be refused before the body is read, but a chunked reply has
    // none and may be stopped by the write callback instead, so either code is accepted.
    EXPECT_TRUE(query.GetLastResult() == CURLE_WRITE_ERROR || query.GetLastResult() == CURLE_FILESIZE_EXCEEDED)
        << query.GetLastResult() << " " << query.GetErrorText();
    EXPECT_LE(query.GetResponse().size(), limit);
    // The body as far as the limit (while its string grows, the old room and
    // the new one twice as large) and libcurl's own buffers: nothing near the
    // reply's size.
    if (growth) {
      // With a limit of 8192 the bound is 24576 + 1048576 = 1073152 bytes, against 67108864 in the
      // reply. Where growth cannot be measured this check is left out.
      EXPECT_LE(*growth, 3 * limit + (1u << 20));
    }
    // The server must not have got rid of the whole reply, which shows that the transfer was
    // broken off and not read to its end and thrown away.
    EXPECT_LT(server.BytesSent(), kReply);
  }
}

TEST(CurlHttp, VerboseLinesGoToTheDebugOutputWithTheStartOfTheData) {
  LocalHttpServer server([](const HttpTestRequest&) { return HttpTestResponse{200, std::string(20000, 'z')}; });
  CCurlHttpQuery query(server.Url("/v").c_str(), 5000, 20000);
  query.m_verbose = true;
  testing::internal::CaptureStderr();
  const bool ok = query.Perform();
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << query.GetErrorText();
  // Type 2 is libcurl's CURLINFO_HEADER_OUT, the request header as it was sent.
  EXPECT_NE(log.find("Type:2,GET /v HTTP/1.1"), std::string::npos) << log;
  EXPECT_NE(log.find("zzzz"), std::string::npos);
  // A line of the log holds a few hundred bytes of the body at most.
  std::size_t longest = 0, start = 0;
  // Measures each line that ends in a line feed. A body logged in full would show up here as a
  // line of thousands of z.
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  EXPECT_LT(longest, 400u);
}

}  // namespace
