/*
 * Drives one job from start to result. Run creates the state machine and the hook that suits the
 * job, runs the machine, and discards the output when the result is not 0. During the run the hook
 * calls the two Report methods, which filter what reaches the progress sink.
 */
#include "convert/convert_context.h"

#include <cstdio>

#include "convert/convert_hook.h"
#include "convert/ffmpeg_on_demand.h"
#include "convert/mc_text_util.h"

namespace {

// Compares ratios, not counts, since the total may change between calls: after 50 of 100, a report
// of 40 of 100 is dropped while a repeated 50 passes. A total of 0 counts as ratio 0.
bool Report(IConvertProgress* sink, const std::atomic<bool>& running, int64_t done, int64_t total,
            const std::wstring& ownName, const std::wstring& name, int64_t& lastDone,
            int64_t& lastTotal, bool write) {
  if (!sink || !running.load()) return false;
  const double ratio = total ? double(done) / double(total) : 0.0;
  const double old = lastTotal ? double(lastDone) / double(lastTotal) : 0.0;
  if (old > ratio) return false;  // progress never goes back
  lastDone = done;
  lastTotal = total;
  const std::wstring& shown = ownName.empty() ? name : ownName;
  return write ? sink->OnWriteProgress(shown, done, total) : sink->OnReadProgress(shown, done, total);
}

}  // namespace

MCConvertContext::~MCConvertContext() {
  // Default destruction would delete the hook first, while the machine still holds a raw pointer
  // to it.
  machine.reset();
  hook.reset();
}

int MCConvertContext::Run(const std::string& inputPath, const std::string& outputPath,
                          const MCConvertParams& job) {
  RegisterAvDevices();
  if (!machine || !hook) {
    machine.reset();
    hook.reset();
    machine = std::make_unique<MCStateMachine>(job, inputPath, outputPath);
    if (job.avSettings.reverse)
      hook = std::make_unique<UpEndHook>(this);
    else
      hook = std::make_unique<ConvertHook>(this);
    machine->hook = hook.get();
  }
  int result = machine->Run();
  // A cancel that comes after the machine has reached kStateEnd does not turn a finished
  // conversion into a failure.
  const bool finished = machine->currentState == kStateEnd;
  if (!running.load() && !finished && result == 0) {
    // A cancelled run is not a success, whatever the machine held.
    MCSetError(machine->error, AVERROR_EXIT, "MCConvertContext::Run");
    result = machine->error.code;
  }
  if (result != 0 && machine->muxer) machine->muxer->DiscardOutput();
  if (!machine->error.text.empty()) {
    std::fwrite(machine->error.text.data(), 1, machine->error.text.size(), stdout);
    std::fwrite(machine->error.location.data(), 1, machine->error.location.size(), stdout);
    std::fflush(stdout);
  } else {
    // The closing report passes the same filter, so it is dropped if running was cleared or an
    // earlier ratio exceeded 1.
    ReportWriteProgress(100, 100, MCUtf8ToWide(machine->inputPath));
  }
  return result;
}

bool MCConvertContext::ReportWriteProgress(int64_t done, int64_t total, const std::wstring& n) {
  return Report(progress, running, done, total, name, n, lastWriteDone_, lastWriteTotal_, true);
}

bool MCConvertContext::ReportReadProgress(int64_t done, int64_t total, const std::wstring& n) {
  return Report(progress, running, done, total, name, n, lastReadDone_, lastReadTotal_, false);
}

MCErrorRecord MCConvertContext::LastError() const { return machine ? machine->error : MCErrorRecord{}; }
