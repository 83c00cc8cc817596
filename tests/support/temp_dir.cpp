/*
 * Gives a test a folder of its own on disk and, built on that, private home and XDG folders.
 * Constructors set things up and destructors undo them: the environment object saves each variable
 * before overwriting it, and puts the old values back before its root folder, a member, is
 * removed.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's in place, so the template must be a writable
  // string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "recorder-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::filesystem::remove_all(m_path, ec);
}

IsolatedEnvironment::IsolatedEnvironment() {
  const char* names[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  const char* dirs[4] = {"home", "data", "config", "runtime"};
  for (int i = 0; i < 4; ++i) {
    const char* old = std::getenv(names[i]);
    // Unset and empty are kept apart, so a variable that was unset ends up unset again.
    saved_[i] = {names[i], old != nullptr, old ? old : ""};
    auto dir = root_.path() / dirs[i];
    std::filesystem::create_directories(dir);
    // Private, as the user's own folders are (the runtime folder must be).
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv(names[i], dir.c_str(), 1);
  }
}

IsolatedEnvironment::~IsolatedEnvironment() {
  for (const auto& s : saved_) {
    if (s.had) setenv(s.name.c_str(), s.value.c_str(), 1);
    else unsetenv(s.name.c_str());
  }
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testsupport
