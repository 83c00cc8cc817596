#pragma once
// Thread identity and plain sleeping, as the program's Windows-shaped code
// calls them.
#include "platform/os/win_types.h"

// The kernel id of the calling thread (never 0).
DWORD GetCurrentThreadId();

void Sleep(DWORD milliseconds);
