/*
 * Sends one crash as a form post to the log service and remembers how that ended. OnDump checks
 * the address before it builds the form, so its early returns make no request; the form joins the
 * exception text with ids from the account services. The outcome is kept in m_outcome, which
 * LastOutcome reports, and the reply or error text stays in the public caption and text.
 */
#include "app/dump_catch_upload.h"

#include <cinttypes>
#include <cstdio>
#include <map>

#include "foundation/curl_http.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"
#include "platform/os/web_address.h"
#include "platform/vendor/account_services.h"
#include "platform/vendor/online_settings.h"

namespace {

// A log line shows the start of a reply, never a whole one.
constexpr std::size_t kLoggedReplyChars = 200;

std::wstring LogExcerpt(const std::wstring& text) {
  // A reply of 450 characters is logged as its first 200 followed by "… (450 characters)"; one of
  // exactly 200 is logged unchanged.
  if (text.size() <= kLoggedReplyChars) return text;
  return text.substr(0, kLoggedReplyChars) + L"… (" + std::to_wstring(text.size()) + L" characters)";
}

}  // namespace

CBLLDumpCatchUpload::CBLLDumpCatchUpload(std::wstring logServiceUrl, std::string caBundle)
    : m_url(std::move(logServiceUrl)), m_caBundle(std::move(caBundle)) {}

CBLLDumpCatchUpload::CBLLDumpCatchUpload() {
  COnlineSettings settings = LoadOnlineSettings(GetOnlineSettingsPath());
  m_url = std::move(settings.crashLogServiceUrl);
  m_caBundle = UnicodeToUtf8Str(settings.caBundle);
}

std::string CBLLDumpCatchUpload::FormatExceptionText(const CrashExceptionPointers* pointers, const char* dumpName) {
  std::string text = AnsiToUtf8(dumpName ? dumpName : "");
  if (pointers && pointers->record) {
    const CrashExceptionRecord& r = *pointers->record;
    char buffer[256];
    // The fields have bounded widths: with 64-bit pointers the text takes 117 characters, so the
    // buffer cannot cut it short.
    std::snprintf(buffer, sizeof buffer,
                  "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,ExceptionAddress:0x%0*" PRIXPTR
                  ",NumberParameters:0x%08x\n\n\n",
                  r.code, r.flags, static_cast<int>(sizeof(void*) * 2), r.address, r.numberParameters);
    text += buffer;
  }
  return text;
}

int CBLLDumpCatchUpload::OnDump(CrashExceptionPointers* pointers, const char* dumpName) {
  // A later call changes nothing but the outcome, which then reads NotTaken instead of the result
  // of the first.
  if (m_uploads > 0) {
    m_outcome = CrashReportOutcome::NotTaken;
    return 1;
  }
  // Counted before the address checks, so a report that could not be sent uses up the single
  // attempt too.
  ++m_uploads;
  // Without an address (or with one the report may not go to) there is
  // nowhere to send it; it is not kept for later.
  m_outcome = CrashReportOutcome::Done;
  if (m_url.empty()) {
    OutputDebugStringW(L"crash report: no log service address is set; the report is not sent\n");
    return 1;
  }
  // Trailing slashes go first, so a base ending in "/logs//" becomes "/logs/DoLoadLog.php",
  // without an empty path part.
  std::wstring url = m_url;
  while (!url.empty() && url.back() == L'/') url.pop_back();
  url += L"/DoLoadLog.php";
  const std::string requestUrl = UnicodeToUtf8Str(url);
  // The report names the user and the machine: never in the clear.
  if (!IsHttpsAddress(requestUrl)) {
    OutputDebugStringW((L"crash report: the log service address is no https address, the report is not sent: " +
                        m_url + L"\n").c_str());
    return 1;
  }
  IAccountServices* account = GetAccountServices();

  CCurlHttpPost post(requestUrl.c_str(), connectTimeoutMs, totalTimeoutMs);
  post.m_maxResponseSize = kMaxReplySize;
  post.m_caInfo = m_caBundle;
  std::map<std::string, std::string> form;
  form["exception"] = FormatExceptionText(pointers, dumpName);
  form["mcode"] = UnicodeToUtf8Str(account->GetProduct()->GetMachineCode());
  form["uid"] = UnicodeToUtf8Str(account->GetUser()->GetUserId());
  form["vform"] = UnicodeToUtf8Str(account->GetProduct()->GetVersionInfo());
  post.SetFormFields(form);
  // Success here means that a reply came, whatever its status: the text of a 404 is still kept in
  // lastText. Done, set above, stands only for 200 to 299.
  if (post.Perform()) {
    lastCaption = L"提示";
    lastText = Utf8BytesToUnicodeStr(post.GetResponse());
    // A service that answers with an error status has not taken the report.
    const long status = post.GetResponseCode();
    if (status < 200 || status >= 300) m_outcome = CrashReportOutcome::Failed;
  } else {
    lastCaption = L"错误";
    const wchar_t* error = post.GetErrorText();
    lastText = error ? error : L"";
    m_outcome = CrashReportOutcome::Failed;
  }
  OutputDebugStringW((L"crash report: " + lastCaption + L": " + LogExcerpt(lastText) + L"\n").c_str());
  return 1;
}
