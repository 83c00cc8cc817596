#pragma once
// The crash-report uploader: the first report handed over in a process is
// posted as a form ("exception", "mcode", "uid", "vform", percent-encoded)
// to the log service; later ones are ignored. The report goes only to an
// https address, and the service's reply is read up to a few KiB (a longer
// one fails the upload). The reply or the error is put in the debug log (its
// start only) and kept for the caller.
#include <cstddef>
#include <string>

#include "platform/crash/crash_catcher.h"

class CBLLDumpCatchUpload : public CDumpCatchObserverBase {
 public:
  // `logServiceUrl`: the log service's address ("/DoLoadLog.php" is added);
  // empty: nothing is sent. `caBundle`: the certificates the service is
  // checked against (empty: the system's).
  explicit CBLLDumpCatchUpload(std::wstring logServiceUrl, std::string caBundle = {});
  // The address and the certificates from the online settings.
  CBLLDumpCatchUpload();

  int OnDump(CrashExceptionPointers* pointers, const char* dumpName) override;
  CrashReportOutcome LastOutcome() const override { return m_outcome; }

  // "<dump name>" plus, with a record, "ExceptionCode:0x%08x,ExceptionFlags:
  // 0x%08x,ExceptionAddress:0x<address, full pointer width, upper case>,
  // NumberParameters:0x%08x\n\n\n".
  static std::string FormatExceptionText(const CrashExceptionPointers* pointers, const char* dumpName);

  // The service answers with a short status text.
  static constexpr std::size_t kMaxReplySize = 8 * 1024;

  // Time-outs of the request (milliseconds).
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;

  // The outcome of the upload: caption "提示" with the reply, or "错误" with
  // the error text; empty while nothing was sent.
  std::wstring lastCaption;
  std::wstring lastText;

 private:
  std::wstring m_url;
  std::string m_caBundle;
  int m_uploads = 0;
  CrashReportOutcome m_outcome = CrashReportOutcome::NotTaken;
};
