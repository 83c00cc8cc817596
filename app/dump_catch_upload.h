#pragma once
// The crash-report uploader: the first report handed over in a process is
// posted as a form ("exception", "mcode", "uid", "vform", percent-encoded)
// to the log service; later ones are ignored. The reply or the error is put
// in the debug log and kept for the caller.
#include <string>

#include "platform/crash/crash_catcher.h"

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
 public:
  // `logServiceUrl`: the log service's address ("/DoLoadLog.php" is added);
  // empty: nothing is sent.
  explicit CBLLDumpCatchUpload(std::wstring logServiceUrl);
  // The address from the online settings.
  CBLLDumpCatchUpload();

  int OnDump(CrashExceptionPointers* pointers, const char* dumpName) override;

  // "<dump name>" plus, with a record, "ExceptionCode:0x%08x,ExceptionFlags:
  // 0x%08x,ExceptionAddress:0x<address, full pointer width, upper case>,
  // NumberParameters:0x%08x\n\n\n".
  static std::string FormatExceptionText(const CrashExceptionPointers* pointers, const char* dumpName);

  // Time-outs of the request (milliseconds).
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;

  // The outcome of the upload: caption "提示" with the reply, or "错误" with
  // the error text; empty while nothing was sent.
  std::wstring lastCaption;
  std::wstring lastText;

 private:
  std::wstring url_;
  int uploads_ = 0;
};
