#include "app/files_exist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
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

bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void StatEach(const IFolderFiles& files, const Indexes& which, std::vector<char>& exists) {
  auto check = [&](size_t from, size_t to) {
    std::string path;
    for (size_t i = from; i < to; ++i) {
      const uint32_t k = which[i];
      path.assign(files.Folder(files.FolderOf(k)));
      path += files.Name(k);
      exists[k] = Exists(path);
    }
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
// `which`, the paths of one name chained, so that each entry of the folder's
// listing costs one lookup (a sorted index cost a binary search of scattered
// strings per entry, most of the time of a large list).
class NameTable {
 public:
  NameTable(const IFolderFiles& files, const Indexes& which)
      : m_files(files), m_which(which), m_slots(std::bit_ceil(2 * which.size()), kNone), m_next(which.size(), kNone) {
    for (uint32_t k = 0; k < which.size(); ++k) {
      uint32_t& head = m_slots[SlotOf(NameOf(k))];
      m_next[k] = head;
      head = k;
    }
  }
  // Calls `mark` with each index whose name is `name`.
  template <class Mark>
  void ForEach(const char* name, Mark mark) const {
    for (uint32_t k = m_slots[SlotOf(name)]; k != kNone; k = m_next[k]) mark(k);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  const char* NameOf(uint32_t k) const { return m_files.Name(m_which[k]); }
  size_t SlotOf(const char* name) const {
    const size_t mask = m_slots.size() - 1;
    size_t slot = std::hash<std::string_view>{}(name) & mask;
    while (m_slots[slot] != kNone && std::strcmp(NameOf(m_slots[slot]), name) != 0) slot = (slot + 1) & mask;
    return slot;
  }
  const IFolderFiles& m_files;
  const Indexes& m_which;
  std::vector<uint32_t, BulkAllocator<uint32_t>> m_slots;
  std::vector<uint32_t, BulkAllocator<uint32_t>> m_next;
};

// Marks the paths `which` (all in `folder`) that the folder's listing holds.
// Entries that are symbolic links are left to stat (a dangling link does not
// count) and go to `unsure`; so does everything when the folder cannot be
// read.
void ListFolder(const std::string& folder, const IFolderFiles& files, const Indexes& which, std::vector<char>& exists,
                Indexes& unsure) {
  std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) {
    unsure.insert(unsure.end(), which.begin(), which.end());
    return;
  }
  const NameTable table(files, which);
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

// Paths split at their last '/', each folder numbered once.
class CPathList final : public IFolderFiles {
 public:
  explicit CPathList(std::span<const char* const> paths) : m_paths(paths), m_folderOf(paths.size()) {
    std::unordered_map<std::string_view, uint32_t> numbers;
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string_view path(paths[i]);
      const size_t cut = path.rfind('/');
      const std::string_view folder = path.substr(0, cut == std::string_view::npos ? 0 : cut + 1);
      // Recordings mostly share a folder: a path in the folder of the one
      // before needs no lookup.
      if (i == 0 || folder != m_folders[m_folderOf[i - 1]]) {
        const auto [at, added] = numbers.try_emplace(folder, static_cast<uint32_t>(m_folders.size()));
        if (added) m_folders.push_back(folder);
        m_folderOf[i] = at->second;
      } else {
        m_folderOf[i] = m_folderOf[i - 1];
      }
    }
  }
  size_t Count() const override { return m_paths.size(); }
  size_t FolderCount() const override { return m_folders.size(); }
  std::string_view Folder(size_t folder) const override { return m_folders[folder]; }
  uint32_t FolderOf(size_t index) const override { return m_folderOf[index]; }
  const char* Name(size_t index) const override { return m_paths[index] + m_folders[m_folderOf[index]].size(); }

 private:
  std::span<const char* const> m_paths;
  std::vector<std::string_view> m_folders;
  std::vector<uint32_t, BulkAllocator<uint32_t>> m_folderOf;
};

}  // namespace

std::vector<char> FilesExist(const IFolderFiles& files) {
  const size_t count = files.Count();
  std::vector<char> exists(count, 0);
  if (count >= UINT32_MAX) {  // beyond what the indexes hold
    std::string path;
    for (size_t i = 0; i < count; ++i) {
      path.assign(files.Folder(files.FolderOf(i)));
      path += files.Name(i);
      exists[i] = Exists(path);
    }
    return exists;
  }
  // Only an absolute folder is read, and a name that is empty, "." or ".."
  // is no plain entry of its listing.
  auto listable = [&files](uint32_t i) {
    const std::string_view folder = files.Folder(files.FolderOf(i));
    const std::string_view name = files.Name(i);
    return !folder.empty() && folder[0] == '/' && !name.empty() && name != "." && name != "..";
  };
  std::vector<uint32_t> perFolder(files.FolderCount(), 0);
  const auto n = static_cast<uint32_t>(count);
  for (uint32_t i = 0; i < n; ++i)
    if (listable(i)) ++perFolder[files.FolderOf(i)];
  std::vector<Indexes> byFolder(files.FolderCount());
  for (size_t f = 0; f < byFolder.size(); ++f)
    if (perFolder[f] >= kListFolderFrom) byFolder[f].reserve(perFolder[f]);
  Indexes single;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t f = files.FolderOf(i);
    if (perFolder[f] >= kListFolderFrom && listable(i)) {
      byFolder[f].push_back(i);
    } else {
      single.push_back(i);
    }
  }
  for (size_t f = 0; f < byFolder.size(); ++f) {
    if (byFolder[f].empty()) continue;
    std::string folder(files.Folder(f));
    if (folder.size() > 1) folder.pop_back();  // the trailing '/', but not of the root
    ListFolder(folder, files, byFolder[f], exists, single);
    Indexes().swap(byFolder[f]);
  }
  StatEach(files, single, exists);
  return exists;
}

std::vector<char> FilesExist(std::span<const char* const> paths) { return FilesExist(CPathList(paths)); }
