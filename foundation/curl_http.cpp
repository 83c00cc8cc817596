/*
 * Runs a blocking libcurl transfer and collects its body in memory. Perform claims the busy flag
 * and calls Execute, which resets the last result, makes sure of a handle and headers, sets the
 * common and then the method's options, and starts the transfer. During it libcurl calls the
 * static callbacks, which lead back to the object through its pointer. The handle and header list
 * outlive a request, so options set earlier stay in force until they are set again. Failures end
 * up in m_error.
 */
#include "foundation/curl_http.h"

#include <algorithm>
#include <mutex>

#include "foundation/text_codec.h"
#include "foundation/text_format.h"
#include "foundation/url_util.h"
#include "platform/os/debug_output.h"

namespace {

// Guards the flag below, so objects built on several threads start libcurl once. A failed start
// leaves the flag false, and the next object tries again.
std::mutex g_globalInitMutex;
bool g_globalInitDone = false;

constexpr std::size_t kMaxLoggedBytes = 256;

// libcurl's texts are ASCII; read them as ANSI like every byte text.
std::wstring CurlText(const char* text) { return AnsiToUnicodeStr(text ? text : ""); }

}  // namespace

CCurlHttpBase::CCurlHttpBase(const char* url, int connectTimeoutMs, int totalTimeoutMs) {
  // Must come before the assignments below, because Init sets both time-outs to zero.
  CCurlHttpBase::Init();
  SetUrl(url);
  m_connectTimeoutMs = connectTimeoutMs;
  m_totalTimeoutMs = totalTimeoutMs;
}

CCurlHttpBase::~CCurlHttpBase() {
  if (m_headers) curl_slist_free_all(m_headers);
  if (m_curl) curl_easy_cleanup(m_curl);
}

void CCurlHttpBase::Init() {
  {
    std::lock_guard lock(g_globalInitMutex);
    if (!g_globalInitDone) g_globalInitDone = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  }
  // Nothing is freed here: the constructor calls this while both pointers are still null.
  m_curl = nullptr;
  m_headers = nullptr;
  m_connectTimeoutMs = 0;
  m_totalTimeoutMs = 0;
  m_verbose = false;
  m_running = false;
  m_completed = false;
  m_busy = false;
  m_lastResult = 0;
}

bool CCurlHttpBase::Perform() {
  // A second Perform while one runs (from another thread) must not report a
  // transfer it never made.
  if (m_busy.exchange(true)) {
    SetText(m_error, L"Error:请求正在进行中,CCurlHttpBase::Perform");
    return false;
  }
  const bool ok = Execute();
  m_busy = false;
  return ok;
}

// Each step needs the one before it: the options need the handle from Prepare, and OnBeforePerform
// comes last, so a derived request can still change an option there.
bool CCurlHttpBase::Execute() {
  if (m_running) {
    SetText(m_error, L"Error:请求正在进行中,CCurlHttpBase::Execute");
    return false;
  }
  if (!Prepare()) return false;
  if (!SetCommonOptions() || !SetMethodOptions() || !OnBeforePerform()) return false;

  m_running = true;
  // libcurl fills this buffer only on an error, so text from an earlier request would otherwise be
  // added to a new message.
  m_curlError[0] = 0;
  const CURLcode result = curl_easy_perform(m_curl);
  // Read after a failure too: a body cut off at the size limit still leaves its HTTP status.
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_responseCode);
  // The hook also runs after a failed transfer, but its answer counts only when the transfer
  // succeeded.
  const bool accepted = OnAfterPerform(result);
  if (result != CURLE_OK) {
    m_lastResult = result;
    // Text stored during the transfer comes first. For an oversized body that is OnWrite's
    // message, followed by libcurl's own text for the write error.
    std::wstring text = GetErrorText();
    if (!text.empty()) text += L"\r\n";
    text += CurlText(curl_easy_strerror(result));
    if (m_curlError[0]) text += L" (" + CurlText(m_curlError) + L")";
    SetText(m_error, text);
    m_running = false;
    return false;
  }
  m_running = false;
  // A refusal by the hook leaves m_completed false while m_lastResult stays 0.
  if (!accepted) return false;
  m_completed = true;
  return true;
}

