#pragma once
// Single values asked of the MediaInfo library where FFmpeg leaves a duration
// or a bit rate unknown or implausible. The library is loaded at run time;
// while it cannot be loaded, each query tries again and gives 0.
#include <mutex>
#include <string>

enum class MediaInfoKind { General = 0, Video = 1, Audio = 2 };

class MCMediaInfoLibrary {
 public:
  explicit MCMediaInfoLibrary(std::string libraryName);
  MCMediaInfoLibrary(const MCMediaInfoLibrary&) = delete;
  MCMediaInfoLibrary& operator=(const MCMediaInfoLibrary&) = delete;

  // The process's instance on "libmediainfo.so.0".
  static MCMediaInfoLibrary& Default();

  // The value of `parameter` of stream 0 of `kind` as text, through a handle
  // of its own; "" when the library is missing or the file cannot be opened.
  std::wstring Get(const std::wstring& path, MediaInfoKind kind, const std::wstring& parameter);
  bool IsLoaded();

 private:
  bool LoadLocked();

  using NewFn = void* (*)();
  using DeleteFn = void (*)(void*);
  using OpenFn = size_t (*)(void*, const wchar_t*);
  using CloseFn = void (*)(void*);
  using GetFn = const wchar_t* (*)(void*, int kind, size_t number, const wchar_t* parameter,
                                   int infoKind, int searchKind);

  std::string name_;
  std::mutex mutex_;  // MediaInfo's global set-up is not safe for concurrent first use
  void* module_ = nullptr;
  NewFn new_ = nullptr;
  DeleteFn delete_ = nullptr;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  GetFn get_ = nullptr;
};

// Seconds, from the general "Duration/String3" ("hh:mm:ss.mmm").
double QueryMediaInfoDuration(const std::wstring& path,
                              MCMediaInfoLibrary& library = MCMediaInfoLibrary::Default());
// kbit/s of the first audio stream.
double QueryMediaInfoAudioBitRate(const std::wstring& path,
                                  MCMediaInfoLibrary& library = MCMediaInfoLibrary::Default());
// kbit/s of the first video stream, integer division.
int QueryMediaInfoVideoBitRate(const std::wstring& path,
                               MCMediaInfoLibrary& library = MCMediaInfoLibrary::Default());

// "h:m:s.frac" to seconds; missing or unreadable parts count as 0.
double ParseDurationText(const std::wstring& text);
