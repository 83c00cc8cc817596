/*
 * Reads the SMBIOS table and the DMI identity texts through ReadWholeFile, without telling the
 * caller why a file could not be read.
 */
#include "platform/os/firmware_table.h"

#include "platform/os/descriptor_io.h"

namespace {

const char* const kDmiIdFiles[] = {
    "bios_vendor",  "bios_version",   "bios_date",   "bios_release",    "ec_firmware_release",
    "sys_vendor",   "product_name",   "product_version", "product_serial", "product_uuid",
    "product_sku",  "product_family", "board_vendor", "board_name",     "board_version",
    "board_serial", "board_asset_tag",
};

}  // namespace

bool ReadSmbiosTable(std::vector<std::uint8_t>& table, const std::filesystem::path& path) {
  const FileReadResult file = ReadWholeFile(path);
  // A failed read leaves the caller's table as it was, while an empty file clears it; both answer
  // false.
  if (!file.ok) return false;
  table.assign(file.bytes.begin(), file.bytes.end());
  return !table.empty();
}

std::map<std::string, std::string> ReadDmiIdFields(const std::filesystem::path& folder) {
  std::map<std::string, std::string> fields;
  for (const char* name : kDmiIdFiles) {
    FileReadResult file = ReadWholeFile(folder / name);
    if (!file.ok) continue;
    std::string& text = file.bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // A file of blanks and line breaks alone still gets an entry, with an empty text; a missing
    // key means the read failed.
    fields[name] = text;
  }
  return fields;
}
