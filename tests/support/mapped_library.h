#pragma once
// Whether a shared library is mapped into this process, for the tests of the
// libraries the program opens only on their first call.
#include <string>

namespace testsupport {

// True when a mapping of this process (/proc/self/maps) names a file whose
// path holds `library`, such as "libcurl".
bool LibraryMapped(const std::string& library);

}  // namespace testsupport
