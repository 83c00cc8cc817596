/*
 * Checks what is read about the system from files: the name from os-release text, the uname
 * fields, and the firmware table and id fields, with each reader pointed at files the test wrote
 * itself or at paths that do not exist.
 */
#include "platform/os/firmware_table.h"
#include "platform/os/os_version.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(OsVersion, NameFromOsRelease) {
  struct Case { const char* text; const char* name; };
  // PRETTY_NAME wins over NAME and VERSION_ID. Without it the name is joined by a space to VERSION
  // or VERSION_ID, so Alpine and 3.19.1 give "Alpine 3.19.1", with the carriage return dropped.
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"# comment\nNAME=Fedora\nVERSION='40 (Workstation)'\n", "Fedora 40 (Workstation)"},
      {"NAME=\"Alpine\"\nVERSION_ID=3.19.1\r\n", "Alpine 3.19.1"},
      {"PRETTY_NAME=\"A \\\"quoted\\\" name\"\n", "A \"quoted\" name"},
      {"ID=debian\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOsReleaseName(c.text), c.name) << c.text;
}

TEST(OsVersion, ReadsFirstReadableFileAndUname) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "os-release", "PRETTY_NAME=\"Test OS 1\"\n");
  OsVersionInfo info;
  ASSERT_TRUE(ReadOsVersionInfo(info, {dir / "missing", dir / "os-release"}));
  EXPECT_EQ(info.name, "Test OS 1");
  EXPECT_EQ(info.sysname, "Linux");
  EXPECT_FALSE(info.machine.empty());
  // With no readable file the call still succeeds, and the name left in info by the first read
  // must not survive.
  ASSERT_TRUE(ReadOsVersionInfo(info, {dir / "missing"}));
  EXPECT_EQ(info.name, "");

  // s390x has no 64 in its name, so looking for those digits is not enough.
  for (const char* machine : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64"}) EXPECT_TRUE(IsMachine64Bit(machine));
  for (const char* machine : {"i686", "armv7l", "mips"}) EXPECT_FALSE(IsMachine64Bit(machine));
}

TEST(FirmwareTable, MissingOrUnreadableSourcesGiveNothing) {
  testsupport::TempDir dir;
  std::vector<std::uint8_t> table;
  EXPECT_FALSE(ReadSmbiosTable(table, dir / "DMI"));
  testsupport::WriteFileBytes(dir / "DMI", "");
  EXPECT_FALSE(ReadSmbiosTable(table, dir / "DMI"));
  EXPECT_TRUE(ReadDmiIdFields(dir / "none").empty());

  testsupport::WriteFileBytes(dir / "sys_vendor", "Maker Inc.\n");
  testsupport::WriteFileBytes(dir / "product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e4d32\n");
  // Only the two files present give entries, and the line end is cut from the value.
  const auto fields = ReadDmiIdFields(dir.path());
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields.at("sys_vendor"), "Maker Inc.");
}

}  // namespace