bool CCurlHttpBase::Prepare() {
  Reset();
  return initCurl() && SetDefaultHeaders();
}

// Only results are cleared; the settings, handle and headers stay. A kept handle lets libcurl use
// an open connection again.
void CCurlHttpBase::Reset() {
  ClearErrorText();
  Cleanup(true);
  m_response.clear();
  m_running = false;
  m_completed = false;
  m_lastResult = 0;
  m_responseCode = 0;
}

bool CCurlHttpBase::Cleanup(bool keep) {
  if (keep) return true;
  FreeHeaders();
  if (m_curl) curl_easy_cleanup(m_curl);
  m_curl = nullptr;
  return true;
}

bool CCurlHttpBase::initCurl() {
  if (m_curl) return true;
  m_curl = curl_easy_init();
  if (!m_curl) {
    SetText(m_error, L"Error:无法初始化curl,CCurlHttpBase::initCurl");
    return false;
  }
  return true;
}

bool CCurlHttpBase::SetDefaultHeaders() {
  // The defaults go in only while the list is empty, so a header appended before the first request
  // takes their place.
  if (m_headers) return true;
  return AppendHeader("Connection: keep-alive") && AppendHeader("Cache-Control: no-cache");
}

bool CCurlHttpBase::AppendHeader(const std::string& line) {
  // On failure libcurl returns null and leaves the old list alone, so m_headers changes only after
  // a success and the old list is not lost.
  curl_slist* list = curl_slist_append(m_headers, line.c_str());
  if (!list) return false;
  m_headers = list;
  return true;
}

bool CCurlHttpBase::FreeHeaders() {
  if (m_headers) curl_slist_free_all(m_headers);
  m_headers = nullptr;
  return true;
}

bool CCurlHttpBase::SetCurlError(CURLcode code) {
  m_lastResult = code;
  SetText(m_error, CurlText(curl_easy_strerror(code)));
  return false;
}

// The macro returns from this function at the first option libcurl rejects, with its code and text
// already stored.
bool CCurlHttpBase::SetCommonOptions() {
  CURLcode rc;
#define RECORDER_CURL_SET(option, value) \
  if ((rc = curl_easy_setopt(m_curl, option, value)) != CURLE_OK) return SetCurlError(rc)

  // The null is passed on purpose: it removes a proxy that an earlier request left in the kept
  // handle.
  RECORDER_CURL_SET(CURLOPT_PROXY, m_proxy.empty() ? nullptr : m_proxy.c_str());
  if (m_verbose) {
    RECORDER_CURL_SET(CURLOPT_VERBOSE, 1L);
    RECORDER_CURL_SET(CURLOPT_DEBUGFUNCTION, &CCurlHttpBase::DebugCallback);
    RECORDER_CURL_SET(CURLOPT_DEBUGDATA, this);
  } else {
    // Switched off explicitly, because the kept handle remembers a verbose request.
    RECORDER_CURL_SET(CURLOPT_VERBOSE, 0L);
    RECORDER_CURL_SET(CURLOPT_DEBUGFUNCTION, nullptr);
    RECORDER_CURL_SET(CURLOPT_DEBUGDATA, nullptr);
  }
  m_requestUrl = NormalizeUrl(m_overrideUrl.empty() ? m_url : m_overrideUrl);
  RECORDER_CURL_SET(CURLOPT_URL, m_requestUrl.c_str());
  // Addresses can come from downloaded pages: never a local file or another
  // protocol, and no redirect elsewhere.
  RECORDER_CURL_SET(CURLOPT_PROTOCOLS_STR, "http,https");
  // A 302 reply therefore ends as a successful transfer, and the caller has to look at the
  // response code.
  RECORDER_CURL_SET(CURLOPT_FOLLOWLOCATION, 0L);
  // A reply that announces more than the limit is refused before its body.
  RECORDER_CURL_SET(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxResponseSize));
  RECORDER_CURL_SET(CURLOPT_READFUNCTION, nullptr);
  RECORDER_CURL_SET(CURLOPT_WRITEFUNCTION, &CCurlHttpBase::WriteCallback);
  RECORDER_CURL_SET(CURLOPT_WRITEDATA, this);
  // libcurl keeps this pointer, so the buffer is a member that lives as long as the handle.
  RECORDER_CURL_SET(CURLOPT_ERRORBUFFER, m_curlError);
  RECORDER_CURL_SET(CURLOPT_SSL_VERIFYPEER, 1L);
  RECORDER_CURL_SET(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!m_caInfo.empty()) {
    // The given file alone: libcurl would also read every file of the
    // system's certificate folder, for each request.
    RECORDER_CURL_SET(CURLOPT_CAINFO, m_caInfo.c_str());
    RECORDER_CURL_SET(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  // Keeps libcurl from using signals for its time-outs, which matters in a program with several
  // threads.
  RECORDER_CURL_SET(CURLOPT_NOSIGNAL, 1L);
  // Zero is not passed on, so libcurl's own default applies.
  if (m_connectTimeoutMs != 0) RECORDER_CURL_SET(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeoutMs));
  if (m_totalTimeoutMs != 0) RECORDER_CURL_SET(CURLOPT_TIMEOUT_MS, static_cast<long>(m_totalTimeoutMs));
  // libcurl refers to the list without copying it, so it must not be freed before the transfer
  // ends.
  if (m_headers) RECORDER_CURL_SET(CURLOPT_HTTPHEADER, m_headers);
#undef RECORDER_CURL_SET
  return true;
}

