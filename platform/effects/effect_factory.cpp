// Makes the library's effects and linkers.
#include "platform/effects/qae.h"

namespace QAE {

IAEEffect* __gnrEffect(int) { return nullptr; }
IAELinker* __gnrLinker() { return nullptr; }
IAELinkerFfmpeg* __gnrLinkerFfmpeg() { return nullptr; }

void __releaseLinker(IAELinker** linker) {
  if (!linker) return;
  delete *linker;
  *linker = nullptr;
}

void __releaseLinker(IAELinkerFfmpeg** linker) {
  if (!linker) return;
  delete *linker;
  *linker = nullptr;
}

}  // namespace QAE
