// WM_COPYDATA records between the program's windows.
#include "platform/os/copy_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/os/window_messages.h"

namespace {

// The advertising page's record: 528 bytes {command, 260 UTF-16 units of text, 4 bytes}.
struct Record528 {
  std::int32_t command;
  char16_t text[260];
  std::uint32_t extra;
};
static_assert(sizeof(Record528) == 528);

struct Receiver : IMessageTarget {
  std::vector<unsigned char> bytes;
  HWND from = nullptr;
  const void* seenAt = nullptr;
  LRESULT HandleWindowMessage(HWND, UINT msg, WPARAM w, LPARAM l) override {
    if (msg != WM_COPYDATA) return 0;
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
    from = reinterpret_cast<HWND>(w);
    seenAt = cds->lpData;
    auto* p = static_cast<const unsigned char*>(cds->lpData);
    bytes.assign(p, p + cds->cbData);
    static_cast<unsigned char*>(cds->lpData)[0] ^= 0xFF;  // scribbling on it touches only the copy
    return 7;
  }
};

TEST(CopyData, RecordArrivesWholeAsACopyFromAnyThread) {
  Receiver rec;
  HWND to = CreateMessageWindow(&rec), from = CreateMessageWindow(&rec);
  Record528 r{};
  r.command = 20002;
  std::memcpy(r.text, u"脚本", 4);
  LRESULT result = 0;
  ASSERT_TRUE(SendCopyData(to, from, 0, &r, sizeof(r), &result));
  EXPECT_EQ(result, 7);
  EXPECT_EQ(rec.from, from);
  ASSERT_EQ(rec.bytes.size(), 528u);
  EXPECT_EQ(std::memcmp(rec.bytes.data(), &r, sizeof(r)), 0);
  EXPECT_NE(rec.seenAt, static_cast<const void*>(&r));
  EXPECT_EQ(r.command, 20002);  // the sender's record is untouched

  // From a worker: it waits until the window's thread has handled it.
  rec.bytes.clear();
  std::atomic<bool> done{false}, ok{false};
  std::thread worker([&] {
    ok = SendCopyData(to, from, 0, &r, sizeof(r));
    done = true;
  });
  while (!done) PumpUiMessages();
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(rec.bytes.size(), 528u);

  DestroyMessageWindow(to);
  EXPECT_FALSE(SendCopyData(to, from, 0, &r, sizeof(r)));
  DestroyMessageWindow(from);
}

}  // namespace
