#include "app/files_exist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

// Below this many paths in one folder a stat each is cheaper than a listing.
constexpr size_t kListFolderFrom = 64;
constexpr size_t kStatsPerThread = 4096;

bool Exists(const char* path) {
  struct stat st {};
  return *path && ::stat(path, &st) == 0;
}

void StatEach(const std::vector<const char*>& paths, const std::vector<size_t>& which, std::vector<char>& exists) {
  auto check = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) exists[which[i]] = Exists(paths[which[i]]);
  };
  const size_t threads =
      std::clamp<size_t>(which.size() / kStatsPerThread, 1, std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4));
  const size_t chunk = (which.size() + threads - 1) / threads;
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; ++t) {
    workers.emplace_back(check, std::min(which.size(), t * chunk), std::min(which.size(), (t + 1) * chunk));
  }
  check(0, std::min(which.size(), chunk));
  for (std::thread& worker : workers) worker.join();
}

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Marks the paths `which` (all in `folder`, named `names`) that the folder's
// listing holds. Entries that are symbolic links are left to stat (a dangling
// link does not count) and go to `unsure`; so does everything when the
// folder cannot be read. A sorted index rather than a hash table: a list of
// a hundred thousand takes little new memory.
void ListFolder(const std::string& folder, const std::vector<size_t>& which, const std::vector<std::string_view>& names,
                std::vector<char>& exists, std::vector<size_t>& unsure) {
  std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) {
    unsure.insert(unsure.end(), which.begin(), which.end());
    return;
  }
  std::vector<uint32_t> byName(which.size());
  for (uint32_t k = 0; k < byName.size(); ++k) byName[k] = k;
  std::sort(byName.begin(), byName.end(), [&names](uint32_t a, uint32_t b) { return names[a] < names[b]; });
  // 0 not listed, 1 listed, 2 listed as a link (or of unknown kind).
  std::vector<char> state(which.size(), 0);
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    auto at = std::lower_bound(byName.begin(), byName.end(), name,
                               [&names](uint32_t k, std::string_view n) { return names[k] < n; });
    const char found = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN ? 2 : 1;
    for (; at != byName.end() && names[*at] == name; ++at) state[*at] = found;
  }
  for (size_t k = 0; k < which.size(); ++k) {
    if (state[k] == 2) {
      unsure.push_back(which[k]);
    } else {
      exists[which[k]] = state[k];
    }
  }
}

}  // namespace

std::vector<char> FilesExist(const std::vector<const char*>& paths) {
  std::vector<char> exists(paths.size(), 0);
  // Absolute paths by folder; a name that is empty, "." or ".." is no
  // plain entry of a listing.
  std::unordered_map<std::string_view, std::vector<size_t>> byFolder;
  std::vector<size_t> single;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path(paths[i]);
    const size_t cut = path.rfind('/');
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (path.empty() || path[0] != '/' || name.empty() || name == "." || name == "..") {
      single.push_back(i);
    } else {
      byFolder[path.substr(0, std::max<size_t>(cut, 1))].push_back(i);
    }
  }
  for (auto& [folder, which] : byFolder) {
    if (which.size() < kListFolderFrom) {
      single.insert(single.end(), which.begin(), which.end());
      continue;
    }
    std::vector<std::string_view> names;
    names.reserve(which.size());
    for (size_t i : which) {
      const std::string_view path(paths[i]);
      names.push_back(path.substr(path.rfind('/') + 1));
    }
    ListFolder(std::string(folder), which, names, exists, single);
  }
  StatEach(paths, single, exists);
  return exists;
}
