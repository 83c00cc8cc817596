#include "platform/os/clean_pages.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool DebuggerAttached() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return false;
  char line[256];
  long tracer = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "TracerPid:", 10) == 0) tracer = std::atol(line + 10);
  std::fclose(status);
  return tracer != 0;
}

// An object whose code the loader patches in place (text relocations) has
// written pages in its read-only segments.
bool HasTextRelocations(const dl_phdr_info& object) {
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    if (object.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
    for (; entry->d_tag != DT_NULL; ++entry)
      if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL))) return true;
  }
  return false;
}

struct Walk {
  uintptr_t page = 0;
  uintptr_t vdso = 0;
  std::vector<iovec> ranges;
};

int CollectObject(dl_phdr_info* object, size_t, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  if (object->dlpi_addr == walk.vdso || std::strstr(object->dlpi_name, "linux-vdso") || HasTextRelocations(*object))
    return 0;
  for (int i = 0; i < object->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = object->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || segment.p_memsz == 0) continue;
    // Whole pages inside the segment only: a page shared with a writable
    // neighbour keeps what was written to it.
    const uintptr_t begin = (object->dlpi_addr + segment.p_vaddr + walk.page - 1) & ~(walk.page - 1);
    const uintptr_t end = (object->dlpi_addr + segment.p_vaddr + segment.p_memsz) & ~(walk.page - 1);
    if (end > begin) walk.ranges.push_back({reinterpret_cast<void*>(begin), end - begin});
  }
  return 0;
}

// All ranges in as few calls as the kernel takes: one madvise each costs a
// lock and a TLB flush, tens of milliseconds for a few hundred libraries,
// where process_madvise on the process itself (Linux 6.13 and later) does
// them together. Answers the bytes given back.
long Release(const std::vector<iovec>& ranges) {
  long released = 0;
  size_t done = 0;
#ifdef SYS_process_madvise
  const int self = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
  if (self >= 0) {
    constexpr size_t kBatch = 512;  // below the kernel's limit of iovecs a call
    while (done < ranges.size()) {
      const size_t count = std::min(kBatch, ranges.size() - done);
      const long bytes = syscall(SYS_process_madvise, self, ranges.data() + done, count, MADV_DONTNEED, 0u);
      if (bytes < 0) break;  // an older kernel: one call a range below
      size_t whole = 0;
      long counted = 0;
      while (whole < count && counted + static_cast<long>(ranges[done + whole].iov_len) <= bytes)
        counted += static_cast<long>(ranges[done + whole++].iov_len);
      released += counted;
      done += whole;
      if (whole < count) break;  // stopped part-way: the rest one by one
    }
    close(self);
  }
#endif
  for (; done < ranges.size(); ++done)
    if (madvise(ranges[done].iov_base, ranges[done].iov_len, MADV_DONTNEED) == 0)
      released += static_cast<long>(ranges[done].iov_len);
  return released;
}

struct LockedRelease {
  Walk walk;
  long released = 0;
};

// The first object's turn of dl_iterate_phdr: the loader's lock (which
// dlclose holds while it unmaps) is held, so the ranges are collected by a
// second walk and given back before any collected object can be unloaded
// and its addresses reused.
int CollectAndReleaseLocked(dl_phdr_info*, size_t, void* data) {
  auto& state = *static_cast<LockedRelease*>(data);
  dl_iterate_phdr(&CollectObject, &state.walk);  // the lock is recursive
  state.released = Release(state.walk.ranges);
  return 1;  // done: no further turns
}

}  // namespace

long ReleaseCleanLibraryPages() {
  if (DebuggerAttached()) return 0;
  LockedRelease state;
  state.walk.page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  state.walk.vdso = static_cast<uintptr_t>(getauxval(AT_SYSINFO_EHDR));
  state.walk.ranges.reserve(1024);
  dl_iterate_phdr(&CollectAndReleaseLocked, &state);
  return state.released;
}
