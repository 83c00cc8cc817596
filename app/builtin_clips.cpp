#include "app/builtin_clips.h"

#include <filesystem>
#include <mutex>

#include "app/builtin_resources.h"
#include "foundation/app_paths.h"
#include "foundation/file_io.h"

std::wstring ExtractTestClip() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  RegisterBuiltinResources();
  const std::wstring path = GetTestClipPath();
  std::error_code ec;
  if (std::filesystem::exists(ToFsPath(path), ec)) return path;
  CreateDirectoryPath(GetDirOfPath(path));
  ExtractResourceToFile(L"RAWDATA", kTestClipResourceId, path);
  return path;
}

CBuiltinClips::CBuiltinClips() {
  const std::wstring path = ExtractTestClip();
  // Written whole to a new file that then replaces the old one, so a reader
  // never sees a part of it.
  if (!ExtractResourceToFile(L"RAWDATA", kTestClipResourceId, path)) return;
  testClipFile = std::fopen(ToFsPath(path).c_str(), "rb");
}

CBuiltinClips::~CBuiltinClips() { Close(); }

void CBuiltinClips::Close() {
  if (testClipFile) std::fclose(testClipFile);
  testClipFile = nullptr;
}
