/*
 * Helpers that work on the text of a path, and two that ask the system: where the running program
 * lies and how much room a volume has. Those two report failure as false or std::nullopt.
 */
#include "foundation/file_util.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "foundation/text_codec.h"

void NormalizePathSlashes(std::wstring& path) { std::replace(path.begin(), path.end(), L'\\', L'/'); }

bool GetModulePath(std::wstring& path) {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink neither ends the text with a zero nor tells that it cut it. A result that fills the
    // buffer may be cut, so it is read again with twice the room: 4096 bytes, then 8192.
    if (static_cast<size_t>(n) < buffer.size()) return AnsiToUnicode(std::string_view(buffer.data(), n), path);
    buffer.resize(buffer.size() * 2);
  }
}

int32_t FindProductFolderInPath(const std::wstring& path) {
  size_t at = path.rfind(kProductFolderName);
  return at == std::wstring::npos ? -1 : static_cast<int32_t>(at);
}

std::optional<uint64_t> GetDiskFreeSpaceOfPath(const std::wstring& path) {
  std::string bytes;
  if (path.empty() || !UnicodeToUtf8(path, bytes)) return std::nullopt;
  std::filesystem::path current = std::filesystem::path(bytes).lexically_normal();
  for (;;) {
    struct statvfs info {};
    const std::string name = current.empty() ? "." : current.string();
    // f_frsize is the unit of the block counts; widening first keeps the product in 64 bits.
    if (statvfs(name.c_str(), &info) == 0) return uint64_t(info.f_bfree) * info.f_frsize;
    // A folder that does not exist yet lives on its nearest existing parent's volume.
    if (current.empty() || current == current.root_path()) return std::nullopt;
    // The parent_path of "/a/b/" is just "/a/b", so a path ending in a slash goes up twice to
    // reach "/a".
    std::filesystem::path parent = current.has_filename() ? current.parent_path() : current.parent_path().parent_path();
    // A path that no longer gets shorter would keep the loop going forever.
    if (parent == current) return std::nullopt;
    current = parent;
  }
}
