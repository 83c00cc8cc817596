/*
 * Stores error and info texts as zero-terminated strings in heap buffers that start at 260
 * characters and are replaced when a text needs more.
 */
#include "foundation/unite_base.h"

#include <algorithm>

namespace {

constexpr int kInitialCapacity = 260;

void Allocate(CUniteBase::TextBuffer& buffer, int capacity) {
  buffer.data = std::make_unique<wchar_t[]>(capacity);
  buffer.data[0] = 0;
  buffer.capacity = capacity;
}

}  // namespace

CUniteBase::CUniteBase() {
  Allocate(m_error, kInitialCapacity);
  Allocate(m_info, kInitialCapacity);
}

void CUniteBase::SetText(TextBuffer& buffer, const std::wstring& text) {
  // The text may carry a zero character: it ends the stored text there.
  const std::wstring_view stored(text.c_str());
  const int need = static_cast<int>(stored.size()) + 1;
  // A buffer of 260 takes up to 258 characters; one more brings a new block, and pointers handed
  // out earlier, by GetErrorText for example, are then no longer valid.
  if (need > buffer.capacity - 1 || !buffer.data) {
    buffer.data = std::make_unique<wchar_t[]>(need);
    buffer.capacity = need;
  }
  std::copy(stored.begin(), stored.end(), buffer.data.get());
  buffer.data[need - 1] = 0;
}
