#pragma once
// The firmware's machine description: the raw SMBIOS structure table the
// kernel exports (readable by root only) and the identity texts of
// /sys/class/dmi/id (some of which, serials and the UUID, are root only too).
// In a container or a virtual machine without firmware tables both may be
// missing.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

inline const std::filesystem::path kSmbiosTablePath = "/sys/firmware/dmi/tables/DMI";
inline const std::filesystem::path kDmiIdFolder = "/sys/class/dmi/id";

// The structure table (without an entry point); false when it cannot be read
// or is empty.
bool ReadSmbiosTable(std::vector<std::uint8_t>& table, const std::filesystem::path& path = kSmbiosTablePath);

// File name -> its text without the trailing line break, for each listed
// file that can be read ("bios_vendor", "product_uuid", ...).
std::map<std::string, std::string> ReadDmiIdFields(const std::filesystem::path& folder = kDmiIdFolder);