// A return value other than the byte count makes libcurl abort the transfer; the -1 cast to size_t
// serves as that value.
std::size_t CCurlHttpBase::OnWrite(char* data, std::size_t size, std::size_t count) {
  const std::size_t bytes = size * count;
  if (bytes == 0) return 0;  // an empty body is a complete answer
  if (!data) return static_cast<std::size_t>(-1);
  // Needed besides the announced-size limit, since a reply may come without a length. With a limit
  // of 1048576 and 1048000 bytes held, a piece of 1000 is refused before it is added.
  if (m_response.size() + bytes > m_maxResponseSize) {
    SetTextF(m_error, L"Error:响应超过 %zu 字节,CCurlHttpBase::OnWrite", m_maxResponseSize);
    return static_cast<std::size_t>(-1);
  }
  m_response.append(data, bytes);
  return bytes;
}

int CCurlHttpBase::OnDebug(CURL* /*handle*/, curl_infotype type, char* data, std::size_t size) {
  // A line of the log shows the start of what went by, never a whole body.
  size = std::min(size, kMaxLoggedBytes);
  std::wstring line = GetLocalTimeText(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d");
  line += L" ";
  // The data has no closing zero, so its length goes along with the pointer.
  line += FormatWString(L"Type:%d,%ls", static_cast<int>(type),
                        AnsiToUnicodeStr(std::string_view(data ? data : "", data ? size : 0)).c_str());
  OutputDebugStringW(line.c_str());
  OutputDebugStringW(L"\r\n");
  return 0;
}

// libcurl takes plain function pointers; `user` is the object set as CURLOPT_WRITEDATA, and the
// virtual call reaches a derived OnWrite.
std::size_t CCurlHttpBase::WriteCallback(char* data, std::size_t size, std::size_t count, void* user) {
  return static_cast<CCurlHttpBase*>(user)->OnWrite(data, size, count);
}

int CCurlHttpBase::DebugCallback(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user) {
  return static_cast<CCurlHttpBase*>(user)->OnDebug(handle, type, data, size);
}

bool CCurlHttpPost::SetMethodOptions() {
  CURLcode rc = curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so m_body must stay unchanged until the transfer ends.
  if (rc == CURLE_OK) rc = curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, m_body.c_str());
  // The body's own length, so a zero byte in it is sent too.
  if (rc == CURLE_OK) rc = curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
  return rc == CURLE_OK || SetCurlError(rc);
}

void CCurlHttpPost::SetFormFields(const std::map<std::string, std::string>& fields) {
  std::map<std::string, std::string> encoded;
  // Encoding comes before joining, so only real separators remain bare: field "a" with value "1&2"
  // becomes "a=1%262".
  for (const auto& [key, value] : fields) encoded[UrlEncode(key, 0)] = UrlEncode(value, 0);
  m_body = JoinQueryString(encoded);
}
