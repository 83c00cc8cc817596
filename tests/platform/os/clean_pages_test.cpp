// Giving back the clean pages of the loaded libraries' read-only segments.
#include "platform/os/clean_pages.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// This process's clean read-only mappings of files whose path holds `name`
// (the relocated, read-only-made data is left out: it is dirty): how many
// there are and how many kB of them are resident.
struct Resident {
  int mappings = 0;
  long kb = 0;
};
Resident CleanReadOnly(const char* name) {
  Resident resident;
  FILE* smaps = std::fopen("/proc/self/smaps", "r");
  if (!smaps) return resident;
  char line[1024];
  bool wanted = false;
  long rss = 0;
  auto close = [&] {
    if (wanted) {
      ++resident.mappings;
      resident.kb += rss;
    }
    wanted = false;
  };
  while (std::fgets(line, sizeof line, smaps)) {
    char perms[8] = {};
    unsigned long from = 0, to = 0;
    if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) == 3 && std::strchr(line, '-') < line + 17) {
      close();
      wanted = perms[1] == '-' && std::strstr(line, name) != nullptr;
      rss = 0;
    } else if (std::strncmp(line, "Rss:", 4) == 0) {
      rss = std::atol(line + 4);
    } else if (std::strncmp(line, "Private_Dirty:", 14) == 0 && std::atol(line + 14) > 0) {
      wanted = false;
    }
  }
  close();
  std::fclose(smaps);
  return resident;
}

using Crc32Fn = unsigned long (*)(unsigned long, const unsigned char*, unsigned);

// Written data of every kind the program holds: initialised globals,
// a table of relocated pointers, heap memory.
int g_written[4096] = {1};
const char* const kRelocated[] = {"first", "second", "third"};

TEST(CleanPages, ReadOnlyPagesGoAndComeBackUnchangedWhileWrittenDataStays) {
  void* zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(zlib, nullptr) << dlerror();
  const auto crc32 = reinterpret_cast<Crc32Fn>(dlsym(zlib, "crc32"));
  ASSERT_NE(crc32, nullptr);
  const unsigned char text[] = "the quick brown fox";
  const unsigned long before = crc32(0, text, sizeof text);
  const long touched = CleanReadOnly("libz.so").kb;
  ASSERT_GT(touched, 0);

  for (int i = 0; i < 4096; ++i) g_written[i] = i * 7;
  auto heap = std::make_unique<std::string>(100000, 'q');

  EXPECT_GT(ReleaseCleanLibraryPages(), 0);
  // At most the last page of each segment stays: it may share its page
  // with the next segment.
  const Resident released = CleanReadOnly("libz.so");
  EXPECT_LE(released.kb, 4L * released.mappings);
  EXPECT_LT(released.kb, touched);

  // The code comes back from its file on its next call, and works as before.
  EXPECT_EQ(crc32(0, text, sizeof text), before);
  EXPECT_GT(CleanReadOnly("libz.so").kb, released.kb);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(g_written[i], i * 7);
  EXPECT_STREQ(kRelocated[0], "first");
  EXPECT_STREQ(kRelocated[2], "third");
  EXPECT_EQ(*heap, std::string(100000, 'q'));
  dlclose(zlib);
}

}  // namespace
