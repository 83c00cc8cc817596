/*
 * Builds firmware tables byte by byte and checks what SMBIOS reads from them, from raw structures
 * up to loading from files. Structure assembles one record and FullTable joins several, including
 * ones that must be skipped or ignored. The same table is parsed from memory and, later, from a
 * file, where it competes with kernel text files holding slightly different values. Damaged tables
 * must still end in a loaded record with empty fields, whereas a load that finds no source leaves
 * the record unloaded.
 */
#include "foundation/smbios.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A structure: type, formatted area (after the 4-byte header) and strings.
Bytes Structure(std::uint8_t type, const Bytes& fields, const std::vector<std::string>& strings) {
  // The length byte covers the 4-byte header and the fields but not the strings: the system
  // structure has 4 + 16 + 3 = 23 field bytes, so its length is 27. The last two bytes are the
  // handle.
  Bytes out = {type, static_cast<std::uint8_t>(4 + fields.size()), 0x00, 0x01};
  out.insert(out.end(), fields.begin(), fields.end());
  for (const auto& s : strings) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  }
  // A string set ends with an extra zero, and a structure without strings still needs two zeros.
  // This line supplies the first of them, the next line the second.
  if (strings.empty()) out.push_back(0);
  out.push_back(0);
  return out;
}

const Bytes kUuid = {0x44, 0x45, 0x4c, 0x4c, 0x42, 0x00, 0x10, 0x35, 0x80, 0x52, 0xb4, 0xc0, 0x4f, 0x4e, 0x4d, 0x32};

Bytes FullTable() {
  // BIOS: vendor 1, version 2, (segment 2 bytes), date 3, size, characteristics 8 + 2, releases.
  Bytes bios = {1, 2, 0x00, 0xF0, 3, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 7, 1, 9};
  Bytes system = {1, 2, 3, 4};
  system.insert(system.end(), kUuid.begin(), kUuid.end());
  system.insert(system.end(), {6, 5, 6});  // wake-up type, SKU 5, family 6
  // The numbers 1 to 6 are string references and the other bytes are plain data. The 0x01 between
  // 5 and 6 is a flags byte, so the location is string 6, "Slot A".
  Bytes board = {1, 2, 3, 4, 5, 0x01, 6, 0x00, 0x00, 0x0A, 0};
  Bytes table = Structure(0, bios, {"Maker BIOS", "1.2.3", "03/05/2024"});
  // The type 3 structure must be stepped over to reach the board. Type 127 marks the end of the
  // table, so the system structure behind it must not replace "Maker" with "After end".
  for (const Bytes& part : {Structure(1, system, {"Maker", "Box 9", "v2", "SER123", "SKU-1", "Family X"}),
                            Structure(3, {1, 2}, {"ignored"}),
                            Structure(2, board, {"Board Co", "B9", "r1", "BSER", "Tag 7", "Slot A"}),
                            Bytes{127, 4, 0, 0, 0, 0},
                            Structure(1, system, {"After end", "x", "x", "x", "x", "x"})}) {
    table.insert(table.end(), part.begin(), part.end());
  }
  return table;
}

TEST(Smbios, ReadsBiosSystemAndBoardStructures) {
  SMBIOS record;
  const Bytes table = FullTable();
  record.ParseTable(table.data(), table.size());
  EXPECT_TRUE(record.loaded);
  EXPECT_EQ(record.biosVendor, L"Maker BIOS");
  EXPECT_EQ(record.biosVersion, L"1.2.3");
  EXPECT_EQ(record.biosReleaseDate, L"03/05/2024");
  // Major goes in the upper 16 bits and minor in the lower: bytes 2 and 7 give 0x00020007.
  EXPECT_EQ(record.biosRelease, 2u << 16 | 7u);
  EXPECT_EQ(record.ecRelease, 1u << 16 | 9u);
  EXPECT_EQ(record.systemManufacturer, L"Maker");
  EXPECT_EQ(record.systemProductName, L"Box 9");
  EXPECT_EQ(record.systemVersion, L"v2");
  EXPECT_EQ(record.systemSerialNumber, L"SER123");
  EXPECT_EQ(Bytes(record.systemUuid.begin(), record.systemUuid.end()), kUuid);
  EXPECT_EQ(record.systemSkuNumber, L"SKU-1");
  EXPECT_EQ(record.systemFamily, L"Family X");
  EXPECT_EQ(record.boardManufacturer, L"Board Co");
  EXPECT_EQ(record.boardProduct, L"B9");
  EXPECT_EQ(record.boardVersion, L"r1");
  EXPECT_EQ(record.boardSerialNumber, L"BSER");
  EXPECT_EQ(record.boardAssetTag, L"Tag 7");
  EXPECT_EQ(record.boardLocation, L"Slot A");
}

