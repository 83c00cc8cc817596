/*
 * Keeps a record of what each variable held before the program first set it, and rebuilds the
 * user's environment from the current one and that record. The record must be made before setenv,
 * which may replace the value. A separate helper finds the home folder.
 */
#include "platform/os/own_environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace {

struct OwnVariables {
  std::mutex mu;
  std::vector<OwnVariable> vars;
};

OwnVariables& Own() {
  static auto* own = new OwnVariables;
  return *own;
}

bool IsFolder(const char* path) {
  struct stat st {};
  return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void SetOwnEnvironmentVariable(const char* name, const char* value, bool overwrite) {
  if (!name || !*name || std::strchr(name, '=') || !value) return;
  {
    std::lock_guard lock(Own().mu);
    bool known = false;
    // Only the first call for a name records; a later one would find the program's own value.
    for (const OwnVariable& v : Own().vars) known = known || v.name == name;
    if (!known) {
      const char* had = std::getenv(name);
      Own().vars.push_back({name, had ? had : "", had != nullptr});
    }
  }
  // With overwrite false the user's value may stay; the record then restores that same value.
  setenv(name, value, overwrite ? 1 : 0);
}

std::vector<OwnVariable> OwnEnvironmentVariables() {
  std::lock_guard lock(Own().mu);
  return Own().vars;
}

std::vector<std::string> UserEnvironment() {
  const std::vector<OwnVariable> own = OwnEnvironmentVariables();
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq) continue;
    const std::string name(*e, static_cast<size_t>(eq - *e));
    bool ours = false;
    for (const OwnVariable& v : own) ours = ours || v.name == name;
    if (!ours) out.emplace_back(*e);
  }
  // A variable the user lacked is left out altogether, which differs from one set to the empty
  // string.
  for (const OwnVariable& v : own)
    if (v.userHad) out.push_back(v.name + "=" + v.userValue);
  return out;
}

std::string UserHomeFolder() {
  const char* home = std::getenv("HOME");
  if (IsFolder(home)) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && IsFolder(pw->pw_dir)) return pw->pw_dir;
  return "/";
}
