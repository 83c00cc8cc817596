/*
 * Opens the web engine's library at run time and fills a table with its functions, once per
 * process, so later callers get the first result, be it the table or null.
 */
#include "platform/webview/webkit_library.h"

#include <string>

#include "platform/os/debug_output.h"
#include "platform/os/shared_library.h"

namespace {

// The soname of the API the headers describe.
constexpr char kWebKitSoname[] = "libwebkit2gtk-4.1.so.0";

const WebKitLibrary* Open() {
  // Static, because callers use the table and its functions after Open has returned.
  static SharedLibrary library(kWebKitSoname);
  static WebKitLibrary functions;
  if (SHARED_LIBRARY_RESOLVE(library, functions, WEBKIT_LIBRARY_FUNCTIONS)) return &functions;
  OutputDebugStringA(("web view: no web engine, pages stay empty: " + library.Error() + "\n").c_str());
  return nullptr;
}

}  // namespace

const WebKitLibrary* LoadWebKitLibrary() {
  static const WebKitLibrary* library = Open();
  return library;
}