TEST(Smbios, ShortAndDamagedStructuresStayInsideTheData) {
  struct Case { const char* name; Bytes table; };
  // A system structure of length 8: strings, but no UUID, SKU or family.
  const Bytes shortSystem = Structure(1, {1, 2, 3, 4}, {"Maker", "Box", "v1", "S1"});
  Bytes noTerminator = {1, 8, 0, 1, 1, 2, 3, 4, 'M', 'a', 'k', 'e', 'r'};  // strings run to the end
  Bytes cutShort = {1, 27, 0, 1, 1, 2, 3, 4, 0xAA};                        // length beyond the data
  // A length of 2 is smaller than the header itself, so stepping by it would land inside the same
  // structure.
  Bytes badLength = {1, 2, 0, 1, 1, 2, 3, 4, 0, 0};
  const Case cases[] = {{"length 8", shortSystem}, {"no string terminator", noTerminator},
                        {"cut short", cutShort}, {"length below the header", badLength},
                        {"three bytes", {1, 8, 0}}, {"empty", {}}};
  for (const auto& c : cases) {
    // Copies on the heap of exactly their size, so ASan sees any overread.
    auto bytes = std::make_unique<std::uint8_t[]>(c.table.size());
    std::copy(c.table.begin(), c.table.end(), bytes.get());
    SMBIOS record;
    record.ParseTable(bytes.get(), c.table.size());
    // ParseTable sets loaded even for empty input; the flag does not promise that any field was
    // filled.
    EXPECT_TRUE(record.loaded) << c.name;
    EXPECT_EQ(record.systemUuid, (std::array<std::uint8_t, 16>{})) << c.name;
    EXPECT_EQ(record.systemSkuNumber, L"") << c.name;
    EXPECT_EQ(record.systemFamily, L"") << c.name;
  }
  SMBIOS record;
  record.ParseTable(shortSystem.data(), shortSystem.size());
  EXPECT_EQ(record.systemSerialNumber, L"S1");
  // Starting from a fresh record keeps "S1" and the other values of the previous parse from
  // showing up in the next checks.
  record = SMBIOS();
  // String 1 is ended by the end of the data instead of a zero, and string 2 would lie beyond it,
  // so it reads as empty.
  record.ParseTable(noTerminator.data(), noTerminator.size());
  EXPECT_EQ(record.systemManufacturer, L"Maker");
  EXPECT_EQ(record.systemProductName, L"");
}

TEST(Smbios, StringNumbersOutsideTheSetAreEmpty) {
  // Holds two strings, "a" and "bc", and the closing zero at index 5. Numbering starts at 1, and 0
  // stands for no string.
  const std::uint8_t set[] = {'a', 0, 'b', 'c', 0, 0};
  const std::uint8_t* end = set + sizeof set;
  EXPECT_EQ(SMBIOS::GetString(set, end, 1), L"a");
  EXPECT_EQ(SMBIOS::GetString(set, end, 2), L"bc");
  EXPECT_EQ(SMBIOS::GetString(set, end, 0), L"");
  EXPECT_EQ(SMBIOS::GetString(set, end, 3), L"");
  EXPECT_EQ(SMBIOS::GetString(set, end, 200), L"");
  EXPECT_EQ(SMBIOS::GetString(set + 5, end, 1), L"");  // an empty set
  EXPECT_EQ(SMBIOS::GetString(set, set + 3, 2), L"b");  // cut at the end of the data
}

TEST(Smbios, LoadPrefersTheTableThenTheKernelTextsElseStaysUnloaded) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "id");
  SMBIOS record;
  record.Load(dir / "DMI", dir / "id");
  EXPECT_FALSE(record.loaded);  // nothing readable, as in a container

  testsupport::WriteFileBytes(dir / "id" / "sys_vendor", "Maker Inc.\n");
  // The first three groups are printed as little-endian numbers, so their bytes are reversed in
  // the table: 4c4c4544 becomes 44 45 4c 4c and 3510 becomes 10 35. The last two groups keep their
  // order, which gives kUuid.
  testsupport::WriteFileBytes(dir / "id" / "product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e4d32\n");
  testsupport::WriteFileBytes(dir / "id" / "bios_release", "2.7\n");
  testsupport::WriteFileBytes(dir / "id" / "board_name", "B9\n");
  // The same record is loaded again, so an earlier load that found nothing must not block a later
  // one.
  record.Load(dir / "DMI", dir / "id");
  EXPECT_TRUE(record.loaded);
  EXPECT_EQ(record.systemManufacturer, L"Maker Inc.");
  EXPECT_EQ(record.boardProduct, L"B9");
  EXPECT_EQ(record.biosRelease, 2u << 16 | 7u);
  EXPECT_EQ(Bytes(record.systemUuid.begin(), record.systemUuid.end()), kUuid);
  EXPECT_EQ(record.systemSerialNumber, L"");  // root only, absent here

  const Bytes table = FullTable();
  testsupport::WriteFileBytes(dir / "DMI", std::string(table.begin(), table.end()));
  SMBIOS fromTable;
  // Both sources exist now; "Maker" comes from the table, while the text file would give "Maker
  // Inc.".
  fromTable.Load(dir / "DMI", dir / "id");
  EXPECT_EQ(fromTable.systemManufacturer, L"Maker");

  SMBIOS::GetInstance().Load();  // whatever this machine offers; it must not fail
}

}  // namespace
