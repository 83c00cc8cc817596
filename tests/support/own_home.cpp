// Every test binary runs with a home of its own: before anything else of the
// process starts, HOME, the XDG base folders and the runtime folder point
// into a fresh temporary folder, which goes again when the process ends;
// so does GoogleTest's temporary folder.
// What a test, or a library it drives (the program's own data, GTK's list of
// recent files, PulseAudio's cookie, a window manager's log), writes for "the
// user" lands there, never in the home of whoever runs the tests. A fixture
// that wants a home for one test alone still makes one (temp_dir.h).
//
// Linked into the test binaries only: the helper programs they start and the
// program itself take the environment the test gives them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class OwnHome {
 public:
  OwnHome() : m_owner(getpid()) {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec || temp.empty()) temp = "/tmp";
    std::string pattern = (temp / "recorder-test-home-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("cannot make a temporary folder in " + temp.string());
    m_root = pattern;
    // The display of whoever runs the tests may need its key from the home
    // being replaced.
    const char* home = std::getenv("HOME");
    if (std::getenv("DISPLAY") && !std::getenv("XAUTHORITY") && home && *home) {
      const fs::path authority = fs::path(home) / ".Xauthority";
      if (fs::exists(authority, ec)) setenv("XAUTHORITY", authority.c_str(), 1);
    }
    const struct {
      const char* variable;
      const char* folder;
    } places[] = {{"HOME", "home"},          {"XDG_DATA_HOME", "data"},   {"XDG_CONFIG_HOME", "config"},
                  {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"},
                  // GoogleTest's TempDir(): else /tmp, shared by every test
                  // process running beside this one.
                  {"TEST_TMPDIR", "tmp"}};
    for (const auto& place : places) {
      const fs::path folder = m_root / place.folder;
      // Private, as a user's own folders are (the runtime folder must be).
      if (mkdir(folder.c_str(), 0700) != 0) Fail("cannot make " + folder.string());
      setenv(place.variable, folder.c_str(), 1);
    }
  }

  ~OwnHome() {
    // A forked child that ends normally leaves the folder to its parent.
    if (getpid() != m_owner || m_root.empty()) return;
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "tests: no home of their own: %s\n", why.c_str());
    std::abort();
  }

  pid_t m_owner;
  fs::path m_root;
};

// Made before every other static object of the binary and destroyed after
// them, so that nothing made at start or saved at exit reaches the real home.
OwnHome g_ownHome __attribute__((init_priority(101)));

}  // namespace
