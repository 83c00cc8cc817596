#include "platform/os/firmware_table.h"

#include <fstream>
#include <iterator>

namespace {

const char* const kDmiIdFiles[] = {
    "bios_vendor",  "bios_version",   "bios_date",   "bios_release",    "ec_firmware_release",
    "sys_vendor",   "product_name",   "product_version", "product_serial", "product_uuid",
    "product_sku",  "product_family", "board_vendor", "board_name",     "board_version",
    "board_serial", "board_asset_tag",
};

}  // namespace

bool ReadSmbiosTable(std::vector<std::uint8_t>& table, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  table.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && !table.empty();
}

std::map<std::string, std::string> ReadDmiIdFields(const std::filesystem::path& folder) {
  std::map<std::string, std::string> fields;
  for (const char* name : kDmiIdFiles) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    fields[name] = text;
  }
  return fields;
}
