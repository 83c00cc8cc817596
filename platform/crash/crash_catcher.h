#pragma once
// The crash catcher: handlers for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL
// on an alternate stack write a small report (signal, code, address and a
// backtrace) into a spool folder with nothing but write(2), then let the
// signal end the process as it would have. No network, heap or lock is used
// while the process is failing: the observers receive the report at the next
// start (DeliverPendingCrashReports).
#include <cstdint>
#include <string>

// In place of the exception record of the crash: code = signal number,
// flags = si_code, address = si_addr, parameters = 0.
struct CrashExceptionRecord {
  std::uint32_t code = 0;
  std::uint32_t flags = 0;
  std::uintptr_t address = 0;
  std::uint32_t numberParameters = 0;
};

struct CrashExceptionPointers {
  CrashExceptionRecord* record = nullptr;
};

// What an observer did with the report it was last handed.
enum class CrashReportOutcome {
  Done,      // sent, or there is nowhere to send it: the report can go
  Failed,    // not delivered: offer it again at a later start
  NotTaken,  // not looked at (one report a process): it waits, untried
};

// An observer of crash reports.
class CDumpCatchObserverBase {
 public:
  // `pointers` may be null; `dumpName` is the report file's name.
  virtual int OnDump(CrashExceptionPointers* pointers, const char* dumpName) = 0;
  virtual ~CDumpCatchObserverBase() = default;
  // Asked right after OnDump.
  virtual CrashReportOutcome LastOutcome() const { return CrashReportOutcome::Done; }
};

// Installs the handlers; reports go to `spoolFolder`. The spool is the
// user's alone: its folders 0700 (made when missing, closed where they were
// open), the reports and their counts of tries 0600.
// False when the folder cannot be made or a handler cannot be set.
bool InstallCrashHandler(const std::string& spoolFolder);
// Puts the previous handlers back.
void UninstallCrashHandler();

// Observers are not owned; they must outlive their registration.
void RegisterDumpObserver(CDumpCatchObserverBase* observer);
void UnregisterDumpObserver(CDumpCatchObserverBase* observer);

// Hands every report of the folder to the registered observers (oldest first)
// and removes it once they are done with it. A report whose delivery failed
// stays for a later start; after kCrashReportTries tries (a try counts before
// it begins, so a try that ends the process counts too) it is set aside in
// the folder's "unsent" subfolder and offered no more. A report that cannot be
// read is removed with a note in the debug log. Returns the number of reports
// handed over.
int DeliverPendingCrashReports(const std::string& spoolFolder);
constexpr int kCrashReportTries = 3;

// Reads one report file back: the record and the report's text.
bool ReadCrashReport(const std::string& path, CrashExceptionRecord* record, std::string* text);
