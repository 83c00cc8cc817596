/*
 * Checks a move that fails with an errno value when the target name is taken, and returns 0 on
 * success. After a refused move both files must still hold their own contents.
 */
#include "foundation/file_move.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/text_codec.h"
#include "tests/support/temp_dir.h"

namespace {


using testsupport::TempDir;

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::wstring W(const std::filesystem::path& p) { return Utf8ToUnicodeStr(p.string()); }

TEST(MoveFileNoReplace, MovesToAFreeNameAndNeverReplacesAnExistingOne) {
  TempDir dir;
  std::ofstream(dir / "a") << "A";
  std::ofstream(dir / "b") << "B";
  EXPECT_EQ(MoveFileNoReplace(W(dir / "a"), W(dir / "b")), EEXIST);
  EXPECT_EQ(Read(dir / "a"), "A");
  EXPECT_EQ(Read(dir / "b"), "B");
  // A link to nothing still occupies its name. A check with exists() follows the link and would
  // report the name as free.
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(MoveFileNoReplace(W(dir / "a"), W(dir / "dangling")), EEXIST);
  EXPECT_EQ(MoveFileNoReplace(W(dir / "a"), W(dir / "c")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  EXPECT_EQ(Read(dir / "c"), "A");
  EXPECT_EQ(MoveFileNoReplace(W(dir / "missing"), W(dir / "d")), ENOENT);
}

}  // namespace
