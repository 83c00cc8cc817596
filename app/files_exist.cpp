#include "app/files_exist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "foundation/bulk_allocator.h"

namespace {

// Below this many paths in one folder a stat each is cheaper than a listing.
constexpr size_t kListFolderFrom = 64;
constexpr size_t kStatsPerThread = 4096;

// Indexes into the caller's paths.
using Indexes = std::vector<uint32_t, BulkAllocator<uint32_t>>;
// The NUL-ended names of the paths of one folder.
using Names = std::vector<const char*, BulkAllocator<const char*>>;

bool Exists(const char* path) {
  struct stat st {};
  return *path && ::stat(path, &st) == 0;
}

void StatEach(std::span<const char* const> paths, const Indexes& which, std::vector<char>& exists) {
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

// The wanted names of one folder by hash: open addressing over indexes into
// `names`, the paths of one name chained, so that each entry of the folder's
// listing costs one lookup (a sorted index cost a binary search of scattered
// strings per entry, most of the time of a large list).
class NameTable {
 public:
  explicit NameTable(const Names& names)
      : names_(names), slots_(std::bit_ceil(2 * names.size()), kNone), next_(names.size(), kNone) {
    for (uint32_t k = 0; k < names.size(); ++k) {
      uint32_t& head = slots_[SlotOf(names[k])];
      next_[k] = head;
      head = k;
    }
  }
  // Calls `mark` with each index whose name is `name`.
  template <class Mark>
  void ForEach(const char* name, Mark mark) const {
    for (uint32_t k = slots_[SlotOf(name)]; k != kNone; k = next_[k]) mark(k);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  size_t SlotOf(const char* name) const {
    const size_t mask = slots_.size() - 1;
    size_t slot = std::hash<std::string_view>{}(name) & mask;
    while (slots_[slot] != kNone && std::strcmp(names_[slots_[slot]], name) != 0) slot = (slot + 1) & mask;
    return slot;
  }
  const Names& names_;
  std::vector<uint32_t, BulkAllocator<uint32_t>> slots_;
  std::vector<uint32_t, BulkAllocator<uint32_t>> next_;
};

// Marks the paths `which` (all in `folder`, named `names`) that the folder's
// listing holds. Entries that are symbolic links are left to stat (a dangling
// link does not count) and go to `unsure`; so does everything when the
// folder cannot be read.
void ListFolder(const std::string& folder, const Indexes& which, const Names& names, std::vector<char>& exists,
                Indexes& unsure) {
  std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) {
    unsure.insert(unsure.end(), which.begin(), which.end());
    return;
  }
  const NameTable table(names);
  // 0 not listed, 1 listed, 2 listed as a link (or of unknown kind).
  std::vector<char> state(which.size(), 0);
  while (const dirent* entry = readdir(dir.get())) {
    const char found = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN ? 2 : 1;
    table.ForEach(entry->d_name, [&state, found](uint32_t k) { state[k] = found; });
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

std::vector<char> FilesExist(std::span<const char* const> paths) {
  std::vector<char> exists(paths.size(), 0);
  if (paths.size() >= UINT32_MAX) {  // beyond what the indexes hold
    for (size_t i = 0; i < paths.size(); ++i) exists[i] = Exists(paths[i]);
    return exists;
  }
  // Absolute paths by folder; a name that is empty, "." or ".." is no
  // plain entry of a listing.
  std::unordered_map<std::string_view, Indexes> byFolder;
  Indexes single;
  // Recordings mostly share a folder: a row in the folder of the one before
  // needs no lookup.
  std::string_view lastFolder;
  Indexes* lastIndexes = nullptr;
  const auto count = static_cast<uint32_t>(paths.size());
  for (uint32_t i = 0; i < count; ++i) {
    const std::string_view path(paths[i]);
    const size_t cut = path.rfind('/');
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (path.empty() || path[0] != '/' || name.empty() || name == "." || name == "..") {
      single.push_back(i);
      continue;
    }
    const std::string_view folder = path.substr(0, std::max<size_t>(cut, 1));
    if (!lastIndexes || folder != lastFolder) {
      lastFolder = folder;
      lastIndexes = &byFolder[folder];
      // The first folder usually holds them all; unused room is never touched.
      if (byFolder.size() == 1 && lastIndexes->empty()) lastIndexes->reserve(count - i);
    }
    lastIndexes->push_back(i);
  }
  for (auto& [folder, which] : byFolder) {
    if (which.size() < kListFolderFrom) {
      single.insert(single.end(), which.begin(), which.end());
      continue;
    }
    Names names;
    names.reserve(which.size());
    for (uint32_t i : which) names.push_back(std::strrchr(paths[i], '/') + 1);
    ListFolder(std::string(folder), which, names, exists, single);
  }
  StatEach(paths, single, exists);
  return exists;
}
