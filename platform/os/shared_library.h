#pragma once
// A system library opened while the program runs, for a dependency that only
// some paths need: linking it would map it and everything it depends on at
// every start. Its functions are found by name; it stays loaded until the
// process ends (libraries such as WebKit cannot be unloaded safely).
#include <string>

class SharedLibrary {
 public:
  // Opens `soname`; Loaded() tells whether that worked, Error() why not.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Sets `fn` to the library's function `name` (also found in the libraries
  // it depends on); false, `fn` null and Error() set when there is none.
  template <class F>
  bool Resolve(F& fn, const char* name) {
    fn = reinterpret_cast<F>(Find(name));
    return fn != nullptr;
  }

 private:
  void* Find(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

// Fills `table`, a struct with a member per function named by the X-macro
// `LIST`, from `library`: true when the library is open and has them all.
#define SHARED_LIBRARY_RESOLVE_ONE(name) &&library_.Resolve(table_.name, #name)
#define SHARED_LIBRARY_RESOLVE(library, table, LIST)                  \
  [](SharedLibrary& library_, auto& table_) {                          \
    return library_.Loaded() LIST(SHARED_LIBRARY_RESOLVE_ONE);         \
  }(library, table)
