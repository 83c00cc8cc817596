#pragma once
// ALSA as a system without its plug-ins sees it (a PipeWire system with
// pipewire-alsa in place of libasound2-plugins): the library's own
// configuration without the hooks that load the plug-ins' files.
#include <filesystem>

namespace testsupport {

// Writes that configuration into `dir` and answers its path; empty when the
// system's configuration cannot be read.
std::filesystem::path WriteAlsaConfigWithoutPlugins(const std::filesystem::path& dir);

// Points ALSA_CONFIG_PATH at such a file for the life of the object. ALSA
// reads its configuration once per process, at its first use: make it
// before anything opens a sound stream.
class ScopedAlsaWithoutPlugins {
 public:
  explicit ScopedAlsaWithoutPlugins(const std::filesystem::path& dir);
  ~ScopedAlsaWithoutPlugins();
  ScopedAlsaWithoutPlugins(const ScopedAlsaWithoutPlugins&) = delete;
  ScopedAlsaWithoutPlugins& operator=(const ScopedAlsaWithoutPlugins&) = delete;
  bool ok() const { return !m_path.empty(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace testsupport
