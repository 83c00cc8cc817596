/*
 * Opens a library with dlopen, looks up its symbols by name and keeps the reason of the latest
 * failure.
 */
#include "platform/os/shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : std::string("cannot open ") + soname;
  }
}

void* SharedLibrary::Find(const char* name) {
  if (!handle_) return nullptr;
  // Clears an older error, so that the one read below belongs to this lookup.
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol) {
    const char* why = dlerror();
    error_ = why ? why : std::string("no ") + name;
  }
  return symbol;
}
