#include "app/record_rows.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kFields = 4;
// Blocks start small, for the usual short list; a long one goes on in huge
// pages.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kSmallBlocks = 2;
constexpr size_t kLargeBlock = size_t{2} << 20;
// Below this much dead text the blocks are not worth compacting.
constexpr size_t kCompactFrom = size_t{64} << 10;

size_t TextSize(const char* text) {
  const char* at = text;
  for (size_t i = 0; i < kFields; ++i) at += std::strlen(at) + 1;
  return static_cast<size_t>(at - text);
}

}  // namespace

std::string_view CRecordRows::Text(size_t index) const {
  const char* text = Path(index);
  return {text, TextSize(text)};
}

const char* CRecordRows::Place(std::string_view text) {
  if (text.size() > free_) {
    const size_t grown = blocks_.size() < kSmallBlocks ? kFirstBlock << blocks_.size() : kLargeBlock;
    const size_t bytes = std::max(grown, text.size());
    blocks_.emplace_back(static_cast<char*>(AllocateBulk(bytes)), FreeBlock{bytes});
    free_ = bytes;
  }
  char* at = blocks_.back().get() + (blocks_.back().get_deleter().bytes - free_);
  std::memcpy(at, text.data(), text.size());
  free_ -= text.size();
  live_ += text.size();
  return at;
}

void CRecordRows::Insert(size_t index, int64_t id, std::string_view text) {
  const Row row{id, Place(text)};
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), row);
}

void CRecordRows::Replace(size_t index, std::string_view text) {
  const size_t old = Text(index).size();
  rows_[index].text = Place(text);
  Dropped(old);
}

void CRecordRows::Erase(size_t index) {
  const size_t old = Text(index).size();
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  Dropped(old);
}

std::vector<int64_t> CRecordRows::KeepOnly(const std::vector<char>& keep) {
  std::vector<int64_t> gone;
  size_t kept = 0;
  size_t dropped = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (keep[i]) {
      rows_[kept++] = rows_[i];
    } else {
      gone.push_back(rows_[i].id);
      dropped += Text(i).size();
    }
  }
  rows_.resize(kept);
  Dropped(dropped);
  return gone;
}

// Compacts once most text is dead: the live texts are copied in row order
// into new blocks.
void CRecordRows::Dropped(size_t bytes) {
  live_ -= bytes;
  dead_ += bytes;
  if (dead_ < kCompactFrom || dead_ < live_) return;
  std::vector<Block> old = std::move(blocks_);
  blocks_.clear();
  free_ = live_ = dead_ = 0;
  for (Row& row : rows_) row.text = Place({row.text, TextSize(row.text)});
}
