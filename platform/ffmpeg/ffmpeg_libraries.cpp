/*
 * Defines the listed FFmpeg functions under their own names and passes each call on through a
 * table of addresses looked up at run time. The first call to reach Table() opens the library and
 * fills the table; later calls only read it. A failed opening is remembered as well and not tried
 * again, so calls then end in the fallback of Unavailable(). g_loaded mirrors the outcome for
 * callers that must not cause the opening themselves.
 */
#include "platform/ffmpeg/ffmpeg_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "platform/ffmpeg/ffmpeg_functions.h"
#include "platform/os/shared_library.h"

extern "C" {
#include <libavformat/version.h>
#include <libavutil/macros.h>
}

namespace {

// libavformat's soname of the version the headers describe; the other
// libraries come with it as its dependencies, and their functions are found
// through it.
constexpr char kAvFormatSoname[] = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

// av_vlog stands outside the list because only av_log below needs it.
struct FfmpegTable {
#define FFMPEG_TABLE_MEMBER(ret, name, params, args) decltype(&::name) name = nullptr;
  FFMPEG_FUNCTIONS(FFMPEG_TABLE_MEMBER)
#undef FFMPEG_TABLE_MEMBER
  decltype(&::av_vlog) av_vlog = nullptr;
};

const FfmpegTable* OpenTable() {
  // Static, since the addresses in the table are used long after this function returns.
  static SharedLibrary library(kAvFormatSoname);
  static FfmpegTable table;
#define FFMPEG_TABLE_RESOLVE(ret, name, params, args) &&library.Resolve(table.name, #name)
  // The && chain stops at the first name that does not resolve, so a partly filled table is never
  // handed out.
  if (library.Loaded() FFMPEG_FUNCTIONS(FFMPEG_TABLE_RESOLVE) && library.Resolve(table.av_vlog, "av_vlog"))
    return &table;
#undef FFMPEG_TABLE_RESOLVE
  std::fprintf(stderr, "FFmpeg's libraries are not usable, nothing can be recorded or converted: %s\n",
               library.Error().c_str());
  return nullptr;
}

std::atomic<bool> g_loaded{false};

const FfmpegTable* Table() {
  // C++ runs this initialiser once, and threads that arrive meanwhile wait for it.
  static const FfmpegTable* table = [] {
    const FfmpegTable* opened = OpenTable();
    g_loaded.store(opened != nullptr);
    return opened;
  }();
  return table;
}

// What a call answers without the libraries: an error, null or nothing.
template <class R>
R Unavailable() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>) {
    // Negative, as FFmpeg's callers expect of an error; unsigned results fall through to zero
    // instead.
    return AVERROR(ENOSYS);
  } else {
    return R{};
  }
}

}  // namespace

bool LoadFfmpegLibraries() { return Table() != nullptr; }

bool FfmpegLibrariesLoaded() { return g_loaded.load(); }

std::vector<std::string> FfmpegLibraryFiles() {
  if (!FfmpegLibrariesLoaded()) return {};
  // g_loaded turns true just before the static in Table() is set; a thread that gets here in
  // between waits there.
  const FfmpegTable* table = Table();
  // One function of each library names the file it lies in.
  const void* functions[] = {reinterpret_cast<const void*>(table->avformat_alloc_context),
                             reinterpret_cast<const void*>(table->avcodec_alloc_context3),
                             reinterpret_cast<const void*>(table->av_malloc),
                             reinterpret_cast<const void*>(table->swr_init)};
  std::vector<std::string> files;
  for (const void* function : functions) {
    Dl_info info{};
    // dladdr answers 0 when it finds no file for the address; that library is then left out of the
    // list.
    if (dladdr(function, &info) && info.dli_fname) files.emplace_back(info.dli_fname);
  }
  return files;
}

// Each function of the list by its own name, through the table.
#define FFMPEG_FORWARD(ret, name, params, args)             \
  extern "C" ret name params {                              \
    if (const FfmpegTable* table = Table()) return table->name args; \
    return Unavailable<ret>();                              \
  }
FFMPEG_FUNCTIONS(FFMPEG_FORWARD)
#undef FFMPEG_FORWARD

extern "C" void av_log(void* context, int level, const char* format, ...) {
  const FfmpegTable* table = Table();
  if (!table) return;
  va_list list;
  va_start(list, format);
  table->av_vlog(context, level, format, list);
  va_end(list);
}
