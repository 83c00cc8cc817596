/*
 * Finds a container family by lower-casing a copy of the extension and looking it up in a table
 * built on the first call; only ASCII letters are folded, and a leading dot is not stripped.
 */
#include "convert/container_family.h"

#include <map>

std::string GetContainerFamily(const std::string& extension) {
  static const std::map<std::string, std::string> kFamilies = {
      {"mpeg", "mpg"},   {"wma", "wmv"},     {"asf", "wmv"},    {"ts", "mpegts"},
      {"m2t", "mpegts"}, {"m2ts", "mpegts"}, {"mts", "mpegts"},
  };
  std::string lower = extension;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const auto found = kFamilies.find(lower);
  return found == kFamilies.end() ? lower : found->second;
}
