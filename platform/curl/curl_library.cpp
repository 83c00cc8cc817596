#include "platform/curl/curl_library.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/os/shared_library.h"

namespace {

// The soname of the libcurl the program is built against (GnuTLS flavour).
constexpr char kCurlSoname[] = "libcurl-gnutls.so.4";

// libcurl's functions the program calls; setopt and getinfo, which take a
// variable argument, are passed on by the type of their option.
#define CURL_LIBRARY_FUNCTIONS(X)                                                                  \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_getinfo) \
  X(curl_easy_cleanup) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)

struct CurlTable {
#define CURL_TABLE_MEMBER(name) decltype(&::name) name = nullptr;
  CURL_LIBRARY_FUNCTIONS(CURL_TABLE_MEMBER)
#undef CURL_TABLE_MEMBER
};

std::atomic<bool> g_loaded{false};

const CurlTable* Table() {
  static const CurlTable* table = []() -> const CurlTable* {
    static SharedLibrary library(kCurlSoname);
    static CurlTable functions;
    if (SHARED_LIBRARY_RESOLVE(library, functions, CURL_LIBRARY_FUNCTIONS)) {
      g_loaded.store(true);
      return &functions;
    }
    std::fprintf(stderr, "libcurl is not usable, nothing can be sent: %s\n", library.Error().c_str());
    return nullptr;
  }();
  return table;
}

}  // namespace

bool LoadCurlLibrary() { return Table() != nullptr; }

bool CurlLibraryLoaded() { return g_loaded.load(); }

// Each function by its own name, through the table. The names stand in
// parentheses: libcurl's headers make setopt and getinfo type-checking macros.
extern "C" {

CURLcode(curl_global_init)(long flags) {
  const CurlTable* table = Table();
  return table ? table->curl_global_init(flags) : CURLE_FAILED_INIT;
}

CURL*(curl_easy_init)() {
  const CurlTable* table = Table();
  return table ? table->curl_easy_init() : nullptr;
}

CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
  const CurlTable* table = Table();
  if (!table) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode result;
  // The option's number tells its argument's type, as libcurl reads it.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = table->curl_easy_setopt(curl, option, va_arg(args, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    result = table->curl_easy_setopt(curl, option, va_arg(args, curl_off_t));
  } else {
    // Data, callbacks and blobs are all passed as pointers.
    result = table->curl_easy_setopt(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

CURLcode(curl_easy_perform)(CURL* curl) {
  const CurlTable* table = Table();
  return table ? table->curl_easy_perform(curl) : CURLE_FAILED_INIT;
}

CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
  const CurlTable* table = Table();
  if (!table) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  // Every kind of information is answered through a pointer.
  const CURLcode result = table->curl_easy_getinfo(curl, info, va_arg(args, void*));
  va_end(args);
  return result;
}

void(curl_easy_cleanup)(CURL* curl) {
  if (const CurlTable* table = Table()) table->curl_easy_cleanup(curl);
}

const char*(curl_easy_strerror)(CURLcode code) {
  const CurlTable* table = Table();
  return table ? table->curl_easy_strerror(code) : "libcurl is not available";
}

curl_slist*(curl_slist_append)(curl_slist* list, const char* text) {
  const CurlTable* table = Table();
  return table ? table->curl_slist_append(list, text) : nullptr;
}

void(curl_slist_free_all)(curl_slist* list) {
  if (const CurlTable* table = Table()) table->curl_slist_free_all(list);
}

}  // extern "C"
