#pragma once
// A temporary folder that is removed with its contents at the end of a test.
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at folders
// inside a fresh temporary folder for the life of the object, so a test never
// touches the user's own program data. PULSE_SERVER is left as it is.
class IsolatedEnvironment {
 public:
  IsolatedEnvironment();
  ~IsolatedEnvironment();
  const TempDir& root() const { return root_; }
  std::filesystem::path dataHome() const { return root_.path() / "data"; }
  std::filesystem::path configHome() const { return root_.path() / "config"; }
  std::filesystem::path home() const { return root_.path() / "home"; }

 private:
  TempDir root_;
  struct Saved { std::string name; bool had; std::string value; };
  Saved saved_[4];
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace testsupport
