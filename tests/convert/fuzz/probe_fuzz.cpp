// Fuzz target: any bytes, written to a file, through the media probe. The
// probe must give an info record or null with an error record, never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/media_probe.h"
#include "platform/ffmpeg/ff_ptr.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    av_log_set_level(AV_LOG_QUIET);
    // A damaged header can ask for a huge buffer; refuse such single
    // allocations so the run measures the probe, not the machine's memory.
    av_max_alloc(64 << 20);
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/probe-fuzz-" + std::to_string(getpid()) + ".aac";
  }();
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  MCMediaProbe probe;
  std::unique_ptr<MCMediaInfo> info = probe.Open(path.c_str());
  if (!info && probe.Error().code >= 0) std::abort();  // a failure must say why
  if (info) {
    MCTagInfo copy = info->tagInfo;
    const ff::DictPtr dictionary = copy.ToDictionary(true);
  }
  std::remove(path.c_str());
  return 0;
}
