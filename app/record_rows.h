#pragma once
// The records of the recorded-file list in display order, packed: each row is
// its table id and a pointer to its text, the UTF-8 path, duration, size and
// date, each ended by a NUL. The texts lie one after another in blocks that
// never move, so a list of a hundred thousand rows takes a few dozen
// allocations instead of one per row, and each byte is written once (a
// growing single block would copy everything at each doubling and touch
// twice the memory). The text of a removed or replaced row stays in its
// block until the dead text outweighs the live.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/bulk_allocator.h"

class CRecordRows {
 public:
  size_t Size() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }

  int64_t Id(size_t index) const { return rows_[index].id; }
  void SetId(size_t index, int64_t id) { rows_[index].id = id; }
  // The row's fields, each ended by a NUL.
  std::string_view Text(size_t index) const;
  // The path, ended by a NUL.
  const char* Path(size_t index) const { return rows_[index].text; }

  // `text` holds the four fields, each ended by a NUL.
  void Insert(size_t index, int64_t id, std::string_view text);
  void Append(int64_t id, std::string_view text) { Insert(rows_.size(), id, text); }
  void Replace(size_t index, std::string_view text);
  void Erase(size_t index);
  // Keeps the rows whose `keep` is set, in order; the ids of the others.
  std::vector<int64_t> KeepOnly(const std::vector<char>& keep);

 private:
  struct Row {
    int64_t id;
    const char* text;
  };
  struct FreeBlock {
    size_t bytes;
    void operator()(char* block) const noexcept { FreeBulk(block, bytes); }
  };
  using Block = std::unique_ptr<char[], FreeBlock>;

  const char* Place(std::string_view text);
  void Dropped(size_t bytes);

  std::vector<Row, BulkAllocator<Row>> rows_;
  std::vector<Block> blocks_;
  size_t free_ = 0;  // bytes left at the end of the last block
  size_t live_ = 0;  // bytes of text rows refer to
  size_t dead_ = 0;  // bytes of text no row refers to
};
