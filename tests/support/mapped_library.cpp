/*
 * Scans the process's own memory map line by line and stops at the first match.
 */
#include "tests/support/mapped_library.h"

#include <fstream>

namespace testsupport {

bool LibraryMapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(library) != std::string::npos) return true;
  return false;
}

}  // namespace testsupport
