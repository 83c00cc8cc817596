/*
 * Keeps each row as an id and a pointer to one packed text: a folder number, then the
 * NUL-terminated name, duration, size and date. Folder texts are held once and shared by number,
 * so a path is put together from two parts when read. New texts go to the end of the last block,
 * whatever the row's place in the list. Removing or replacing a row only counts its old text as
 * dead, until Dropped copies the live texts to new blocks and frees the old ones.
 */
#include "app/record_rows.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFieldsAfterName = 3;
// Blocks start small, for the usual short list; a long one goes on in huge
// pages.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kSmallBlocks = 2;
constexpr size_t kLargeBlock = size_t{2} << 20;
// Below this much dead text the blocks are not worth compacting.
constexpr size_t kCompactFrom = size_t{64} << 10;

// The bytes of a kept text: the folder's number, the name and the three
// fields after it.
size_t StoredSize(const char* text) {
  const char* at = text + sizeof(uint32_t);
  // Runs four times, for the name and the three fields after it, so a kept text must hold all four
  // terminators.
  for (size_t i = 0; i <= kFieldsAfterName; ++i) at += std::strlen(at) + 1;
  return static_cast<size_t>(at - text);
}

std::string_view NextField(const char*& at) {
  const std::string_view field(at);
  at += field.size() + 1;
  return field;
}

}  // namespace

uint32_t CRecordRows::FolderIndex(size_t index) const {
  uint32_t folder = 0;
  // Texts are packed without padding, so the number may lie at an unaligned address and is copied
  // out.
  std::memcpy(&folder, m_rows[index].text, sizeof folder);
  return folder;
}

// The views point into the kept texts; a later Replace, Erase or KeepOnly may compact and leave
// them dangling.
CRecordRows::Fields CRecordRows::FieldsOf(size_t index) const {
  Fields f;
  f.folder = Folder(index);
  const char* at = Name(index);
  f.name = NextField(at);
  f.duration = NextField(at);
  f.size = NextField(at);
  f.date = NextField(at);
  return f;
}

std::string CRecordRows::Path(size_t index) const {
  std::string path(Folder(index));
  path += Name(index);
  return path;
}

bool CRecordRows::PathIs(size_t index, std::string_view path) const {
  const std::string_view folder = Folder(index);
  return path.substr(0, folder.size()) == folder && path.substr(std::min(folder.size(), path.size())) == Name(index);
}

std::string CRecordRows::Text(size_t index) const {
  const Fields f = FieldsOf(index);
  std::string text;
  text.reserve(f.folder.size() + f.name.size() + f.duration.size() + f.size.size() + f.date.size() + 4);
  text += f.folder;
  for (std::string_view field : {f.name, f.duration, f.size, f.date}) {
    text += field;
    text += '\0';
  }
  return text;
}

uint32_t CRecordRows::FolderOf(std::string_view folder) {
  // Rows mostly come in the folder of the row before.
  if (!m_folders.empty() && m_folders.back() == folder) return static_cast<uint32_t>(m_folders.size() - 1);
  const auto found = m_folderIndex.find(folder);
  if (found != m_folderIndex.end()) return found->second;
  const auto number = static_cast<uint32_t>(m_folders.size());
  m_folderIndex.emplace(m_folders.emplace_back(folder), number);
  return number;
}

const char* CRecordRows::Place(uint32_t folder, std::string_view rest) {
  const size_t bytes = kFolderBytes + rest.size();
  if (bytes > m_free) {
    // Blocks take 64 KiB, 128 KiB, then 2 MiB each; a longer text gets a block of its own size.
    const size_t grown = m_blocks.size() < kSmallBlocks ? kFirstBlock << m_blocks.size() : kLargeBlock;
    const size_t size = std::max(grown, bytes);
    m_blocks.emplace_back(static_cast<char*>(AllocateBulk(size)), FreeBlock{size});
    m_free = size;
  }
  // m_free counts the unused tail of the last block only.
  char* at = m_blocks.back().get() + (m_blocks.back().get_deleter().bytes - m_free);
  std::memcpy(at, &folder, kFolderBytes);
  std::memcpy(at + kFolderBytes, rest.data(), rest.size());
  m_free -= bytes;
  m_live += bytes;
  return at;
}

const char* CRecordRows::PlaceText(std::string_view text) {
  // The cut is sought in the path alone, as a later field may hold a slash too. "/rec/a.mp4" gives
  // folder "/rec/" and name "a.mp4"; without a slash the folder is empty.
  const std::string_view path = text.substr(0, text.find('\0'));
  const size_t cut = path.rfind('/');
  const size_t folderEnd = cut == std::string_view::npos ? 0 : cut + 1;
  return Place(FolderOf(text.substr(0, folderEnd)), text.substr(folderEnd));
}

void CRecordRows::Insert(size_t index, int64_t id, std::string_view text) {
  const Row row{id, PlaceText(text)};
  m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(index), row);
}

void CRecordRows::Replace(size_t index, std::string_view text) {
  const size_t old = StoredSize(m_rows[index].text);
  m_rows[index].text = PlaceText(text);
  // Comes after the row has its new text, because compaction follows the rows' pointers.
  Dropped(old);
}

void CRecordRows::Erase(size_t index) {
  const size_t old = StoredSize(m_rows[index].text);
  m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
  Dropped(old);
}

// Needs one entry in `keep` per row. Survivors move down in order: {1,0,1} puts row 2 in place 1
// and returns row 1's id.
std::vector<int64_t> CRecordRows::KeepOnly(const std::vector<char>& keep) {
  std::vector<int64_t> gone;
  size_t kept = 0;
  size_t dropped = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (keep[i]) {
      m_rows[kept++] = m_rows[i];
    } else {
      gone.push_back(m_rows[i].id);
      dropped += StoredSize(m_rows[i].text);
    }
  }
  m_rows.resize(kept);
  Dropped(dropped);
  return gone;
}

// Compacts once most text is dead: the live texts are copied in row order
// into new blocks.
void CRecordRows::Dropped(size_t bytes) {
  m_live -= bytes;
  m_dead += bytes;
  if (m_dead < kCompactFrom || m_dead < m_live) return;
  // The old blocks must outlive the loop, which still reads from them.
  std::vector<Block> old = std::move(m_blocks);
  m_blocks.clear();
  // With m_free at 0 the first Place opens a new block, and Place counts m_live up again.
  m_free = m_live = m_dead = 0;
  for (Row& row : m_rows) {
    uint32_t folder = 0;
    std::memcpy(&folder, row.text, sizeof folder);
    const size_t size = StoredSize(row.text);
    row.text = Place(folder, {row.text + kFolderBytes, size - kFolderBytes});
  }
}
