#pragma once
// One synchronous HTTP request over libcurl's easy interface: build it with a
// URL and two time-outs, set what is needed, Perform on the caller's thread,
// then read the response body or the error text. Every step is virtual so a
// derived request can change one of them.
//
// Servers are always verified (peer and host name); only http and https are
// spoken, redirects are not followed, and a reply larger than the request's
// limit fails the transfer while it arrives.
#include <atomic>
#include <cstddef>
#include <map>
#include <string>

#include <curl/curl.h>

#include "foundation/unite_base.h"

class CCurlHttpBase : public CUniteBase {
 public:
  // `url` in UTF-8 (or ANSI); time-outs in milliseconds, 0 = none.
  CCurlHttpBase(const char* url, int connectTimeoutMs, int totalTimeoutMs);
  ~CCurlHttpBase() override;

  // Starts libcurl once per process.
  void Init() override;

  virtual bool Prepare();
  // Runs the request; true when the transfer succeeded, whatever the HTTP
  // status. On failure the error text holds the reason.
  virtual bool Perform();
  virtual bool Execute();
  // keep: the easy handle and the header list stay for the next request.
  virtual bool Cleanup(bool keep);
  virtual bool SetCommonOptions();
  virtual bool SetMethodOptions() { return true; }
  virtual bool OnBeforePerform() { return true; }
  virtual bool OnAfterPerform(CURLcode /*result*/) { return true; }
  virtual bool FreeHeaders();
  virtual bool AppendHeader(const std::string& line);
  virtual void Reset();
  virtual bool initCurl();
  virtual bool SetDefaultHeaders();
  virtual int OnDebug(CURL* handle, curl_infotype type, char* data, std::size_t size);
  virtual std::size_t OnWrite(char* data, std::size_t size, std::size_t count);

  void SetUrl(const char* url) { m_url = url ? url : ""; }
  const std::string& GetUrl() const { return m_url; }
  const std::string& GetResponse() const { return m_response; }
  // The HTTP status of the last transfer (0 when none arrived).
  long GetResponseCode() const { return m_responseCode; }
  int GetLastResult() const { return m_lastResult; }
  bool IsBusy() const { return m_busy.load(); }
  bool IsCompleted() const { return m_completed; }

  // Settings read by the next Perform.
  std::string m_overrideUrl;  // requested instead of the URL when not empty
  std::string m_caInfo;       // the certificates trusted, alone; empty = libcurl's defaults
  std::string m_proxy;        // empty = libcurl's own default
  bool m_verbose = false;     // libcurl's debug lines go through OnDebug
  // A response body longer than this fails the transfer as soon as it is
  // announced or has arrived; set it to what the request's use can take.
  std::size_t m_maxResponseSize = kDefaultMaxResponseSize;
  static constexpr std::size_t kDefaultMaxResponseSize = 1024 * 1024;

 protected:
  // Stores a failing libcurl call's code and text; always false.
  bool SetCurlError(CURLcode code);

  CURL* m_curl = nullptr;
  curl_slist* m_headers = nullptr;
  int m_connectTimeoutMs = 0;
  int m_totalTimeoutMs = 0;
  std::string m_url;
  std::string m_requestUrl;  // the normalised URL handed to libcurl
  std::string m_response;
  bool m_running = false;
  bool m_completed = false;
  std::atomic<bool> m_busy{false};
  int m_lastResult = 0;
  long m_responseCode = 0;
  char m_curlError[CURL_ERROR_SIZE] = {};

 private:
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* user);
  static int DebugCallback(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user);
};

// GET.
class CCurlHttpQuery : public CCurlHttpBase {
 public:
  using CCurlHttpBase::CCurlHttpBase;
};

// POST with a form body (application/x-www-form-urlencoded).
class CCurlHttpPost : public CCurlHttpBase {
 public:
  using CCurlHttpBase::CCurlHttpBase;
  bool SetMethodOptions() override;

  // The body from form fields: key=value in key order joined by "&", each key
  // and value percent-encoded, so a value may hold '&', '=', '+' or any text.
  void SetFormFields(const std::map<std::string, std::string>& fields);

  std::string m_body;  // posted unchanged
};
