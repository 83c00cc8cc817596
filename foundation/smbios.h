#pragma once
// The machine's firmware description (SMBIOS): BIOS, system and baseboard
// texts and the system UUID, read once per process. It comes from the raw
// structure table when that can be read (root), else from the kernel's
// /sys/class/dmi/id texts; in a container neither may exist, and the record
// then stays empty and not loaded, so a later Load tries again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/os/firmware_table.h"

class SMBIOS {
 public:
  static SMBIOS& GetInstance();

  SMBIOS() = default;
  virtual ~SMBIOS() = default;

  void Load();
  // Load from other places (tests).
  void Load(const std::filesystem::path& table, const std::filesystem::path& dmiIdFolder);

  // Walks a structure table and reads its BIOS (0), system (1) and baseboard
  // (2) structures; never reads outside [data, data + size), whatever the
  // lengths in it say. Sets loaded.
  void ParseTable(const std::uint8_t* data, std::size_t size);
  // Fills the record from /sys/class/dmi/id texts; false (record untouched)
  // when there are none.
  bool LoadDmiIdFields(const std::map<std::string, std::string>& fields);
  // The n-th string (from 1) of a structure's string set in [strings, end);
  // "" for 0, an empty set, or a number past the set.
  static std::wstring GetString(const std::uint8_t* strings, const std::uint8_t* end, int n);

  std::wstring biosVendor, biosVersion, biosReleaseDate;
  std::uint32_t biosRelease = 0;  // major << 16 | minor
  std::uint32_t ecRelease = 0;    // embedded controller, major << 16 | minor
  std::wstring systemManufacturer, systemProductName, systemVersion, systemSerialNumber;
  std::array<std::uint8_t, 16> systemUuid{};  // as stored in the table (first three fields little-endian)
  std::wstring systemSkuNumber, systemFamily;
  std::wstring boardManufacturer, boardProduct, boardVersion, boardSerialNumber, boardAssetTag, boardLocation;
  bool loaded = false;
};
