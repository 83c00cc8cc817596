/*
 * Fills the BIOS, system and board fields of one shared object, from the raw SMBIOS table when it
 * can be read, else from the kernel's DMI id fields. ParseTable walks the table structure by
 * structure and resolves string numbers through GetString. LoadDmiIdFields converts text fields to
 * the same representation, so readers need not know which source was used. Once loaded is set,
 * further Load calls return at once.
 */
#include "foundation/smbios.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "foundation/text_codec.h"

namespace {

// One structure: its formatted area of `length` bytes and its string set.
struct Structure {
  const std::uint8_t* data;
  std::size_t length;
  const std::uint8_t* strings;
  const std::uint8_t* stringsEnd;

  // Structures vary in length, so each field is checked against the formatted area; one beyond it
  // reads as 0 or "".
  bool Has(std::size_t offset, std::size_t size) const { return offset + size <= length; }
  std::uint8_t Byte(std::size_t offset) const { return Has(offset, 1) ? data[offset] : 0; }
  std::wstring String(std::size_t offset) const {
    return Has(offset, 1) ? SMBIOS::GetString(strings, stringsEnd, data[offset]) : std::wstring();
  }
};

// Major byte first, then minor: bytes 1 and 15 give 1 << 16 | 15 = 65551, the same packing as
// ParseRelease.
std::uint32_t Release(const Structure& s, std::size_t offset) {
  if (!s.Has(offset, 2)) return 0;
  return static_cast<std::uint32_t>(s.Byte(offset)) << 16 | s.Byte(offset + 1);
}

// "1.15" -> 1 << 16 | 15.
std::uint32_t ParseRelease(const std::string& text) {
  char* end = nullptr;
  const unsigned long major = std::strtoul(text.c_str(), &end, 10);
  // Text without leading digits or without a dot right after them gives 0.
  if (end == text.c_str() || *end != '.') return 0;
  const unsigned long minor = std::strtoul(end + 1, nullptr, 10);
  // Each part keeps its low 8 bits, as wide as the table's bytes: "300.1" gives 44 << 16 | 1.
  return static_cast<std::uint32_t>((major & 0xFF) << 16 | (minor & 0xFF));
}

// "4c4c4544-0042-..." (the kernel prints the first three fields in their
// usual order) -> the bytes as the table stores them.
bool ParseUuid(const std::string& text, std::array<std::uint8_t, 16>& uuid) {
  std::string hex;
  for (char c : text) {
    if (c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    hex += c;
  }
  if (hex.size() != 32) return false;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i)
    bytes[i] = static_cast<std::uint8_t>(std::strtoul(hex.substr(i * 2, 2).c_str(), nullptr, 16));
  // The table stores the first three fields low byte first, so "4c4c4544-0042" turns into 44 45 4c
  // 4c 42 00. The other eight bytes keep their order.
  uuid = {bytes[3], bytes[2], bytes[1], bytes[0], bytes[5], bytes[4], bytes[7], bytes[6],
          bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]};
  return true;
}

}  // namespace

SMBIOS& SMBIOS::GetInstance() {
  static SMBIOS instance;
  return instance;
}

void SMBIOS::Load() { Load(kSmbiosTablePath, kDmiIdFolder); }

// The id fields are consulted only when the table cannot be read. If both sources fail, loaded
// stays false and a later call tries again.
void SMBIOS::Load(const std::filesystem::path& table, const std::filesystem::path& dmiIdFolder) {
  if (loaded) return;
  std::vector<std::uint8_t> bytes;
  if (ReadSmbiosTable(bytes, table)) {
    ParseTable(bytes.data(), bytes.size());
    return;
  }
  loaded = LoadDmiIdFields(ReadDmiIdFields(dmiIdFolder));
}

