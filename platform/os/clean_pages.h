#pragma once
// Loading a library touches far more of its file than the program later
// runs: the loader reads its whole relocation and symbol tables, its
// constructors fault in their code, and every fault maps the pages around
// it. Most of those pages are never needed again, yet they stay resident
// until the process ends. This gives back the resident pages of the
// read-only parts (code, constants, tables) of the program and of every
// library loaded: they are clean copies of their files, so a page that is
// still used comes back from the page cache at its next use, unchanged.
// Nothing written is touched: writable segments, and with them the
// relocated data, stay as they are.

// Drops the resident pages of the read-only segments of every loaded object
// (none of them when a debugger is attached: its breakpoints live in the
// code pages). Answers how many bytes of address space it gave back, 0 when
// it did nothing. Safe from any thread, at any time: a library cannot be
// unloaded while this runs.
long ReleaseCleanLibraryPages();
