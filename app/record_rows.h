#pragma once
// The records of the recorded-file list in display order, packed: each row is
// its table id and a pointer to its text, which is the number of its folder
// followed by the file name, duration, size and date, each ended by a NUL.
// A folder ("/home/u/Recordings/", up to and with its last '/') is kept once
// for all the rows in it: recordings mostly share one or a few, and the
// folder was the larger half of each text. The texts lie one after another
// in blocks that never move, so a list of a hundred thousand rows takes a
// few dozen allocations instead of one per row, and each byte is written
// once (a growing single block would copy everything at each doubling and
// touch twice the memory). The text of a removed or replaced row stays in
// its block until the dead text outweighs the live.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/bulk_allocator.h"

class CRecordRows {
 public:
  // The fields of a row; its path is folder + name.
  struct Fields {
    std::string_view folder, name, duration, size, date;
  };

  size_t Size() const { return m_rows.size(); }
  bool Empty() const { return m_rows.empty(); }

  int64_t Id(size_t index) const { return m_rows[index].id; }
  void SetId(size_t index, int64_t id) { m_rows[index].id = id; }
  Fields FieldsOf(size_t index) const;
  // The folder, up to and with the path's last '/' (empty for a path
  // without one), and the name after it, ended by a NUL.
  std::string_view Folder(size_t index) const { return m_folders[FolderIndex(index)]; }
  const char* Name(size_t index) const { return m_rows[index].text + kFolderBytes; }
  std::string Path(size_t index) const;
  bool PathIs(size_t index, std::string_view path) const;
  // The four fields path, duration, size and date, each ended by a NUL.
  std::string Text(size_t index) const;

  // The folders rows lie in, each once, by number.
  size_t FolderCount() const { return m_folders.size(); }
  std::string_view FolderAt(size_t folder) const { return m_folders[folder]; }
  uint32_t FolderIndex(size_t index) const;

  // `text` holds the four fields path, duration, size and date, each ended
  // by a NUL.
  void Insert(size_t index, int64_t id, std::string_view text);
  void Append(int64_t id, std::string_view text) { Insert(m_rows.size(), id, text); }
  void Replace(size_t index, std::string_view text);
  void Erase(size_t index);
  // Keeps the rows whose `keep` is set, in order; the ids of the others.
  std::vector<int64_t> KeepOnly(const std::vector<char>& keep);

 private:
  static constexpr size_t kFolderBytes = sizeof(uint32_t);

  struct Row {
    int64_t id;
    const char* text;
  };
  struct FreeBlock {
    size_t bytes;
    void operator()(char* block) const noexcept { FreeBulk(block, bytes); }
  };
  using Block = std::unique_ptr<char[], FreeBlock>;

  // Keeps a row's text: its folder's number, then `rest` (the name and the
  // other fields).
  const char* Place(uint32_t folder, std::string_view rest);
  const char* PlaceText(std::string_view text);
  uint32_t FolderOf(std::string_view folder);
  void Dropped(size_t bytes);

  std::vector<Row, BulkAllocator<Row>> m_rows;
  std::vector<Block> m_blocks;
  size_t m_free = 0;  // bytes left at the end of the last block
  size_t m_live = 0;  // bytes of text rows refer to
  size_t m_dead = 0;  // bytes of text no row refers to
  // A deque: its strings never move, so the views of the index stay good.
  std::deque<std::string> m_folders;
  std::unordered_map<std::string_view, uint32_t> m_folderIndex;
};
