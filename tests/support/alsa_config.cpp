#include "tests/support/alsa_config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

std::filesystem::path WriteAlsaConfigWithoutPlugins(const std::filesystem::path& dir) {
  std::ifstream in("/usr/share/alsa/alsa.conf");
  if (!in) return {};
  // The top-level "@hooks [ ... ]" block loads conf.d, where every plug-in
  // defines its devices; it opens and closes at the start of a line.
  std::ostringstream out;
  bool inHooks = false;
  for (std::string line; std::getline(in, line);) {
    if (!inHooks && line.rfind("@hooks", 0) == 0) inHooks = true;
    if (!inHooks) out << line << '\n';
    if (inHooks && line.rfind("]", 0) == 0) inHooks = false;
  }
  const std::filesystem::path path = dir / "alsa-without-plugins.conf";
  std::ofstream(path) << out.str();
  return path;
}

ScopedAlsaWithoutPlugins::ScopedAlsaWithoutPlugins(const std::filesystem::path& dir)
    : m_path(WriteAlsaConfigWithoutPlugins(dir)) {
  if (ok()) setenv("ALSA_CONFIG_PATH", m_path.c_str(), 1);
}

ScopedAlsaWithoutPlugins::~ScopedAlsaWithoutPlugins() {
  if (ok()) unsetenv("ALSA_CONFIG_PATH");
}

}  // namespace testsupport
