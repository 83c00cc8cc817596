#include "app/builtin_resources.h"

#include <cstddef>
#include <mutex>
#include <span>

#include "foundation/embedded_resources.h"

// The files are assembled into the read-only data of this object file; the
// build passes their paths (BUILTIN_*_PATH) and rebuilds it when they change
// (ccache never caches a file holding .incbin, so no stale copy is reused).
#define BUILTIN_BLOB(symbol, path)                                   \
  asm(".section .rodata\n"                                          \
      ".balign 16\n"                                                \
      ".global " #symbol "_begin\n" #symbol "_begin:\n"            \
      ".incbin \"" path "\"\n"                                      \
      ".global " #symbol "_end\n" #symbol "_end:\n"                \
      ".byte 0\n"                                                   \
      ".previous\n");                                               \
  extern "C" const std::byte symbol##_begin[];                      \
  extern "C" const std::byte symbol##_end[];

BUILTIN_BLOB(quill_builtin_lang_en, BUILTIN_LANG_EN_PATH)
BUILTIN_BLOB(quill_builtin_lang_global_en, BUILTIN_LANG_GLOBAL_EN_PATH)
BUILTIN_BLOB(quill_builtin_test_clip, BUILTIN_TEST_CLIP_PATH)

namespace {

std::span<const std::byte> Blob(const std::byte* begin, const std::byte* end) {
  return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

void RegisterBuiltinResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterEmbeddedResource(L"LANG", L"EN",
                             Blob(quill_builtin_lang_en_begin, quill_builtin_lang_en_end));
    RegisterEmbeddedResource(
        L"LANGGLOBAL", L"EN",
        Blob(quill_builtin_lang_global_en_begin, quill_builtin_lang_global_en_end));
    RegisterEmbeddedResource(L"RAWDATA", ResourceIdName(kTestClipResourceId),
                             Blob(quill_builtin_test_clip_begin, quill_builtin_test_clip_end));
  });
}
