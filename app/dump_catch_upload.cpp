#include "app/dump_catch_upload.h"

#include <cinttypes>
#include <cstdio>
#include <map>

#include "foundation/curl_http.h"
#include "foundation/text_codec.h"
#include "platform/os/debug_output.h"
#include "platform/vendor/account_services.h"
#include "platform/vendor/online_settings.h"

CBLLDumpCatchUpload::CBLLDumpCatchUpload(std::wstring logServiceUrl) : url_(std::move(logServiceUrl)) {}

CBLLDumpCatchUpload::CBLLDumpCatchUpload()
    : CBLLDumpCatchUpload(LoadOnlineSettings(GetOnlineSettingsPath()).crashLogServiceUrl) {}

std::string CBLLDumpCatchUpload::FormatExceptionText(const CrashExceptionPointers* pointers, const char* dumpName) {
  std::string text = AnsiToUtf8(dumpName ? dumpName : "");
  if (pointers && pointers->record) {
    const CrashExceptionRecord& r = *pointers->record;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,ExceptionAddress:0x%0*" PRIXPTR
                  ",NumberParameters:0x%08x\n\n\n",
                  r.code, r.flags, static_cast<int>(sizeof(void*) * 2), r.address, r.numberParameters);
    text += buffer;
  }
  return text;
}

int CBLLDumpCatchUpload::OnDump(CrashExceptionPointers* pointers, const char* dumpName) {
  if (uploads_ > 0) return 1;
  ++uploads_;
  if (url_.empty()) {
    OutputDebugStringW(L"crash report: no log service address is set; the report is not sent\n");
    return 1;
  }
  IAccountServices* account = GetAccountServices();
  std::wstring url = url_;
  while (!url.empty() && url.back() == L'/') url.pop_back();
  url += L"/DoLoadLog.php";

  CCurlHttpPost post(UnicodeToUtf8Str(url).c_str(), connectTimeoutMs, totalTimeoutMs);
  std::map<std::string, std::string> form;
  form["exception"] = FormatExceptionText(pointers, dumpName);
  form["mcode"] = UnicodeToUtf8Str(account->GetProduct()->GetMachineCode());
  form["uid"] = UnicodeToUtf8Str(account->GetUser()->GetUserId());
  form["vform"] = UnicodeToUtf8Str(account->GetProduct()->GetVersionInfo());
  post.SetFormFields(form);
  if (post.Perform()) {
    lastCaption = L"提示";
    lastText = Utf8BytesToUnicodeStr(post.GetResponse());
  } else {
    lastCaption = L"错误";
    const wchar_t* error = post.GetErrorText();
    lastText = error ? error : L"";
  }
  OutputDebugStringW((L"crash report: " + lastCaption + L": " + lastText + L"\n").c_str());
  return 1;
}
