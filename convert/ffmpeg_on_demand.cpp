/*
 * Opens two FFmpeg libraries at run time and looks up their functions by name. The public
 * functions keep the outcome in local statics, so each library is tried once, under the language's
 * thread-safe initialisation, and a failure is remembered like a success.
 */
#include "convert/ffmpeg_on_demand.h"

extern "C" {
#include <libavdevice/version.h>
#include <libavfilter/version.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include "platform/os/shared_library.h"

namespace {

// The sonames of the versions the headers describe.
constexpr char kAvFilterSoname[] = "libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR);
constexpr char kAvDeviceSoname[] = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);

// Library and table are static because callers keep the returned pointer and call through it long
// after this function returns.
const AvFilterLibrary* OpenAvFilter() {
  static SharedLibrary library(kAvFilterSoname);
  static AvFilterLibrary functions;
  if (SHARED_LIBRARY_RESOLVE(library, functions, AVFILTER_LIBRARY_FUNCTIONS)) return &functions;
  av_log(nullptr, AV_LOG_ERROR, "no video filters: %s\n", library.Error().c_str());
  return nullptr;
}

bool OpenAvDevice() {
  static SharedLibrary library(kAvDeviceSoname);
  void (*registerAll)() = nullptr;
  if (!library.Resolve(registerAll, "avdevice_register_all")) {
    av_log(nullptr, AV_LOG_WARNING, "no capture devices as inputs: %s\n", library.Error().c_str());
    return false;
  }
  // Registration has to run before a capture device format is looked up by name.
  registerAll();
  return true;
}

}  // namespace

const AvFilterLibrary* LoadAvFilterLibrary() {
  static const AvFilterLibrary* library = OpenAvFilter();
  return library;
}

bool RegisterAvDevices() {
  static const bool registered = OpenAvDevice();
  return registered;
}