// Strings are numbered from 1, and 0 means the field has none. In "AB\0CD\0\0", n = 2 gives "CD",
// while n = 3 meets the closing zero and gives "".
std::wstring SMBIOS::GetString(const std::uint8_t* strings, const std::uint8_t* end, int n) {
  if (n <= 0 || !strings || strings >= end || *strings == 0) return {};
  const std::uint8_t* p = strings;
  for (int i = 1; i < n; ++i) {
    while (p < end && *p) ++p;
    if (p >= end) return {};
    ++p;  // past the terminator
    if (p >= end || *p == 0) return {};  // the set ended first
  }
  const std::uint8_t* stop = p;
  while (stop < end && *stop) ++stop;
  return AnsiToUnicodeStr(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p)));
}

void SMBIOS::ParseTable(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  // The subtraction cannot wrap, because at never passes size: it only moves to zero + 2 when zero
  // + 1 < size. Four bytes are the smallest structure header.
  while (data && size - at >= 4) {
    const std::uint8_t* p = data + at;
    const std::uint8_t type = p[0];
    const std::size_t length = p[1];
    // Type 127 is the end-of-table structure.
    if (type == 127 && length == 4) break;
    if (length < 4 || size - at < length) break;  // damaged or cut short
    // The string set runs to its double zero, or to the end of the data.
    const std::size_t strings = at + length;
    // A structure without strings is followed directly by two zeros, so the scan stops at once and
    // GetString sees an empty set.
    std::size_t zero = strings;
    while (zero + 1 < size && !(data[zero] == 0 && data[zero + 1] == 0)) ++zero;
    const bool terminated = zero + 1 < size;
    // The end lies just past the last string's own terminator, leaving out the second zero.
    const Structure s{p, length, data + strings, data + (terminated ? zero + 1 : size)};

    // String fields hold a number into the string set, not text. If a type occurs again, the later
    // structure's values replace the earlier ones.
    if (type == 0) {
      biosVendor = s.String(4);
      biosVersion = s.String(5);
      biosReleaseDate = s.String(8);
      biosRelease = Release(s, 20);
      ecRelease = Release(s, 22);
    } else if (type == 1) {
      systemManufacturer = s.String(4);
      systemProductName = s.String(5);
      systemVersion = s.String(6);
      systemSerialNumber = s.String(7);
      // Copied only when all 16 bytes are present; otherwise the UUID keeps its previous value.
      if (s.Has(8, 16)) std::copy(p + 8, p + 24, systemUuid.begin());
      systemSkuNumber = s.String(25);
      systemFamily = s.String(26);
    } else if (type == 2) {
      boardManufacturer = s.String(4);
      boardProduct = s.String(5);
      boardVersion = s.String(6);
      boardSerialNumber = s.String(7);
      boardAssetTag = s.String(8);
      boardLocation = s.String(10);
    }
    if (!terminated) break;
    at = zero + 2;
  }
  // Also reached after a damaged or cut-off structure: the fields read up to there are kept and
  // the table counts as loaded.
  loaded = true;
}

// An empty map returns false with the members untouched. Otherwise each member is overwritten, a
// missing field giving "" or 0.
bool SMBIOS::LoadDmiIdFields(const std::map<std::string, std::string>& fields) {
  if (fields.empty()) return false;
  auto text = [&](const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::wstring() : AnsiToUnicodeStr(it->second);
  };
  auto raw = [&](const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  biosVendor = text("bios_vendor");
  biosVersion = text("bios_version");
  biosReleaseDate = text("bios_date");
  biosRelease = ParseRelease(raw("bios_release"));
  ecRelease = ParseRelease(raw("ec_firmware_release"));
  systemManufacturer = text("sys_vendor");
  systemProductName = text("product_name");
  systemVersion = text("product_version");
  systemSerialNumber = text("product_serial");
  // ParseUuid writes its output only on success, so a failure has to clear the old value here.
  if (!ParseUuid(raw("product_uuid"), systemUuid)) systemUuid = {};
  systemSkuNumber = text("product_sku");
  systemFamily = text("product_family");
  boardManufacturer = text("board_vendor");
  boardProduct = text("board_name");
  boardVersion = text("board_version");
  boardSerialNumber = text("board_serial");
  boardAssetTag = text("board_asset_tag");
  // No id field is read for the location, so any earlier value is dropped.
  boardLocation.clear();
  return true;
}
