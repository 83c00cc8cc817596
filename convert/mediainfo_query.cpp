/*
 * Loads MediaInfo at run time and reads single values from media files through its C functions.
 * Each of the three query functions asks the library object for one text value, and the parsers
 * here turn it into a number. One mutex covers loading and the whole of a query, so calls on the
 * same instance run one at a time. Text that is empty or unreadable ends up as 0, which callers
 * cannot tell from a real zero.
 */
#include "convert/mediainfo_query.h"

#include <dlfcn.h>

#include <charconv>
#include <cstdint>

#include "foundation/text_codec.h"

namespace {

// MediaInfo's info kinds (MediaInfo_Info_Name, MediaInfo_Info_Text).
constexpr int kInfoName = 0;
constexpr int kInfoText = 1;

// Reads the leading number and ignores what follows, so "128000 / 64000" gives 128000. Spaces and
// a plus sign are skipped by hand because from_chars accepts neither.
template <typename T>
T ParseNumber(const std::string& text) {
  T value{};
  const char* begin = text.data();
  while (begin < text.data() + text.size() && *begin == ' ') ++begin;
  if (begin < text.data() + text.size() && *begin == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : T{};
}

}  // namespace

MCMediaInfoLibrary::MCMediaInfoLibrary(std::string libraryName) : name_(std::move(libraryName)) {}

MCMediaInfoLibrary& MCMediaInfoLibrary::Default() {
  // Never unloaded: the library stays mapped until the process ends.
  static MCMediaInfoLibrary* library = new MCMediaInfoLibrary("libmediainfo.so.0");
  return *library;
}

// The caller must hold mutex_.
bool MCMediaInfoLibrary::LoadLocked() {
  if (module_) return true;
  void* module = dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  new_ = reinterpret_cast<NewFn>(dlsym(module, "MediaInfo_New"));
  delete_ = reinterpret_cast<DeleteFn>(dlsym(module, "MediaInfo_Delete"));
  open_ = reinterpret_cast<OpenFn>(dlsym(module, "MediaInfo_Open"));
  close_ = reinterpret_cast<CloseFn>(dlsym(module, "MediaInfo_Close"));
  get_ = reinterpret_cast<GetFn>(dlsym(module, "MediaInfo_Get"));
  if (!new_ || !delete_ || !open_ || !close_ || !get_) {
    dlclose(module);
    return false;
  }
  // Set only once all five functions are found, so a non-null module_ means that every pointer can
  // be called.
  module_ = module;
  return true;
}

bool MCMediaInfoLibrary::IsLoaded() {
  std::lock_guard lock(mutex_);
  return LoadLocked();
}

std::wstring MCMediaInfoLibrary::Get(const std::wstring& path, MediaInfoKind kind,
                                     const std::wstring& parameter) {
  std::lock_guard lock(mutex_);
  if (path.empty() || !LoadLocked()) return {};
  void* handle = new_();
  if (!handle) return {};
  std::wstring value;
  // MediaInfo_Open returns 0 on failure; the handle must still be deleted then.
  if (open_(handle, path.c_str()) != 0) {
    // The text belongs to the handle, so it is copied before the handle is closed and deleted.
    if (const wchar_t* text =
            get_(handle, static_cast<int>(kind), 0, parameter.c_str(), kInfoText, kInfoName))
      value = text;
    close_(handle);
  }
  delete_(handle);
  return value;
}

// Parts fill from the left: "01:02:03.500" gives 3600 + 120 + 3.5 = 3723.5, while "01:30" counts
// as hours and minutes, 5400.
double ParseDurationText(const std::wstring& text) {
  const std::string narrow = UnicodeToUtf8Str(text);
  std::string parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t colon = i < 2 ? narrow.find(':', start) : std::string::npos;
    parts[i] = narrow.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return ParseNumber<double>(parts[0]) * 3600 + ParseNumber<double>(parts[1]) * 60 +
         ParseNumber<double>(parts[2]);
}

double QueryMediaInfoDuration(const std::wstring& path, MCMediaInfoLibrary& library) {
  return ParseDurationText(library.Get(path, MediaInfoKind::General, L"Duration/String3"));
}

double QueryMediaInfoAudioBitRate(const std::wstring& path, MCMediaInfoLibrary& library) {
  const std::string text = UnicodeToUtf8Str(library.Get(path, MediaInfoKind::Audio, L"BitRate"));
  return static_cast<double>(ParseNumber<int64_t>(text)) / 1000.0;
}

int QueryMediaInfoVideoBitRate(const std::wstring& path, MCMediaInfoLibrary& library) {
  const std::string text = UnicodeToUtf8Str(library.Get(path, MediaInfoKind::Video, L"BitRate"));
  // Whole kbit/s: 1999999 gives 1999, where the audio query would keep the fraction.
  return static_cast<int>(ParseNumber<int64_t>(text) / 1000);
}
